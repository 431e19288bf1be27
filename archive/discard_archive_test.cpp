#include "archive/discard_archive.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/fs.h"
#include "platform/fs_testing.h"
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

const TDiscardedCopy kCopy{"kept.jpg", 1234};

}  // namespace

TEST(ArchivePath, FollowsTheXdgDataFolderAndIgnoresARelativeOne) {
  struct Case {
    std::string data_home, home, path;
  };
  const Case cases[] = {
      {"/data", "/home/u", "/data/brindle-crawler/archive.sqlite"},
      {"", "/home/u", "/home/u/.local/share/brindle-crawler/archive.sqlite"},
      {"relative/data", "/home/u", "/home/u/.local/share/brindle-crawler/archive.sqlite"},
      {"", "", ""},
      {"", "not/absolute", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DiscardArchivePath(c.data_home, c.home), c.path) << c.data_home << "|" << c.home;
}

TEST_F(Archive, RemembersEachFolderOwnCopiesAcrossOpenings) {
  {
    const auto archive = TDiscardArchive::Open(Path());
    ASSERT_TRUE(archive);
    archive->Record("/pictures/a", "i.host/chan/nat/src/1.jpg", kCopy);
    archive->Record("/pictures/a", "i.host/chan/nat/src/2.jpg", {"sub/other.png", 99});
    archive->Record("/pictures/b", "i.host/chan/nat/src/1.jpg", {"elsewhere.jpg", 7});
    // A second record of an address replaces the first.
    archive->Record("/pictures/a", "i.host/chan/nat/src/2.jpg", {"sub/newer.png", 100});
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
      {"/pictures/a", "i.host/chan/nat/src/2.jpg", true, {"sub/newer.png", 100}},
      {"/pictures/b", "i.host/chan/nat/src/1.jpg", true, {"elsewhere.jpg", 7}},
      {"/pictures/b", "i.host/chan/nat/src/2.jpg", false, {}},
      {"/pictures", "i.host/chan/nat/src/1.jpg", false, {}},
      {"/pictures/a/", "i.host/chan/nat/src/1.jpg", false, {}},  // keys are taken as given
  };
  for (const Case& c : cases) {
    TDiscardedCopy copy;
    ASSERT_EQ(archive->Find(c.folder, c.address, &copy), c.found) << c.folder << " " << c.address;
    if (!c.found) continue;
    EXPECT_EQ(copy.KeptName, c.copy.KeptName);
    EXPECT_EQ(copy.KeptSize, c.copy.KeptSize);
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
  ASSERT_EQ(
      other.Exec("BEGIN IMMEDIATE; INSERT INTO discarded VALUES (x'2f66', x'62', x'6b', 1, 0)"),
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
  EXPECT_EQ(
      hooks.lines.back(),
      "Cannot keep the archive of discarded duplicates: neither XDG_DATA_HOME nor HOME is set; "
      "crawls go on without it");
}

TEST_F(Archive, WhatItReadsBackIsBounded) {
  const auto archive = TDiscardArchive::Open(Path());
  ASSERT_TRUE(archive);
  RawConnection other(Path());
  // Written by something else than the program: a kept name far longer than any path.
  ASSERT_EQ(other.Exec("INSERT INTO discarded VALUES (x'2f66', x'61', zeroblob(" +
                       std::to_string(kMaxArchivedBytes + 1) + "), 1, 0)"),
            SQLITE_OK);
  TDiscardedCopy copy;
  EXPECT_FALSE(archive->Find("/f", "a", &copy));
  EXPECT_TRUE(copy.KeptName.empty());
  // Nor is anything longer stored.
  archive->Record("/f", std::string(kMaxArchivedBytes + 1, 'a'), kCopy);
  EXPECT_EQ(other.Text("SELECT count(*) FROM discarded"), "1");
}
