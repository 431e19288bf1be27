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
    // The colour of each pixel only: the padding of a 24-bit pixel stored in 32 bits holds
    // whatever the last drawing left there, which nobody sees.
    pixels.reserve(static_cast<size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column) {
        const unsigned long pixel = XGetPixel(image, column, row);
        for (int shift : {16, 8, 0}) pixels.push_back(static_cast<unsigned char>(pixel >> shift));
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return pixels;
}

}  // namespace testing_support
