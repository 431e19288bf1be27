// Helpers for tests that drive the real main window.
#pragma once

#include <string>

#include "tests/settings_reset.h"

namespace testing_support {

/// Lets the window system and wxWidgets handle what is waiting, for about `ms` milliseconds.
void Pump(int ms = 50);
/// Replaces the main window with a fresh one built from the current settings, shown and laid out.
void RebuildMainWindow();
/// The whole text of the log view, as UTF-8.
std::string LogText();
/// The text of a status bar field, as UTF-8.
std::string StatusField(int field);

}  // namespace testing_support
