// The file-system layer every part of the program uses: what is at a path, folder listings,
// renames and deletes that leave others' files alone, and open files. Paths may be written the
// Windows way (see platform/paths.h); every call here normalises them before use.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
// Windows' C library has no ESTALE; the calls below give it all the same (DeleteIfUnchanged),
// with a value no Windows error maps to.
#ifndef ESTALE
#define ESTALE 151
#endif
// <windows.h>, included before this header, makes DeleteFile a macro for DeleteFileA or
// DeleteFileW; fs::DeleteFile is a function of its own.
#ifdef DeleteFile
#undef DeleteFile
#endif
#endif

namespace fs {

enum FileTypeCode : int { kNothing = 0, kFile = 1, kDirectory = 2 };

/// 0 when nothing is at the path, 2 for a directory, 1 for anything else; follows symbolic links.
int FileType(const std::string& path);

/// What a directory entry is, looking at the entry itself rather than a link's target.
enum class EntryKind { kNothing, kRegular, kDirectory, kSymlink, kOther };

/// Which file an entry is, and in what state: two looks that agree on all of it saw one file,
/// unchanged in size and modification time.
/// On Windows the device is the volume's serial number and the inode the file's index on it.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
  /// True when both name one file (device and inode), whatever its size or time then.
  bool SameFileAs(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

/// Kind, size and identity of a directory entry, from one look at the entry itself.
struct EntryInfo {
  EntryKind kind = EntryKind::kNothing;
  int64_t size = 0;
  FileIdentity identity;
};

/// Kind, size and identity of the entry at the path, not following a symbolic link.
EntryInfo InspectEntry(const std::string& path);

/// The absolute path of what is at the path, every link and "." or ".." resolved: one name for
/// one folder however it was typed. Empty when nothing is there.
std::string ResolvedPath(const std::string& path);

/// Size in bytes of whatever is at the path (following links); -1 when nothing is there.
int64_t FileSize(const std::string& path);

class File;

/// A name in a directory listing, with the kind the listing gives it: a hint, taken when the
/// folder was read (kNothing when the file system does not tell).
struct ListedEntry {
  std::string name;
  EntryKind kind = EntryKind::kNothing;
};

/// Entries of a directory without "." and ".."; empty when it cannot be listed. When `error` is
/// given it receives 0 for a folder listed in full, else the errno of the open or read that
/// failed (the entries read before a failed read are still returned).
std::vector<ListedEntry> ListEntries(const std::string& path, int* error = nullptr);
/// The same for a folder opened with File::OpenFolder, read from where its descriptor stands: a
/// folder is listed once. A folder that failed to open gives the errno of its open.
std::vector<ListedEntry> ListEntries(const File& folder, int* error = nullptr);

/// Kind, size and identity of the entry `name` of an open folder, not following a link. Looking
/// up a name in a folder already open spares walking the whole path again.
EntryInfo InspectEntryAt(const File& folder, const std::string& name);

/// Why a file cannot be given the name `name` (one name, not a path) on this system, as the end
/// of a line ("Windows reserves the name CON"); no value when it can. A refused name is never
/// changed into one the system takes: that could be another file's name.
std::optional<std::string> NameRefusal(const std::string& name);

/// Creates a folder and any missing parents with the given mode; true when it exists afterwards.
bool MakeFolders(const std::string& path, mode_t mode);

/// Removes a file; true on success.
bool DeleteFile(const std::string& path);

/// Removes the folder at the path only if it is empty, and never a link; true on success.
bool RemoveEmptyFolder(const std::string& path);

/// Gives a file a new name only if nothing has that name yet; 0 on success, else the errno
/// (EEXIST when the name is taken, which is then left as it was).
int RenameNoReplace(const std::string& from, const std::string& to);

/// Deletes the file at the path only if the entry there is still the file described by
/// `expected`; 0 on success, else the errno (ESTALE when another file has taken the name).
int DeleteIfUnchanged(const std::string& path, const FileIdentity& expected);

/// An open file descriptor, closed when the object goes.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File() { Close(); }

  /// Opens for reading without blocking on a FIFO; refuses a final symbolic link unless asked,
  /// and a folder (EISDIR).
  static File OpenRead(const std::string& path, bool follow_links = false);
  /// Opens a file to be read as OpenRead does (never blocking, never through a final link),
  /// without touching its access time where the owner allows. For the duplicate scan's many reads.
  static File OpenForScan(const std::string& path);
  /// Opens a file as OpenForScan does, for a file that must stay while the returned object lives:
  /// on Windows no other open may then remove it or rename another file over it (the open shares
  /// no delete access); on Linux, where nothing forbids that, it is OpenForScan.
  static File OpenToKeep(const std::string& path);
  /// The same for the entry `name` of an open folder.
  static File OpenForScanAt(const File& folder, const std::string& name);
  /// Opens a folder to look up names in; follows links, as choosing a folder by a link does.
  static File OpenFolder(const std::string& path);
  /// Opens the subfolder `name` of an open folder; refuses a link, so a walk stays in its tree.
  static File OpenFolderAt(const File& folder, const std::string& name);
  /// Makes the subfolder `name` of an open folder (with `mode`) unless something has that name,
  /// then opens it as OpenFolderAt does: never through a link, so a link or a file standing in its
  /// place fails (ELOOP, ENOTDIR) and nothing is made where the link points.
  static File MakeFolderAt(const File& folder, const std::string& name, mode_t mode);
  /// Creates or truncates a file for binary writing.
  static File CreateWrite(const std::string& path);
  /// Creates a new file for writing; fails (EEXIST) when anything, a link included, has the name.
  static File CreateExclusive(const std::string& path);
  /// Opens a regular file for rewriting, creating it when absent; never blocks and fails
  /// (EINVAL) on a FIFO, device or directory. The file is emptied once it is known to be regular.
  static File RewriteRegular(const std::string& path);

#ifdef _WIN32
  bool IsOpen() const {
    return handle_ != nullptr;
  }
#else
  bool IsOpen() const {
    return fd_ >= 0;
  }
#endif
  /// True when the open file is a regular file (not a FIFO, socket or device).
  bool IsRegular() const;
  /// Device, inode, size and modification time of the open file, from one look; false for
  /// anything but a regular file.
  bool RegularIdentity(FileIdentity* identity) const;
  /// Tells the kernel the file will be read through from here, so it reads ahead generously.
  void AdviseSequential() const;
  /// Takes the lock of the file without waiting, exclusive or shared; false when another open
  /// holds one that conflicts (LastError() is then EWOULDBLOCK) or the lock cannot be taken.
  /// Every copy of the program respects it; on Windows it covers a byte far beyond the file's
  /// end, so it never stands in the way of a read or a write.
  bool TryLock(bool exclusive = true);
  /// Reads exactly n bytes unless the file ends or fails first; returns how many were read.
  size_t ReadFully(void* buffer, size_t n);
  /// Reads n bytes from `offset` without moving the file position; returns how many were read.
  size_t ReadAt(void* buffer, size_t n, int64_t offset);
  /// Writes all n bytes; false when the file could not take them (LastError says why).
  bool WriteAll(const void* buffer, size_t n);
  /// Closes the file; true when it was open and closed cleanly. Closing twice does nothing.
  bool Close();
  /// The errno of the last open, lock, write or close of this object that failed; 0 when none
  /// did.
  int LastError() const {
    return error_;
  }
#ifdef _WIN32
  /// The Windows handle (a HANDLE), for calls on the open file; null when closed.
  void* Handle() const {
    return handle_;
  }
  /// Takes over a handle just opened; a null or invalid one gives a closed file whose
  /// LastError() is `error`.
  static File Adopt(void* handle, int error);

 private:
  static File Refused(int error);
  void* handle_ = nullptr;
#else
  /// The descriptor, for calls relative to an open folder; -1 when closed.
  int Descriptor() const {
    return fd_;
  }

 private:
  explicit File(int fd) : fd_(fd), error_(fd < 0 ? errno : 0) {}
  int fd_ = -1;
#endif
  int error_ = 0;
};

}  // namespace fs
