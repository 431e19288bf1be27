#include "archive/discard_archive.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/fs.h"
#include "platform/fs_testing.h"
#include "platform/user_folders.h"
#include "tests/testing.h"

using namespace testing_support;

namespace {

// A connection of the test's own, as another program holding the archive open would have.
class RawConnection {
 public:
  explicit RawConnection(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
  }
  ~RawConnection() { sqlite3_close(db_); }
  int Exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  std::string Text(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return text;
  }

 private:
  sqlite3* db_ = nullptr;
};

class Archive : public ::testing::Test {
 protected:
  std::string Path() const { return data / "brindle-crawler/archive.sqlite"; }
  std::string InFolder(const std::string& name) const { return data / ("brindle-crawler/" + name); }
  // The names in the archive's folder other than the archive itself and its journal.
  std::vector<std::string> SetAside() const {
    std::vector<std::string> names;
    for (const std::string& name : fs::ListDirectory(data / "brindle-crawler"))
      if (name.rfind("archive.sqlite.damaged-", 0) == 0) names.push_back(name);
    return names;
  }

  ScopedTempDir data;
  HookRecorder hooks;
};

const TDiscardedCopy kCopy{"kept.jpg", 1234, true, 2049, 131074, 0xFEDCBA9876543210u};

// The table as the first versions of the program made it, without the kept file's identity.
constexpr char kOldTable[] =
    "CREATE TABLE discarded ("
    " folder BLOB NOT NULL, address BLOB NOT NULL, kept BLOB NOT NULL,"
    " kept_size INTEGER NOT NULL, recorded INTEGER NOT NULL,"
    " PRIMARY KEY (folder, address)) WITHOUT ROWID";
// A row as they wrote it, naming its columns.
constexpr char kOldRow[] =
    "INSERT INTO discarded (folder, address, kept, kept_size, recorded)"
    " VALUES (x'2f66', x'6f6c64', x'6b', 1, 0)";

void ExpectSameCopy(const TDiscardedCopy& copy, const TDiscardedCopy& expected,
                    const std::string& label) {
  EXPECT_EQ(copy.KeptName, expected.KeptName) << label;
  EXPECT_EQ(copy.KeptSize, expected.KeptSize) << label;
  EXPECT_EQ(copy.KeptKnown, expected.KeptKnown) << label;
  EXPECT_EQ(copy.KeptDevice, expected.KeptDevice) << label;
  EXPECT_EQ(copy.KeptInode, expected.KeptInode) << label;
  EXPECT_EQ(copy.KeptSample, expected.KeptSample) << label;
}

}  // namespace

TEST_F(Archive, RemembersEachFolderOwnCopiesAcrossOpenings) {
  {
    const auto archive = TDiscardArchive::Open(Path());
    ASSERT_TRUE(archive);
    archive->Record("/pictures/a", "i.host/chan/nat/src/1.jpg", kCopy);
    archive->Record("/pictures/a", "i.host/chan/nat/src/2.jpg", {"sub/other.png", 99});
    archive->Record("/pictures/b", "i.host/chan/nat/src/1.jpg", {"elsewhere.jpg", 7});
    // A second record of an address replaces the first.
    archive->Record("/pictures/a", "i.host/chan/nat/src/2.jpg",
                    {"sub/newer.png", 100, true, 1, 2, 3});
  }
  const auto archive = TDiscardArchive::Open(Path());
  ASSERT_TRUE(archive);
  struct Case {
    std::string folder, address;
    bool found;
    TDiscardedCopy copy;
  };
  const Case cases[] = {
      {"/pictures/a", "i.host/chan/nat/src/1.jpg", true, kCopy},
      {"/pictures/a", "i.host/chan/nat/src/2.jpg", true, {"sub/newer.png", 100, true, 1, 2, 3}},
      {"/pictures/b", "i.host/chan/nat/src/1.jpg", true, {"elsewhere.jpg", 7}},
      {"/pictures/b", "i.host/chan/nat/src/2.jpg", false, {}},
      {"/pictures", "i.host/chan/nat/src/1.jpg", false, {}},
      {"/pictures/a/", "i.host/chan/nat/src/1.jpg", false, {}},  // keys are taken as given
  };
  for (const Case& c : cases) {
    TDiscardedCopy copy;
    ASSERT_EQ(archive->Find(c.folder, c.address, &copy), c.found) << c.folder << " " << c.address;
    if (c.found) ExpectSameCopy(copy, c.copy, c.folder + " " + c.address);
  }
  archive->Forget("/pictures/a", "i.host/chan/nat/src/1.jpg");
  TDiscardedCopy copy;
  EXPECT_FALSE(archive->Find("/pictures/a", "i.host/chan/nat/src/1.jpg", &copy));
  EXPECT_TRUE(archive->Find("/pictures/b", "i.host/chan/nat/src/1.jpg", &copy));
  EXPECT_TRUE(hooks.lines.empty());
}

TEST_F(Archive, TwoCopiesOfTheProgramShareItWhileEachHasItOpen) {
  const auto first = TDiscardArchive::Open(Path());
  const auto second = TDiscardArchive::Open(Path());
  ASSERT_TRUE(first && second);
  RawConnection other(Path());
  EXPECT_EQ(other.Text("PRAGMA journal_mode"), "wal");
  // A reader in the middle of its transaction does not hold up a writer: with a rollback journal
  // this write would wait out the busy timeout and fail.
  ASSERT_EQ(other.Exec("BEGIN; SELECT count(*) FROM discarded;"), SQLITE_OK);
  first->Record("/f", "a", kCopy);
  TDiscardedCopy copy;
  EXPECT_TRUE(second->Find("/f", "a", &copy));
  EXPECT_EQ(copy.KeptName, "kept.jpg");
  ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);

  // A writer that holds the lock for a moment is waited for, not failed.
  ASSERT_EQ(other.Exec("BEGIN IMMEDIATE; INSERT INTO discarded (folder, address, kept, kept_size, "
                       "recorded) VALUES (x'2f66', x'62', x'6b', 1, 0)"),
            SQLITE_OK);
  std::thread commit([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.Exec("COMMIT");
  });
  second->Record("/f", "c", kCopy);
  commit.join();
  EXPECT_TRUE(first->Find("/f", "b", &copy));
  EXPECT_TRUE(first->Find("/f", "c", &copy));
  EXPECT_TRUE(hooks.lines.empty());
}

TEST_F(Archive, ADamagedArchiveIsSetAsideWithOneLineAndANewOneStarted) {
  // A file that is no database at all, and a database with a page overwritten.
  const auto garbage = [&] { WriteFile(Path(), std::string(8192, 'x')); };
  const auto broken_page = [&] {
    {
      const auto archive = TDiscardArchive::Open(Path());
      ASSERT_TRUE(archive);
      for (int i = 0; i < 400; ++i)
        archive->Record("/folder/" + std::to_string(i), "address " + std::to_string(i), kCopy);
    }
    std::string bytes = ReadFile(Path());
    ASSERT_GT(bytes.size(), 3 * 4096u);
    bytes.replace(2 * 4096, 4096, std::string(4096, '\xA5'));
    WriteFile(Path(), bytes);
  };
  for (const std::function<void()>& damage :
       {std::function<void()>(garbage), std::function<void()>(broken_page)}) {
    fs::DeleteFile(Path());
    for (const std::string& name : SetAside()) fs::DeleteFile(InFolder(name));
    damage();
    const std::string damaged = ReadFile(Path());
    hooks.lines.clear();

    const auto archive = TDiscardArchive::Open(Path());

    ASSERT_TRUE(archive);
    const std::vector<std::string> aside = SetAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(InFolder(aside[0])), damaged);
    EXPECT_EQ(hooks.lines, std::vector<std::string>{
                               "The archive of discarded duplicates was damaged: set aside as " +
                               InFolder(aside[0]) + ", and a new one started"});
    TDiscardedCopy copy;
    EXPECT_FALSE(archive->Find("/folder/1", "address 1", &copy));
    archive->Record("/f", "a", kCopy);
    EXPECT_TRUE(archive->Find("/f", "a", &copy));
  }
}

TEST_F(Archive, WithoutAWritableDataFolderThereIsNoneAndThatIsSaidOnce) {
  WriteFile(data / "brindle-crawler", "a file where the folder should be");
  EXPECT_FALSE(TDiscardArchive::Open(Path()));
  EXPECT_FALSE(TDiscardArchive::Open(Path()));
  EXPECT_EQ(hooks.lines,
            std::vector<std::string>{"Cannot keep the archive of discarded duplicates at " +
                                     Path() + ": Not a directory; crawls go on without it"});
  EXPECT_FALSE(TDiscardArchive::Open(""));
  // In the system's words: "neither XDG_DATA_HOME nor HOME is set" on Linux.
  EXPECT_EQ(hooks.lines.back(), "Cannot keep the archive of discarded duplicates: " +
                                    fs::WhyNoDataFolder() + "; crawls go on without it");
}

TEST_F(Archive, WhatItReadsBackIsBounded) {
  const auto archive = TDiscardArchive::Open(Path());
  ASSERT_TRUE(archive);
  RawConnection other(Path());
  // Written by something else than the program: a kept name far longer than any path.
  ASSERT_EQ(other.Exec("INSERT INTO discarded (folder, address, kept, kept_size, recorded) "
                       "VALUES (x'2f66', x'61', zeroblob(" +
                       std::to_string(kMaxArchivedBytes + 1) + "), 1, 0)"),
            SQLITE_OK);
  TDiscardedCopy copy;
  EXPECT_FALSE(archive->Find("/f", "a", &copy));
  EXPECT_TRUE(copy.KeptName.empty());
  // Nor is a longer folder or kept name stored.
  archive->Record(std::string(kMaxArchivedBytes + 1, 'f'), "a", kCopy);
  archive->Record("/f", "b", {std::string(kMaxArchivedBytes + 1, 'k'), 1});
  EXPECT_EQ(other.Text("SELECT count(*) FROM discarded"), "1");
}

TEST_F(Archive, AnAddressTooLongToKeepIsRememberedByItsDigest) {
  const auto archive = TDiscardArchive::Open(Path());
  ASSERT_TRUE(archive);
  const std::string long_address = "i.host/chan/nat/src/" + std::string(kMaxArchivedBytes, '7');
  const std::string at_the_limit = long_address.substr(0, kMaxArchivedBytes);
  // Another long address that differs only past the limit: a key cut there would mix them up.
  const std::string differs_late = long_address.substr(0, long_address.size() - 1) + "8";
  archive->Record("/f", long_address, kCopy);
  archive->Record("/f", at_the_limit, {"limit.jpg", 5});
  TDiscardedCopy copy;
  ASSERT_TRUE(archive->Find("/f", long_address, &copy));
  ExpectSameCopy(copy, kCopy, "long");
  ASSERT_TRUE(archive->Find("/f", at_the_limit, &copy));
  EXPECT_EQ(copy.KeptName, "limit.jpg");
  EXPECT_FALSE(archive->Find("/f", differs_late, &copy));
  // What is stored stays bounded: the address at the limit as it is, the longer one short.
  RawConnection other(Path());
  EXPECT_EQ(other.Text("SELECT max(length(address)) FROM discarded"),
            std::to_string(kMaxArchivedBytes));
  EXPECT_EQ(other.Text("SELECT min(length(address)) FROM discarded"), "40");
  archive->Forget("/f", long_address);
  EXPECT_FALSE(archive->Find("/f", long_address, &copy));
  EXPECT_TRUE(hooks.lines.empty());
}

TEST_F(Archive, AnArchiveOfAnOlderVersionGainsTheKeptFilesIdentityAndKeepsItsRows) {
  ASSERT_TRUE(fs::MakeFolders(InFolder(""), 0700));
  {
    RawConnection old(Path());
    ASSERT_EQ(old.Exec(kOldTable), SQLITE_OK);
    ASSERT_EQ(old.Exec(kOldRow), SQLITE_OK);
  }
  // Two copies of the program open it together; both work on it.
  const auto first = TDiscardArchive::Open(Path());
  const auto second = TDiscardArchive::Open(Path());
  ASSERT_TRUE(first && second);
  RawConnection other(Path());
  EXPECT_EQ(other.Text("SELECT group_concat(name) FROM pragma_table_info('discarded')"),
            "folder,address,kept,kept_size,recorded,kept_device,kept_inode,kept_sample");
  // The old row is read back as one that cannot tell its kept file.
  TDiscardedCopy copy;
  ASSERT_TRUE(first->Find("/f", "old", &copy));
  ExpectSameCopy(copy, {"k", 1}, "old row");
  second->Record("/f", "new", kCopy);
  ASSERT_TRUE(first->Find("/f", "new", &copy));
  ExpectSameCopy(copy, kCopy, "new row");
  // An older version still writes its rows, which read back the same way.
  ASSERT_EQ(other.Exec("DELETE FROM discarded WHERE address = x'6f6c64'"), SQLITE_OK);
  ASSERT_EQ(other.Exec(kOldRow), SQLITE_OK);
  ASSERT_TRUE(second->Find("/f", "old", &copy));
  ExpectSameCopy(copy, {"k", 1}, "old row again");
  EXPECT_TRUE(hooks.lines.empty());
}
