#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace fs {

std::string NormalisePath(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = '/';
  if (out.size() >= 2 && out[0] == '/' && out[1] == '/') {
    if (out.find('/', 2) == std::string::npos) out += '/';
    return out;
  }
  const size_t colon = out.find(':');
  if (colon == std::string::npos) return out;
  const bool doubled = colon + 1 < out.size() && out[colon + 1] == ':';
  const bool slash_before = out.find('/') < colon;
  const bool slash_after = colon + 1 < out.size() && out[colon + 1] == '/';
  if (!doubled && !slash_before && !slash_after)
    out = out.substr(0, colon + 1) + "/" + out.substr(colon + 1);
  return out;
}

bool IsRootPath(const std::string& path) {
  if (path == "/") return true;
  const size_t first_slash = path.find('/');
  if (first_slash == std::string::npos || first_slash + 1 != path.size()) {
    // Only a share root has more than one slash: "//server/".
    if (path.size() > 3 && path.compare(0, 2, "//") == 0 && path.back() == '/')
      return path.find('/', 2) == path.size() - 1;
    return false;
  }
  // The only slash is the last character: "C:/" is a drive root.
  return first_slash >= 1 && path[first_slash - 1] == ':';
}

std::string TrimFolderPath(const std::string& folder) {
  std::string out = folder;
  for (char& c : out)
    if (c == '\\') c = '/';
  if (!out.empty() && out.back() == '/' && !IsRootPath(out)) out.pop_back();
  return out;
}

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

constexpr char kTemporaryHead[] = ".brindle-";
constexpr char kTemporaryTail[] = ".part";
constexpr size_t kTemporaryRandomDigits = 16;

std::string RandomHex(size_t digits) {
  unsigned char bytes[16] = {};
  const size_t wanted = (digits + 1) / 2;
  if (getrandom(bytes, wanted, 0) != static_cast<ssize_t>(wanted)) {
    // No entropy to be had: the process id and the clock still make collisions unlikely, and
    // the exclusive creation makes them harmless.
    static uint64_t counter = 0;
    const uint64_t mix = (uint64_t{static_cast<uint32_t>(getpid())} << 32) ^
                         static_cast<uint64_t>(clock()) ^ (++counter * 0x9E3779B97F4A7C15ull);
    std::memcpy(bytes, &mix, sizeof mix);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < digits; ++i) out += kHex[(bytes[i / 2] >> (i % 2 ? 0 : 4)) & 0xF];
  return out;
}

}  // namespace

namespace {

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

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  for (ListedEntry& entry : ListEntries(path)) names.push_back(std::move(entry.name));
  return names;
}

std::vector<ListedEntry> ListEntries(const std::string& path) {
  return ListEntries(File::OpenFolder(path));
}

std::vector<ListedEntry> ListEntries(const File& folder) {
  // Read straight from the folder's descriptor: no second descriptor and no stream to set up,
  // which counts when a tree has many small folders.
  std::vector<ListedEntry> entries;
  alignas(dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t got = getdents64(folder.Descriptor(), buffer, sizeof buffer);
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

bool IsTemporaryName(const std::string& name) {
  const size_t head = sizeof kTemporaryHead - 1, tail = sizeof kTemporaryTail - 1;
  if (name.size() != head + kTemporaryRandomDigits + tail) return false;
  if (name.compare(0, head, kTemporaryHead) != 0) return false;
  if (name.compare(name.size() - tail, tail, kTemporaryTail) != 0) return false;
  return name.find_first_not_of("0123456789abcdef", head) == head + kTemporaryRandomDigits;
}

bool RemoveIfAbandoned(const std::string& path) {
  File file = File::OpenRead(path);
  FileIdentity identity;
  if (!file.RegularIdentity(&identity) || !file.TryLock()) return false;
  // Locked by us now, so no writer holds it; the name must still be the file that was locked.
  return DeleteIfUnchanged(path, identity) == 0;
}

File CreateTemporaryFile(const std::string& folder_prefix, std::string* path) {
  File file;
  for (int attempt = 0; attempt < 16; ++attempt) {
    *path = folder_prefix + kTemporaryHead + RandomHex(kTemporaryRandomDigits) + kTemporaryTail;
    file = File::CreateExclusive(*path);
    if (file.IsOpen() || file.LastError() != EEXIST) break;
  }
  // The lock tells a scan of the folder that a live process still writes this file.
  if (file.IsOpen()) file.TryLock();
  return file;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool SetCurrentDirectory(const std::string& path) {
  return chdir(NormalisePath(path).c_str()) == 0;
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string FolderOfExecutable(const std::string& executable_path) {
  std::string path = executable_path;
  for (char& c : path)
    if (c == '\\') c = '/';
  const size_t last = path.rfind('/');
  if (last == std::string::npos) return path;
  // A drive root keeps its slash so that "C:/app.exe" gives "C:/" rather than "C:".
  if (last > 0 && path[last - 1] == ':') return path.substr(0, last + 1);
  if (last == 0) return "/";
  return path.substr(0, last);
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

File File::OpenForScanAt(const File& folder, const std::string& name) {
  return File(OpenForScanIn(folder.fd_, name.c_str()));
}

File File::OpenFolder(const std::string& path) {
  return File(open(NormalisePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

File File::OpenFolderAt(const File& folder, const std::string& name) {
  return File(openat(folder.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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

bool File::TryLock() {
  return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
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
