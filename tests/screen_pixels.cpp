// Kept apart from the test files: Xlib's macros (None, Status, Bool) clash with GoogleTest's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/gui.h"

namespace testing_support {

std::vector<unsigned char> ScreenPixels(int x, int y, int width, int height) {
  std::vector<unsigned char> pixels;
  // A connection of our own: the toolkit's may hold drawing not yet sent.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return pixels;
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
  if (image) {
    pixels.assign(image->data, image->data + image->bytes_per_line * image->height);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return pixels;
}

}  // namespace testing_support
