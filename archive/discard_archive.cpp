#include "archive/discard_archive.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "archive/archive_testing.h"
#include "platform/digest.h"
#include "platform/fs.h"
#include "platform/user_folders.h"
#include "report/hooks.h"

namespace {

std::string PathForTesting;

using Statement = std::unique_ptr<sqlite3_stmt, TDiscardArchive::StatementFinalize>;

// Addresses and paths are byte strings (a folder's name need not be UTF-8), so they are kept as
// blobs, compared byte for byte. The kept file's device, inode and sample fingerprint came later:
// they may be null, in a row written by an older version of the program.
constexpr char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS discarded ("
    " folder BLOB NOT NULL, address BLOB NOT NULL, kept BLOB NOT NULL,"
    " kept_size INTEGER NOT NULL, recorded INTEGER NOT NULL,"
    " kept_device INTEGER, kept_inode INTEGER, kept_sample INTEGER,"
    " PRIMARY KEY (folder, address)) WITHOUT ROWID";
constexpr const char* kIdentityColumns[] = {"kept_device", "kept_inode", "kept_sample"};
constexpr char kFind[] =
    "SELECT kept, kept_size, kept_device, kept_inode, kept_sample FROM discarded"
    " WHERE folder = ?1 AND address = ?2";
constexpr char kRecord[] =
    "INSERT OR REPLACE INTO discarded"
    " (folder, address, kept, kept_size, recorded, kept_device, kept_inode, kept_sample)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr char kForget[] = "DELETE FROM discarded WHERE folder = ?1 AND address = ?2";

// No row of ours comes near this; a longer value is refused before SQLite allocates it.
constexpr int kMaxValueBytes = 4 * kMaxArchivedBytes;

bool IsDamage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Statement Prepare(sqlite3* database, const char* sql, int* code) {
  sqlite3_stmt* raw = nullptr;
  *code = sqlite3_prepare_v2(database, sql, -1, &raw, nullptr);
  return Statement(raw);
}

// Runs one statement to its end; `first` (if given) receives the first column of its first row.
int Run(sqlite3* database, const char* sql, std::string* first = nullptr) {
  int code = SQLITE_OK;
  const Statement statement = Prepare(database, sql, &code);
  if (code != SQLITE_OK) return code;
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
    if (!first || !first->empty()) continue;
    const auto* text = sqlite3_column_text(statement.get(), 0);
    if (text && sqlite3_column_bytes(statement.get(), 0) <= kMaxArchivedBytes)
      *first = reinterpret_cast<const char*>(text);
  }
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

bool Bind(sqlite3_stmt* statement, int index, const std::string& bytes) {
  if (bytes.size() > kMaxArchivedBytes) return false;
  return sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

// An unsigned number kept in SQLite's signed integer, bit for bit; null when unknown.
bool BindNumber(sqlite3_stmt* statement, int index, bool known, uint64_t number) {
  return (known ? sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(number))
                : sqlite3_bind_null(statement, index)) == SQLITE_OK;
}

// Where an address is kept: its own text, or for one too long to keep, a NUL byte (which no
// address starts with), "sha256:" and the digest of the text.
std::string AddressKey(const std::string& address) {
  if (address.size() <= kMaxArchivedBytes) return address;
  digest::Sha256Bytes digest;
  if (!digest::Sha256(address, &digest)) return address;  // refused by Bind, as too long
  return std::string("\0sha256:", 8) + std::string(digest.begin(), digest.end());
}

// A statement goes back to its start, unbound, however its use ended.
class Resetting {
 public:
  explicit Resetting(sqlite3_stmt* statement) : statement_(statement) {}
  ~Resetting() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Resetting(const Resetting&) = delete;
  Resetting& operator=(const Resetting&) = delete;

 private:
  sqlite3_stmt* statement_;
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Why the folder cannot hold the archive, after making it if need be; empty when it can.
std::string FolderProblem(const std::string& folder) {
  if (fs::MakeFolders(folder, 0700))
    return fs::CanMakeFilesIn(folder) ? std::string() : std::strerror(EACCES);
  if (fs::FileType(folder) == fs::kFile) return std::strerror(ENOTDIR);
  // Tried once more, for the reason.
  errno = 0;
  if (fs::MakeFolders(folder, 0700)) return std::string();
  return std::strerror(errno != 0 ? errno : EACCES);
}

// The places where the archive could not be kept, each said once.
void TellUnusable(const std::string& path, const std::string& why) {
  static std::string told = "(none yet)";
  if (told == path) return;
  told = path;
  LogMessage("Cannot keep the archive of discarded duplicates" +
             (path.empty() ? std::string() : " at " + path) + ": " + why +
             "; crawls go on without it");
}

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

}  // namespace

void SetDiscardArchivePathForTesting(const std::string& path) {
  PathForTesting = path;
}

void TDiscardArchive::DatabaseClose::operator()(sqlite3* database) const {
  sqlite3_close(database);
}

void TDiscardArchive::StatementFinalize::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

TDiscardArchive::~TDiscardArchive() {
  Disconnect();
}

std::unique_ptr<TDiscardArchive> TDiscardArchive::Open(const std::string& path) {
  if (path.empty()) {
    TellUnusable(path, fs::WhyNoDataFolder());
    return nullptr;
  }
  const std::string problem = FolderProblem(FolderOf(path));
  if (!problem.empty()) {
    TellUnusable(path, problem);
    return nullptr;
  }
  std::unique_ptr<TDiscardArchive> archive(new TDiscardArchive(path));
  const int code = archive->Connect();
  if (IsDamage(code)) {
    if (!archive->StartAfresh()) return nullptr;
  } else if (code != SQLITE_OK) {
    archive->Disconnect();
    TellUnusable(path, sqlite3_errstr(code));
    return nullptr;
  }
  return archive;
}

int TDiscardArchive::Connect() {
  sqlite3* raw = nullptr;
  int code =
      sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  database_.reset(raw);  // a handle comes back even when the open failed, and must be closed
  if (code != SQLITE_OK) return code;
  if (sqlite3_db_readonly(raw, "main") == 1) return SQLITE_READONLY;
  sqlite3_busy_timeout(raw, kArchiveBusyMilliseconds);
  sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
  std::string mode, check;
  if ((code = Run(raw, "PRAGMA journal_mode = WAL", &mode)) != SQLITE_OK) return code;
  if (mode != "wal") return SQLITE_CANTOPEN;
  // A damaged file is found now, at the start of a run, rather than by a later write.
  if ((code = Run(raw, "PRAGMA quick_check(1)", &check)) != SQLITE_OK) return code;
  if (check != "ok") return SQLITE_CORRUPT;
  // In WAL mode a commit need not wait for the disk: a crash loses at most the last records.
  if ((code = Run(raw, "PRAGMA synchronous = NORMAL")) != SQLITE_OK) return code;
  if ((code = Run(raw, kCreateTable)) != SQLITE_OK) return code;
  if ((code = AddIdentityColumns()) != SQLITE_OK) return code;
  find_ = Prepare(raw, kFind, &code);
  if (code == SQLITE_OK) record_ = Prepare(raw, kRecord, &code);
  if (code == SQLITE_OK) forget_ = Prepare(raw, kForget, &code);
  usable_ = code == SQLITE_OK;
  return code;
}

int TDiscardArchive::AddIdentityColumns() {
  sqlite3* database = database_.get();
  const auto present = [database](int* code) {
    std::string count;
    *code = Run(database,
                "SELECT count(*) FROM pragma_table_info('discarded') WHERE name = 'kept_sample'",
                &count);
    return count != "0";
  };
  int code = SQLITE_OK;
  if (present(&code) || code != SQLITE_OK) return code;
  // Asked again under the write lock, so that two copies of the program starting together add
  // them once.
  if ((code = Run(database, "BEGIN IMMEDIATE")) != SQLITE_OK) return code;
  if (!present(&code))
    for (const char* column : kIdentityColumns)
      if (code == SQLITE_OK)
        code =
            Run(database,
                (std::string("ALTER TABLE discarded ADD COLUMN ") + column + " INTEGER").c_str());
  if (code != SQLITE_OK) {
    Run(database, "ROLLBACK");
    return code;
  }
  return Run(database, "COMMIT");
}

void TDiscardArchive::Disconnect() {
  usable_ = false;
  find_.reset();
  record_.reset();
  forget_.reset();
  database_.reset();
}

bool TDiscardArchive::StartAfresh() {
  Disconnect();
  const std::string aside = path_ + ".damaged-" + TimeStamp();
  if (fs::RenameNoReplace(path_, aside) != 0) {
    TellUnusable(path_, "it is damaged and cannot be set aside");
    return false;
  }
  // The damaged file's journal goes with it; its shared-memory index is rebuilt by whoever opens
  // it.
  fs::RenameNoReplace(path_ + "-wal", aside + "-wal");
  fs::DeleteFile(path_ + "-shm");
  LogMessage("The archive of discarded duplicates was damaged: set aside as " + aside +
             ", and a new one started");
  const int code = Connect();
  if (code == SQLITE_OK) return true;
  Disconnect();
  TellUnusable(path_, sqlite3_errstr(code));
  return false;
}

void TDiscardArchive::Failed(int code) {
  if (IsDamage(code)) {
    StartAfresh();
    return;
  }
  Disconnect();
  if (told_failure_) return;
  told_failure_ = true;
  LogMessage("The archive of discarded duplicates at " + path_ +
             " cannot be used for the rest of this run: " + sqlite3_errstr(code));
}

bool TDiscardArchive::Find(const std::string& folder_key, const std::string& address,
                           TDiscardedCopy* copy) {
  if (!usable_) return false;
  int code = SQLITE_DONE;
  bool found = false;
  {
    sqlite3_stmt* statement = find_.get();
    const Resetting reset(statement);
    if (!Bind(statement, 1, folder_key) || !Bind(statement, 2, AddressKey(address))) return false;
    code = sqlite3_step(statement);
    const void* kept = code == SQLITE_ROW ? sqlite3_column_blob(statement, 0) : nullptr;
    const int bytes = kept ? sqlite3_column_bytes(statement, 0) : 0;
    // Bounded, whatever another program may have put there.
    if (kept && bytes > 0 && bytes <= kMaxArchivedBytes) {
      copy->KeptName.assign(static_cast<const char*>(kept), static_cast<size_t>(bytes));
      copy->KeptSize = sqlite3_column_int64(statement, 1);
      copy->KeptKnown = true;
      for (int column = 2; column <= 4; ++column)
        if (sqlite3_column_type(statement, column) != SQLITE_INTEGER) copy->KeptKnown = false;
      copy->KeptDevice = static_cast<uint64_t>(sqlite3_column_int64(statement, 2));
      copy->KeptInode = static_cast<uint64_t>(sqlite3_column_int64(statement, 3));
      copy->KeptSample = static_cast<uint64_t>(sqlite3_column_int64(statement, 4));
      found = true;
    }
  }
  // Dealt with once the statement is back at its start: a failure may close the connection.
  if (code != SQLITE_ROW && code != SQLITE_DONE) Failed(code);
  return found;
}

void TDiscardArchive::Record(const std::string& folder_key, const std::string& address,
                             const TDiscardedCopy& copy) {
  if (!usable_) return;
  int code = SQLITE_DONE;
  {
    sqlite3_stmt* statement = record_.get();
    const Resetting reset(statement);
    if (!Bind(statement, 1, folder_key) || !Bind(statement, 2, AddressKey(address)) ||
        !Bind(statement, 3, copy.KeptName) ||
        sqlite3_bind_int64(statement, 4, copy.KeptSize) != SQLITE_OK ||
        sqlite3_bind_int64(statement, 5, static_cast<sqlite3_int64>(std::time(nullptr))) !=
            SQLITE_OK ||
        !BindNumber(statement, 6, copy.KeptKnown, copy.KeptDevice) ||
        !BindNumber(statement, 7, copy.KeptKnown, copy.KeptInode) ||
        !BindNumber(statement, 8, copy.KeptKnown, copy.KeptSample))
      return;
    code = sqlite3_step(statement);
  }
  if (code != SQLITE_DONE) Failed(code);
}

void TDiscardArchive::Forget(const std::string& folder_key, const std::string& address) {
  if (!usable_) return;
  int code = SQLITE_DONE;
  {
    sqlite3_stmt* statement = forget_.get();
    const Resetting reset(statement);
    if (!Bind(statement, 1, folder_key) || !Bind(statement, 2, AddressKey(address))) return;
    code = sqlite3_step(statement);
  }
  if (code != SQLITE_DONE) Failed(code);
}

std::string DiscardArchivePath(const std::string& data_home, const std::string& home) {
  const std::string folder =
      fs::DataFolderOf({.config_home = "", .data_home = data_home, .home = home});
  return folder.empty() ? std::string() : folder + "/archive.sqlite";
}

std::string DiscardArchivePath() {
  if (!PathForTesting.empty()) return PathForTesting;
  const fs::UserEnvironment user = fs::CurrentUserEnvironment();
  return DiscardArchivePath(user.data_home, user.home);
}
