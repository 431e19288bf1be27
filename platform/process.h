// What the running process knows of itself (the program file it runs, the folder it works in), and
// how it keeps the memory it frees.
#pragma once

#include <string>

#ifdef _WIN32
// <windows.h>, included before this header (GoogleTest's headers include it), makes
// SetCurrentDirectory a macro for SetCurrentDirectoryA or SetCurrentDirectoryW;
// fs::SetCurrentDirectory is a function of its own.
#ifdef SetCurrentDirectory
#undef SetCurrentDirectory
#endif
#endif

namespace fs {

/// Full path of the running executable.
std::string ExecutablePath();

/// The process's current working directory.
std::string CurrentDirectory();

/// Changes the current working directory; true on success.
bool SetCurrentDirectory(const std::string& path);

/// Keeps memory freed by the process for its next allocations instead of handing it back to the
/// system at once: every image comes and goes with buffers of a few hundred KiB (libcurl's receive
/// buffer, the batch of bytes before a write), and memory handed back comes again as fresh pages,
/// each a page fault: on a virtual machine they made a crawl of small images up to twice as slow.
/// Up to kMemoryKeptForReuse stays with the process; blocks larger than kLargeBlockBytes (a page
/// of many megabytes) still go back when freed. Every program calls it first thing. True when the
/// allocator took both settings.
bool KeepFreedMemoryForReuse();

/// Blocks at least this large are mapped on their own and handed back when freed.
constexpr int kLargeBlockBytes = 1024 * 1024;
/// Free memory the process keeps at most for its next allocations.
constexpr int kMemoryKeptForReuse = 8 * 1024 * 1024;

}  // namespace fs
