// A window manager, and a screen of our own, for the tests that are about what they change: the
// frame around the window, and the room a screen has for it.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

/// Openbox managing the windows of a display (DISPLAY unless named) for the life of the object.
class Openbox {
 public:
  explicit Openbox(const std::string& display = "");
  ~Openbox();
  Openbox(const Openbox&) = delete;
  Openbox& operator=(const Openbox&) = delete;
  /// True once openbox has taken the display.
  bool Running() const { return running_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
};

/// A virtual X server with one screen of the given size, on a display number it picks itself.
class VirtualScreen {
 public:
  VirtualScreen(int width, int height);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  /// ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace testing_support
