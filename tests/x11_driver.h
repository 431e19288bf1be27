// Drives another process's window through the X server, as a user and a window manager would.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

/// A rectangle of the screen, in pixels.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

class X11Driver {
 public:
  /// Connects to the display named by DISPLAY, or to the one named.
  explicit X11Driver(const std::string& display = "");
  ~X11Driver();
  X11Driver(const X11Driver&) = delete;
  X11Driver& operator=(const X11Driver&) = delete;

  /// Waits up to `seconds` for a top-level window with this title; true once it is there.
  bool WaitForWindow(const std::string& title, double seconds);
  /// Where that window is on the screen, the frame a window manager put around it included.
  ScreenRect FramedRect();
  /// Waits up to `seconds` for that window to have the keyboard focus; true once it has.
  bool WaitForFocus(double seconds);
  /// A left click at a point of that window (window coordinates).
  void Click(int x, int y);
  /// Types the text (printable ASCII) into whatever has the keyboard focus.
  void Type(const std::string& text);
  /// Presses and releases a key named by its X keysym ("Tab", "Return", "Escape").
  void Key(const std::string& keysym_name);
  /// Presses a key while a modifier is held, both named by their X keysyms ("Alt_L", "r").
  void Chord(const std::string& modifier, const std::string& keysym_name);
  /// The widths of the icons the window gives the window manager (_NET_WM_ICON), in order.
  std::vector<int> IconWidths();
  /// The close request a window manager sends when the user closes the window.
  void RequestClose();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testing_support
