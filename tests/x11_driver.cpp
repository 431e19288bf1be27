/*
 * Finds a window by its title over one X connection and drives it with synthetic input from the
 * XTest extension, which the server handles like that of a real keyboard and mouse. WaitForWindow
 * comes first: it stores the window in the shared State, where the focus, geometry, click, icon
 * and close methods read it. Keys go to whatever has the focus, not to the stored window, so a
 * click or a wait for the focus belongs before typing. Input methods flush with XSync and then
 * sleep, to give the program time to react.
 */
#include "tests/x11_driver.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "tests/testing.h"

namespace testing_support {

struct X11Driver::State {
  Display* display = nullptr;
  // Zero until WaitForWindow finds a match; each of its polls overwrites it.
  Window window = 0;
};

namespace {

bool HasTitle(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    const bool same = title == name;
    XFree(name);
    return same;
  }
  return false;
}

// Depth first, a window before its children, and the first exact match wins; 0 if there is none.
// The recursion is what reaches a window that a window manager has put inside a frame.
Window FindByTitle(Display* display, Window parent, const std::string& title) {
  if (HasTitle(display, parent, title)) return parent;
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = FindByTitle(display, children[i], title);
  if (children) XFree(children);
  return found;
}

// The child of the root that holds the window: a window manager's frame, or the window itself.
Window TopLevelOf(Display* display, Window window) {
  for (;;) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
    if (children) XFree(children);
    // For a framed window the first pass moves up to the frame and the second, whose parent is the
    // root, returns it. The parent is 0 only when the window is the root itself.
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

}  // namespace

X11Driver::X11Driver(const std::string& display) : state_(std::make_unique<State>()) {
  state_->display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  // Throwing here means the destructor never runs, so it can count on an open display.
  if (!state_->display) throw std::runtime_error("no X display");
}

X11Driver::~X11Driver() {
  XCloseDisplay(state_->display);
}

bool X11Driver::WaitForWindow(const std::string& title, double seconds) {
  const bool shown = WaitFor(
      [&] {
        state_->window = FindByTitle(state_->display, DefaultRootWindow(state_->display), title);
        XWindowAttributes attributes;
        // Finding the window is not enough: IsViewable also needs it and all its ancestors mapped.
        return state_->window &&
               XGetWindowAttributes(state_->display, state_->window, &attributes) &&
               attributes.map_state == IsViewable;
      },
      seconds);
  if (shown) usleep(500 * 1000);  // let the program finish its first layout and paint
  return shown;
}

bool X11Driver::WaitForFocus(double seconds) {
  // The focus may be on the window, on a window of the toolkit's inside it, or on the frame a
  // window manager put around it: all of them share the window's top level.
  return WaitFor(
      [&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(state_->display, &focus, &revert);
        // The focus can also be None (0) or PointerRoot (1), which are no windows to climb from;
        // the comparison rules out both.
        return focus > PointerRoot &&
               TopLevelOf(state_->display, focus) == TopLevelOf(state_->display, state_->window);
      },
      seconds);
}

ScreenRect X11Driver::FramedRect() {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(state_->display, TopLevelOf(state_->display, state_->window),
                            &attributes))
    return ScreenRect();
  // X leaves the border out of width and height, so it is added for both sides: 800 wide with a
  // border of 1 gives 802.
  return ScreenRect{attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                    attributes.height + 2 * attributes.border_width};
}

void X11Driver::Click(int x, int y) {
  Display* display = state_->display;
  int root_x = 0, root_y = 0;
  Window child;
  // XTest moves the pointer in root coordinates: with the window at (100, 50), a click at (10, 20)
  // lands on (110, 70).
  XTranslateCoordinates(display, state_->window, DefaultRootWindow(display), x, y, &root_x, &root_y,
                        &child);
  XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
  XSync(display, False);
  usleep(100 * 1000);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  usleep(200 * 1000);
}

void X11Driver::Type(const std::string& text) {
  Display* display = state_->display;
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  for (char c : text) {
    const char name[2] = {c, 0};
    // Letters and digits are their own keysym names; punctuation goes by a word, hence the table
    // below.
    KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol) {
      static const std::pair<char, const char*> kNamed[] = {
          {'/', "slash"}, {'-', "minus"}, {'_', "underscore"}, {'.', "period"},
          {' ', "space"}, {':', "colon"}, {'\\', "backslash"}};
      for (const auto& [ch, keysym_name] : kNamed)
        if (ch == c) sym = XStringToKeysym(keysym_name);
    }
    const KeyCode code = XKeysymToKeycode(display, sym);
    // A character that no key produces is skipped without an error.
    if (code == 0) continue;
    // A key whose unshifted symbol is another one needs Shift held, as for capitals.
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != sym;
    // For 'A' the key's unshifted symbol is 'a', so Shift goes down before the key and up after
    // it.
    if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
    usleep(5 * 1000);
  }
  usleep(200 * 1000);
}

void X11Driver::Key(const std::string& keysym_name) {
  Display* display = state_->display;
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym_name.c_str()));
  if (code == 0) return;
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
  usleep(200 * 1000);
}

void X11Driver::Chord(const std::string& modifier, const std::string& keysym_name) {
  Display* display = state_->display;
  const KeyCode held = XKeysymToKeycode(display, XStringToKeysym(modifier.c_str()));
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym_name.c_str()));
  // Both keys are looked up before either is pressed, so an unknown one cannot leave the modifier
  // held down.
  if (held == 0 || code == 0) return;
  XTestFakeKeyEvent(display, held, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XTestFakeKeyEvent(display, held, False, CurrentTime);
  XSync(display, False);
  usleep(200 * 1000);
}

std::vector<int> X11Driver::IconWidths() {
  std::vector<int> widths;
  Display* display = state_->display;
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
  if (XGetWindowProperty(display, state_->window, icon, 0, 1 << 22, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) != Success ||
      !data)
    return widths;
  // Width, height, then width * height pixels, for each icon; longs, as Xlib hands 32-bit data.
  const long* values = reinterpret_cast<const long*>(data);
  // Each step jumps from header to header: a 16 x 16 icon takes 2 + 256 values, so the next starts
  // 258 further on. The condition makes sure both header values are there to read.
  for (unsigned long i = 0; i + 2 <= count;) {
    const unsigned long width = values[i], height = values[i + 1];
    widths.push_back(static_cast<int>(width));
    i += 2 + width * height;
  }
  XFree(data);
  return widths;
}

void X11Driver::RequestClose() {
  Display* display = state_->display;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = state_->window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the message to the client that created the
  // window. That program decides how to close, and nothing here waits for it.
  XSendEvent(display, state_->window, False, NoEventMask, &event);
  XSync(display, False);
}

}  // namespace testing_support
