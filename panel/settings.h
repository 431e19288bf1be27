// The settings file "Config.ini": the inputs of the last run started, one byte per character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Texts are held as UTF-8, like everything the window shows.
extern std::string SettingFolder;
extern std::string SettingThreadId;
extern int32_t SettingRecursive;
extern std::vector<int32_t> SettingSelections;

/// Fills the settings from "Config.ini" in the current directory; silent when there is none.
void LoadSettings();
/// Writes the settings to "Config.ini" in the current directory; silent when it cannot.
void SaveSettings();

/// Applies the lines of a settings file's bytes to the settings.
void ParseSettings(const std::string& bytes);
/// The bytes of a settings file holding the current settings.
std::string FormatSettings();
/// Reads a trimmed value as a 32-bit integer: sign, then decimal, "$" hex or "%" binary digits.
int32_t ReadSettingInteger(const std::string& value);
