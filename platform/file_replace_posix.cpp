/*
 * Replaces a file by writing a temporary sibling, flushing it and renaming it over the target. The
 * sibling is in the same folder because rename cannot cross file systems.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_replace.h"
#include "platform/fs.h"

namespace fs {

int ReplaceFileContents(const std::string& path, const std::string& bytes) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  struct stat existing;
  const bool exists = stat(path.c_str(), &existing) == 0;
  File file;
  std::string temporary;
  // Only a taken name leads to another attempt; any other error ends the loop and is returned.
  for (int attempt = 0; attempt < 100 && !file.IsOpen(); ++attempt) {
    temporary =
        folder + "/." + name + "." + std::to_string(getpid()) + "." + std::to_string(attempt);
    file = File::CreateExclusive(temporary);
    if (!file.IsOpen() && file.LastError() != EEXIST) break;
  }
  if (!file.IsOpen()) return file.LastError();
  // Permissions are set before the rename, so the new content never appears under the target name
  // with other ones.
  if (exists) fchmod(file.Descriptor(), existing.st_mode & 07777);
  int error = 0;
  if (!file.WriteAll(bytes.data(), bytes.size()) || fsync(file.Descriptor()) != 0)
    error = file.LastError() ? file.LastError() : errno;
  if (!file.Close() && error == 0) error = file.LastError();
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  // The temporary is removed after any failure, the rename's included.
  if (error != 0) unlink(temporary.c_str());
  return error;
}

}  // namespace fs
