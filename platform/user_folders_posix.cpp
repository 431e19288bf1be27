/*
 * Builds the user's folders from environment variables, which only CurrentUserEnvironment reads;
 * the functions that build paths work from the struct they are given.
 */
#include <unistd.h>

#include <cstdlib>

#include "platform/user_folders.h"

namespace fs {

namespace {

// As the XDG base directories have it: a relative path in their variables is invalid and ignored.
bool IsAbsolute(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  // getenv gives null for an unset variable, which no std::string may be built from; unset and
  // empty look alike from here on.
  return value ? value : "";
}

}  // namespace

UserEnvironment CurrentUserEnvironment() {
  return {Variable("XDG_CONFIG_HOME"), Variable("XDG_DATA_HOME"), Variable("HOME")};
}

std::string SettingsFolderOf(const UserEnvironment& user) {
  const std::string base = IsAbsolute(user.config_home) ? user.config_home : user.home + "/.config";
  return base + "/brindle-crawler";
}

std::string DataFolderOf(const UserEnvironment& user) {
  std::string base;
  if (IsAbsolute(user.data_home)) {
    base = user.data_home;
  } else if (IsAbsolute(user.home)) {
    base = user.home + "/.local/share";
  } else {
    return std::string();
  }
  return base + "/brindle-crawler";
}

std::string WhyNoDataFolder() {
  return "neither XDG_DATA_HOME nor HOME is set";
}

std::vector<std::string> SystemProgramFolders() {
  return {"/usr", "/opt", "/bin", "/sbin"};
}

bool FolderHolds(const std::string& top, const std::string& path) {
  std::string folder = top;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The loop above stops at one character, so "//" arrives here as "/".
  if (folder.empty() || folder == "/") return false;
  // The added slash keeps "/usr" from holding "/usrlocal": the first five characters, "/usrl",
  // differ from "/usr/".
  return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

bool CanMakeFilesIn(const std::string& folder) {
  // Making an entry in a folder takes both write and search permission on it.
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace fs
