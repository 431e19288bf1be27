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

/// What decides where the settings file lives.
struct TSettingsPlace {
  bool ProgramFolderHoldsConfig = false;  // "Config.ini" exists in the program's own folder
  bool ProgramFolderWritable = false;
  std::string ConfigHome;  // $XDG_CONFIG_HOME, or empty when unset
  std::string Home;        // $HOME
};

/// "Config.ini" in the program's folder (the working directory) for a copy run from a folder that
/// holds one or can be written: a portable copy, the build tree. Otherwise, for an installed
/// copy, brindle-crawler/Config.ini in the user's configuration folder.
std::string SettingsFilePath(const TSettingsPlace& place);
/// The place of this process: the working directory and its environment.
TSettingsPlace CurrentSettingsPlace();
/// True when the settings live beside the program, as in a copy run from its own folder.
bool SettingsArePortable();

/// Fills the settings from the settings file; silent when there is none.
void LoadSettings();
/// Writes the settings to the settings file, creating its folder when needed; empty on success,
/// else a line that says where it could not be written and why.
std::string SaveSettings();

/// Applies the lines of a settings file's bytes to the settings.
void ParseSettings(const std::string& bytes);
/// The bytes of a settings file holding the current settings.
std::string FormatSettings();
/// Reads a trimmed value as a 32-bit integer: sign, then decimal, "$" hex or "%" binary digits.
int32_t ReadSettingInteger(const std::string& value);
