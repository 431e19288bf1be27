// The path rules of the program: paths are byte strings that may be written the Windows way
// (backslashes, drive colons, "//server" shares). Pure string work, no file system call, so the
// rules can be fuzzed on their own.
#pragma once

#include <string>

namespace fs {

/// Every backslash as "/", the separator the path rules read it as; the one place that turns
/// them, for a path about to be used and for a line that shows one (the log, the console).
std::string ForwardSlashes(const std::string& text);

/// Turns backslashes into "/", completes a bare "//server" and puts a "/" after a lone drive colon.
std::string NormalisePath(const std::string& path);

/// True for "/", a drive root such as "C:/" and a share root such as "//server/".
bool IsRootPath(const std::string& path);

/// Backslashes become "/" and one trailing "/" is dropped unless the folder is a root.
std::string TrimFolderPath(const std::string& folder);

/// The folder of an executable path, keeping the slash of a drive root ("C:/").
std::string FolderOfExecutable(const std::string& executable_path);

/// The system folder that makes `resolved` (an absolute path with every link, "." and ".."
/// resolved) no folder for a clean-up or a crawl: "/" for the root itself; "/usr", "/etc",
/// "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/boot", "/proc", "/sys" or "/dev"
/// for that folder or any below it; "/var" or "/opt" for that folder alone. Empty for any other.
std::string SystemFolderHolding(const std::string& resolved);

/// The one line that refuses the folder typed as `typed` and found at `resolved` (as for
/// SystemFolderHolding; the typed path is taken when nothing was resolved), or empty when the
/// folder is not a system folder.
std::string SystemFolderRefusal(const std::string& typed, const std::string& resolved);

}  // namespace fs
