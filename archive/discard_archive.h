// The archive of discarded downloads: for each destination folder, the image addresses whose
// download was deleted as a copy of a file the folder keeps, and which file that is (its name,
// size, device and inode, and the fingerprint of its sample), so that a later crawl into the same
// folder need not fetch them again while that file is still the one kept. It never decides a
// deletion: only the duplicate index's byte comparison does; the archive only spares a download.
//
// It is one SQLite file in the user's data folder, in WAL mode and with a busy timeout, so that
// two copies of the program can read and write it at the same time. It is small and disposable:
// a damaged one is set aside and a new one started, and without a writable data folder the
// program works on without one. An archive made by an older version gains the columns of the
// kept file's identity when it is opened; its rows keep null there and are read as copies whose
// kept file cannot be told, so the crawler fetches each once more rather than trust a size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

/// The longest folder or kept name the archive stores or reads back. An address longer than this
/// is stored by its SHA-256 digest instead of its text.
constexpr int kMaxArchivedBytes = 4096;
/// How long a statement waits for another copy of the program to finish its write.
constexpr int kArchiveBusyMilliseconds = 5000;

/// What the archive remembers of one discarded address.
struct TDiscardedCopy {
  /// The kept file: its path relative to the folder, or an absolute path for a file outside it.
  std::string KeptName;
  /// Its size when the copy was discarded.
  int64_t KeptSize = 0;
  /// Set when the three below are known: a copy recorded by an older version of the program has
  /// the size alone, which cannot tell the kept file from another of its size.
  bool KeptKnown = false;
  /// The kept file's device and inode when the copy was discarded.
  uint64_t KeptDevice = 0;
  uint64_t KeptInode = 0;
  /// The fingerprint of the kept file's sample then (dedupe/file_sample.h).
  uint64_t KeptSample = 0;
};

class TDiscardArchive {
 public:
  /// Opens the archive at `path`, creating it and its folder when they do not exist. A damaged
  /// archive is set aside (renamed "<path>.damaged-<time>") with one log line and a new one is
  /// started. Null when no archive can be kept there (an unwritable data folder, for one); that
  /// is logged in one line, said once per process for one path.
  static std::unique_ptr<TDiscardArchive> Open(const std::string& path);
  ~TDiscardArchive();
  TDiscardArchive(const TDiscardArchive&) = delete;
  TDiscardArchive& operator=(const TDiscardArchive&) = delete;

  /// What the archive remembers of `address` discarded in the folder `folder_key`; false when it
  /// remembers nothing of it.
  bool Find(const std::string& folder_key, const std::string& address, TDiscardedCopy* copy);
  /// Remembers that `address`, downloaded into `folder_key`, was discarded as a copy of `copy`
  /// (nothing when the folder or the kept name is longer than kMaxArchivedBytes).
  void Record(const std::string& folder_key, const std::string& address,
              const TDiscardedCopy& copy);
  /// Forgets `address` in `folder_key`.
  void Forget(const std::string& folder_key, const std::string& address);

  struct DatabaseClose {
    void operator()(sqlite3* database) const;
  };
  struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const;
  };

 private:
  explicit TDiscardArchive(std::string path) : path_(std::move(path)) {}
  // Opens the file and readies the table and statements; SQLite's code of what failed.
  int Connect();
  // Gives a table made by an older version of the program the columns of the kept file's
  // identity; SQLite's code of what failed.
  int AddIdentityColumns();
  // Closes the connection, statements first.
  void Disconnect();
  // Sets a damaged file aside and starts a new one; false when that fails too.
  bool StartAfresh();
  // After an operation failed with `code`: a damaged file is set aside and a new one started;
  // anything else is said once and the archive is left alone for the rest of the run.
  void Failed(int code);

  std::string path_;
  bool usable_ = false;
  bool told_failure_ = false;
  // The connection first, so that it goes after the statements made on it.
  std::unique_ptr<sqlite3, DatabaseClose> database_;
  std::unique_ptr<sqlite3_stmt, StatementFinalize> find_;
  std::unique_ptr<sqlite3_stmt, StatementFinalize> record_;
  std::unique_ptr<sqlite3_stmt, StatementFinalize> forget_;
};

/// Where the archive lives: "brindle-crawler/archive.sqlite" in `data_home` ($XDG_DATA_HOME)
/// when that is an absolute path, else in "$HOME/.local/share"; empty when neither is usable.
std::string DiscardArchivePath(const std::string& data_home, const std::string& home);
/// The same for this process's environment.
std::string DiscardArchivePath();
