// The settings file "Config.ini": the inputs of the last run started, one byte per character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/image_filters.h"
#include "report/run_options.h"

// Texts are held as UTF-8, like everything the window shows.
extern std::string SettingFolder;
extern std::string SettingThreadId;
extern int32_t SettingRecursive;
extern std::vector<int32_t> SettingSelections;
/// The filters of the window's runs: lines of their own after the four above ("Types = jpg,png",
/// "MinSize = 20 KB", "MaxSize = 50 MB"; run/filter_settings.h), written only for what they leave
/// out, so that filters that take everything leave the file as the design has it. Without the
/// lines, everything is taken.
extern TImageFilters SettingFilters;

/// Which copy of two equal files found in the folder stays: a line of its own after the four
/// above ("Keep = oldest", "newest" or "first", the words of brindle-crawl's --keep), so that a
/// file written before it reads as it did. Without the line, or with a value it does not know,
/// the oldest.
extern TKeepRule SettingKeep;

/// Each thread's images go into a folder of their own (DEST/BOARD/THREAD_ID): a line of its own
/// after the Keep line ("FolderPerThread = 1"), written only when set, so that a file without it
/// reads as the single folder it always was.
extern bool SettingFolderPerThread;

/// What decides where the settings file lives.
struct TSettingsPlace {
  std::string ProgramFolder;  // the folder of the executable (the working directory)
  bool ProgramFolderWritable = false;
  std::string InstallPrefix;  // where this build installs itself
  std::string ConfigHome;     // $XDG_CONFIG_HOME, or empty when unset
  std::string Home;           // $HOME
};

/// True for a folder an installed program lives in: under /usr, /opt, /bin, /sbin or the install
/// prefix (a prefix of "/" counts for nothing more).
bool IsSystemFolder(const std::string& folder, const std::string& install_prefix);
/// "Config.ini" beside the program for a portable copy (a writable folder that is not a system
/// folder, as the build tree); otherwise, for an installed copy whoever runs it, root included,
/// brindle-crawler/Config.ini in the user's configuration folder. Always a full path.
std::string SettingsFilePath(const TSettingsPlace& place);
/// The place of this process: the working directory, the install prefix and the environment.
TSettingsPlace CurrentSettingsPlace();
/// True when the settings live beside the program, as in a copy run from its own folder.
bool SettingsArePortable();

/// Fills the settings from the settings file; silent when there is none.
void LoadSettings();
/// Writes the settings to the settings file whole: into a new file beside it, renamed over it, so
/// that a reader never sees half a file. Creates the folder when needed. A "Config.ini" that is a
/// symbolic link or anything but a regular file is left alone. Empty on success, else a line that
/// says where (the full path) it could not be written and why.
std::string SaveSettings();

/// Applies the lines of a settings file's bytes to the settings.
void ParseSettings(const std::string& bytes);
/// The bytes of a settings file holding the current settings.
std::string FormatSettings();
/// Reads a trimmed value as a 32-bit integer: sign, then decimal, "$" hex or "%" binary digits.
int32_t ReadSettingInteger(const std::string& value);
