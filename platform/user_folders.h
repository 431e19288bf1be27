// Where the program keeps what belongs to the user running it (the settings of an installed copy,
// the archive of discarded copies), where installed programs live, and whether a folder takes
// new files: each system's own rules.
#pragma once

#include <string>
#include <vector>

namespace fs {

/// What the user's folders are found from. Linux: $XDG_CONFIG_HOME, $XDG_DATA_HOME and $HOME;
/// Windows: the roaming and the local application data folders (%APPDATA%, %LOCALAPPDATA%) and
/// the user's profile. Empty when not set.
struct UserEnvironment {
  std::string config_home;
  std::string data_home;
  std::string home;
};

/// The environment of this process (on Windows from the system's known folders), every path
/// with "/" for a backslash.
UserEnvironment CurrentUserEnvironment();

/// The folder of an installed copy's settings. Linux, as the XDG base directories have it:
/// `config_home` when it is an absolute path (a relative one is invalid and ignored), else
/// `home`/.config, then "/brindle-crawler". Windows: `config_home` (%APPDATA%), else
/// `home`/AppData/Roaming, then "/Brindle Crawler"; empty when neither is a full path.
std::string SettingsFolderOf(const UserEnvironment& user);

/// The folder of the user's data (the archive). Linux: `data_home` when it is an absolute path,
/// else `home`/.local/share when `home` is one, then "/brindle-crawler"; empty when neither is.
/// Windows: `data_home` (%LOCALAPPDATA%) then "/Brindle Crawler", or empty.
std::string DataFolderOf(const UserEnvironment& user);

/// Why DataFolderOf is empty, in the words of the system ("neither XDG_DATA_HOME nor HOME is
/// set").
std::string WhyNoDataFolder();

/// The folders installed programs live in, whose copies keep no settings beside themselves:
/// Linux /usr, /opt, /bin and /sbin; Windows both Program Files folders, the user's own Programs
/// folder (%LOCALAPPDATA%\Programs, where a program installed for one user goes) and the Windows
/// folder, in that order, as the system names them.
std::vector<std::string> SystemProgramFolders();

/// True when `path` is the folder `top` or lies below it, names compared as the system compares
/// them (on Windows without regard to case). Both are normalised paths; "/" or an empty `top`
/// holds nothing.
bool FolderHolds(const std::string& top, const std::string& path);

/// True when this process may make files in the folder (on Windows, tried with a file that goes
/// again at once: its access lists decide, not a flag).
bool CanMakeFilesIn(const std::string& folder);

}  // namespace fs
