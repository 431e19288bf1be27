// What the running process knows of itself: the program file it runs and the folder it works in.
#pragma once

#include <string>

namespace fs {

/// Full path of the running executable.
std::string ExecutablePath();

/// The process's current working directory.
std::string CurrentDirectory();

/// Changes the current working directory; true on success.
bool SetCurrentDirectory(const std::string& path);

}  // namespace fs
