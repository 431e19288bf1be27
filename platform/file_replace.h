// A file's whole content written anew so that no reader and no crash ever sees a part of it.
#pragma once

#include <string>

namespace fs {

/// Writes `bytes` to a new file of its own in the folder of `path` (a normalised path), flushes it
/// to the disk, then gives it the name `path` in one step, replacing what had it: a reader, or a
/// crash, finds the old file or the new one, never a part of either. The new file keeps the
/// permissions of the one it replaces. 0 on success, else the errno (the new file is then
/// removed, and the old one left as it was). The caller makes sure `path` is no link or folder.
int ReplaceFileContents(const std::string& path, const std::string& bytes);

}  // namespace fs
