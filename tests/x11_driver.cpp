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

}  // namespace

X11Driver::X11Driver() : state_(std::make_unique<State>()) {
  state_->display = XOpenDisplay(nullptr);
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
        return state_->window &&
               XGetWindowAttributes(state_->display, state_->window, &attributes) &&
               attributes.map_state == IsViewable;
      },
      seconds);
  if (shown) usleep(500 * 1000);  // let the program finish its first layout and paint
  return shown;
}

void X11Driver::Click(int x, int y) {
  Display* display = state_->display;
  int root_x = 0, root_y = 0;
  Window child;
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
    KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol) {
      static const std::pair<char, const char*> kNamed[] = {
          {'/', "slash"}, {'-', "minus"}, {'_', "underscore"}, {'.', "period"}, {' ', "space"}};
      for (const auto& [ch, keysym_name] : kNamed)
        if (ch == c) sym = XStringToKeysym(keysym_name);
    }
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0) continue;
    // A key whose unshifted symbol is another one needs Shift held, as for capitals.
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
    usleep(5 * 1000);
  }
  usleep(200 * 1000);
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
  XSendEvent(display, state_->window, False, NoEventMask, &event);
  XSync(display, False);
}

}  // namespace testing_support
