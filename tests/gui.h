// Helpers for tests that drive the real main window.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/settings_reset.h"

class wxWindow;

namespace testing_support {

/// Lets the window system and wxWidgets handle what is waiting, for about `ms` milliseconds.
void Pump(int ms = 50);
/// Replaces the main window with a fresh one built from the current settings, shown and laid out.
void RebuildMainWindow();
/// The pixels of a rectangle of the screen as the X server's framebuffer holds them: what a person
/// sees (the toolkit's own copy of the screen can lag behind). Empty when it cannot be read.
std::vector<unsigned char> ScreenPixels(int x, int y, int width, int height);
/// The whole text of the log view, as UTF-8: each row with the line end it was logged with.
std::string LogText();
/// The first and the last row of the log view that its pane shows, wholly or in part, numbered
/// from 0 (a row is a line: it ends at a line break); -1 for both when none is shown.
std::pair<int, int> LogLinesShown();
/// The text of a status bar field, as UTF-8.
std::string StatusField(int field);
/// True when the keyboard focus of the window's top-level window is on the window or on a part of
/// it: a choice keeps its focus in a button of its own, where wxWindow::FindFocus does not see it.
bool HasKeyboardFocus(wxWindow* window);

}  // namespace testing_support
