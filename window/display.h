// Whether the toolkit will find a screen to show the window on.
#pragma once

/// True when the toolkit can reach a display: on Linux the X display of the --display option or
/// of $DISPLAY (GTK ends the process with a crash when it finds none), or a Wayland display; on
/// Windows always, whose desktop is the display.
bool CanReachADisplay(int argc, char** argv);
