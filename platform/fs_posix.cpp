// The file-system layer on Linux: the calls relative to an open folder (openat, fstatat), so a
// walk that has opened a folder cannot be led elsewhere by a link put in its way.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fs.h"
#include "platform/paths.h"

namespace fs {

int FileType(const std::string& path) {
  struct stat st;
  if (stat(NormalisePath(path).c_str(), &st) != 0) return kNothing;
  return S_ISDIR(st.st_mode) ? kDirectory : kFile;
}

namespace {

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino, static_cast<int64_t>(st.st_size),
                      int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

EntryInfo InfoOf(const struct stat& st) {
  EntryInfo info;
  info.size = static_cast<int64_t>(st.st_size);
  info.identity = IdentityOf(st);
  if (S_ISLNK(st.st_mode)) {
    info.kind = EntryKind::kSymlink;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = EntryKind::kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    info.kind = EntryKind::kRegular;
  } else {
    info.kind = EntryKind::kOther;
  }
  return info;
}

}  // namespace

EntryInfo InspectEntry(const std::string& path) {
  struct stat st;
  if (lstat(NormalisePath(path).c_str(), &st) != 0) return EntryInfo{};
  return InfoOf(st);
}

EntryInfo InspectEntryAt(const File& folder, const std::string& name) {
  struct stat st;
  if (fstatat(folder.Descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryInfo{};
  return InfoOf(st);
}

std::string ResolvedPath(const std::string& path) {
  char* resolved = realpath(NormalisePath(path).c_str(), nullptr);
  if (!resolved) return std::string();
  std::string result(resolved);
  free(resolved);
  return result;
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (stat(NormalisePath(path).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

namespace {

EntryKind KindHint(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::kRegular;
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_LNK:
      return EntryKind::kSymlink;
    case DT_UNKNOWN:
      return EntryKind::kNothing;
    default:
      return EntryKind::kOther;
  }
}

}  // namespace

std::vector<ListedEntry> ListEntries(const File& folder, int* error) {
  // Read straight from the folder's descriptor: no second descriptor and no stream to set up,
  // which counts when a tree has many small folders.
  std::vector<ListedEntry> entries;
  int ignored = 0;
  int& failure = error ? *error : ignored;
  failure = folder.IsOpen() ? 0 : (folder.LastError() ? folder.LastError() : EBADF);
  if (failure != 0) return entries;
  alignas(dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t got = getdents64(folder.Descriptor(), buffer, sizeof buffer);
    if (got < 0) failure = errno;
    if (got <= 0) return entries;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        entries.push_back(ListedEntry{name, KindHint(entry->d_type)});
    }
  }
}

std::optional<std::string> NameRefusal(const std::string& name) {
  if (auto refusal = PortableNameRefusal(name)) return refusal;
  // NAME_MAX of the file systems Linux uses: a longer name fails with ENAMETOOLONG.
  if (name.size() > 255) return "the name is longer than 255 bytes";
  return std::nullopt;
}

bool MakeFolders(const std::string& path, mode_t mode) {
  const std::string normal = NormalisePath(path);
  for (size_t slash = normal.find('/', 1); slash != std::string::npos;
       slash = normal.find('/', slash + 1))
    mkdir(normal.substr(0, slash).c_str(), mode);
  mkdir(normal.c_str(), mode);
  return FileType(normal) == kDirectory;
}

bool DeleteFile(const std::string& path) {
  return unlink(NormalisePath(path).c_str()) == 0;
}

bool RemoveEmptyFolder(const std::string& path) {
  // rmdir refuses a folder that holds anything, and a link (ENOTDIR): neither is touched.
  return rmdir(NormalisePath(path).c_str()) == 0;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  const std::string source = NormalisePath(from), target = NormalisePath(to);
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link also refuses a taken name.
  if (link(source.c_str(), target.c_str()) != 0) return errno;
  unlink(source.c_str());
  return 0;
}

int DeleteIfUnchanged(const std::string& path, const FileIdentity& expected) {
  const std::string normal = NormalisePath(path);
  struct stat st;
  if (lstat(normal.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode) || !(IdentityOf(st) == expected)) return ESTALE;
  return unlink(normal.c_str()) == 0 ? 0 : errno;
}

File::File(File&& other) noexcept : fd_(other.fd_), error_(other.error_) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    error_ = other.error_;
    other.fd_ = -1;
  }
  return *this;
}

File File::OpenRead(const std::string& path, bool follow_links) {
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  const int fd = open(NormalisePath(path).c_str(), flags);
  if (fd < 0) return File(-1);
  // Linux opens a folder for reading, Windows does not: refused here too, a folder named where a
  // file is wanted says so in the same words on both.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return File(-1);
  }
  // Non-blocking only matters for opening a FIFO; reads of a regular file ignore it.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return File(fd);
}

namespace {

int OpenForScanIn(int folder_fd, const char* path) {
  // Reads of a regular file ignore O_NONBLOCK, so it stays set: clearing it would cost two more
  // calls for each of many files. Whoever reads checks RegularIdentity first.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;
  // Not updating the access time spares a write for every file read; only the owner may ask.
  int fd = openat(folder_fd, path, flags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = openat(folder_fd, path, flags);
  return fd;
}

}  // namespace

File File::OpenForScan(const std::string& path) {
  return File(OpenForScanIn(AT_FDCWD, NormalisePath(path).c_str()));
}

File File::OpenToKeep(const std::string& path) {
  return OpenForScan(path);
}

File File::OpenForScanAt(const File& folder, const std::string& name) {
  return File(OpenForScanIn(folder.fd_, name.c_str()));
}

File File::OpenFolder(const std::string& path) {
  return File(open(NormalisePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

File File::OpenFolderAt(const File& folder, const std::string& name) {
  return File(openat(folder.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

File File::MakeFolderAt(const File& folder, const std::string& name, mode_t mode) {
  // mkdirat never follows a link in the last part of the name: a link there makes it fail with
  // EEXIST, and the open that follows refuses the link.
  if (mkdirat(folder.fd_, name.c_str(), mode) != 0 && errno != EEXIST) return File(-1);
  return OpenFolderAt(folder, name);
}

File File::CreateWrite(const std::string& path) {
  return File(open(NormalisePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

File File::CreateExclusive(const std::string& path) {
  return File(open(NormalisePath(path).c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}

File File::RewriteRegular(const std::string& path) {
  // Non-blocking, so that a FIFO without a reader fails at once instead of waiting for one.
  File file(open(NormalisePath(path).c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!file.IsOpen()) return file;
  if (!file.IsRegular()) {
    File refused(-1);
    refused.error_ = EINVAL;
    return refused;
  }
  fcntl(file.fd_, F_SETFL, fcntl(file.fd_, F_GETFL) & ~O_NONBLOCK);
  if (ftruncate(file.fd_, 0) != 0) {
    File refused(-1);
    refused.error_ = errno;
    return refused;
  }
  return file;
}

bool File::IsRegular() const {
  struct stat st;
  return fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

bool File::RegularIdentity(FileIdentity* identity) const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *identity = IdentityOf(st);
  return true;
}

void File::AdviseSequential() const {
  if (fd_ >= 0) posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool File::TryLock(bool exclusive) {
  if (fd_ < 0) return false;
  if (flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
  error_ = errno;
  return false;
}

size_t File::ReadFully(void* buffer, size_t n) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = read(fd_, out + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

size_t File::ReadAt(void* buffer, size_t n, int64_t offset) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fd_, out + done, n - done, offset + static_cast<int64_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool File::WriteAll(const void* buffer, size_t n) {
  const auto* in = static_cast<const char*>(buffer);
  while (n > 0) {
    const ssize_t put = write(fd_, in, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error_ = put < 0 ? errno : ENOSPC;
      return false;
    }
    in += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool File::Close() {
  if (fd_ < 0) return false;
  const int result = close(fd_);
  fd_ = -1;
  if (result != 0) error_ = errno;
  return result == 0;
}

}  // namespace fs
