// The path rules of the program: paths are byte strings that may be written the Windows way
// (backslashes, drive colons, "//server" shares). Pure string work, no file system call, so the
// rules can be fuzzed on their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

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
/// resolved) no folder for a clean-up or a crawl, or empty for any other: on Linux as
/// LinuxSystemFolderHolding, on Windows as WindowsSystemFolderHolding with the folders of
/// WindowsSystemFolders().
std::string SystemFolderHolding(const std::string& resolved);

/// Linux's system folders: "/" for the root itself; "/usr", "/etc", "/bin", "/sbin", "/lib",
/// "/lib32", "/lib64", "/libx32", "/boot", "/proc", "/sys" or "/dev" for that folder or any below
/// it; "/var" or "/opt" for that folder alone. Empty for any other.
std::string LinuxSystemFolderHolding(const std::string& resolved);

/// Windows' system folders: the root of a drive ("C:/") or share ("//server/share/") for that
/// root itself; one of `system_folders` (the Windows folder, both Program Files, ProgramData) for
/// that folder or any below it, compared without regard to case as Windows does. Empty for any
/// other.
std::string WindowsSystemFolderHolding(const std::string& resolved,
                                       const std::vector<std::string>& system_folders);

#ifdef _WIN32
/// The Windows folder, Program Files (64-bit and x86) and ProgramData of this computer, from the
/// Known Folders, or the environment where those do not answer; with forward slashes.
std::vector<std::string> WindowsSystemFolders();
#endif

/// The one line that refuses the folder typed as `typed` and found at `resolved` (as for
/// SystemFolderHolding; the typed path is taken when nothing was resolved), or empty when the
/// folder is not a system folder.
std::string SystemFolderRefusal(const std::string& typed, const std::string& resolved);

/// Why no system takes `name` as the name of a file, as the end of a line: it is empty, "." or
/// "..", or holds a "/" or a NUL. No value when the name passes. fs::NameRefusal asks this on
/// every system, and each system adds its own rules (its longest name above all).
std::optional<std::string> PortableNameRefusal(const std::string& name);

/// Why Windows cannot give a file the name `name` (UTF-8), as the end of a line: a device name
/// (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9, COM and LPT with a superscript 1, 2 or 3;
/// in any case, with any extension, with spaces before the extension), a trailing dot or space,
/// one of < > : " / \ | ? * or a control character, bytes that are not UTF-8, or more than 255
/// UTF-16 units. No value when Windows takes it as it is. Pure string work, so the rules are
/// tested on every system; fs::NameRefusal asks it on Windows.
std::optional<std::string> WindowsNameRefusal(const std::string& name);

}  // namespace fs
