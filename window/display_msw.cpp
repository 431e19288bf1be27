/*
 * Answers yes unconditionally, so callers need no platform check.
 */
#include "window/display.h"

bool CanReachADisplay(int, char**) {
  return true;
}
