// A folder for each thread: DEST/BOARD/THREAD_ID, made when the first image comes and never
// through a link, and which files a thread's images are compared with, against the test
// image-board server.
#include "crawler/thread_folder.h"

#include <gtest/gtest.h>

#include "crawler/board_crawl.h"
#include "crawler/thread_crawl.h"
#include "dedupe/duplicate_index.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "tests/crawl_fixture.h"

using namespace testing_support;

TEST(ThreadFolder, IsNamedFromTheBoardsKeyAndTheThreadsDigitsAlone) {
  const TDestination destination("/srv/pics/");
  const TDestination folder = ThreadFolder(destination, "nat", "1001");
  EXPECT_EQ(folder.Typed, "/srv/pics/nat/1001");
  EXPECT_EQ(folder.Path, "/srv/pics/nat/1001");
  EXPECT_EQ(ThreadFolder(TDestination("C:\\pics\\"), "art", "31").Typed, "C:\\pics\\art/31");
  struct Case {
    const char* board;
    std::string id;
    bool usable;
  };
  const Case cases[] = {
      {"nat", "1001", true},
      {"nat", std::string(kMaxThreadFolderDigits, '9'), true},
      {"nat", std::string(kMaxThreadFolderDigits + 1, '9'), false},
      {"nat", "", false},
      {"", "1", false},
      {"..", "1", false},
      {"nat", "..", false},
      {"nat/..", "1", false},
      {"nat", "1/../../x", false},
      {"NAT", "1", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsThreadFolderName(c.board, c.id), c.usable) << c.board << " " << c.id;
}

namespace {

class PerThread : public Crawl {
 protected:
  void SetUp() override {
    Crawl::SetUp();
    RunOptions.FolderPerThread = true;
    RunOptions.TransfersAtOnce = 1;
  }
  // Serves the thread with links to these images of /nat/, each served with its bytes unless
  // already on the server.
  void ServeThread(const std::string& id,
                   const std::vector<std::pair<std::string, std::string>>& images) {
    std::string page;
    for (const auto& [name, bytes] : images) {
      if (!bytes.empty()) ServeImage("nat", name, bytes);
      page += ImageLink(BoardImage("nat", name));
    }
    server.Put(ThreadPageAddress("nat", id), page);
  }
};

}  // namespace

TEST_F(PerThread, EachThreadKeepsItsImagesAndDuplicatesAreLookedForAsFarAsSubfoldersReach) {
  const std::string a = Bytes(5000, 'a'), b = Bytes(6000, 'b'), c = Bytes(7000, 'c'),
                    d = Bytes(8000, 'd');
  // 1002 holds a copy of 1001's first image and of a file at the top of the folder, one of a file
  // its folder kept from an earlier run, and a link to 1001's second image.
  ServeThread("1001", {{"1.jpg", a}, {"2.jpg", b}});
  ServeThread("1002", {{"5.jpg", a}, {"6.jpg", c}, {"7.jpg", d}, {"2.jpg", ""}});
  struct Case {
    const char* label;
    int32_t recursive;
    std::vector<std::string> tree;
    std::vector<std::string> discarded;  // "copy:kept"
  };
  const Case cases[] = {
      // Each thread's folder is the world of its duplicates: the same image stays in both.
      {"without subfolders",
       0,
       {"nat/1001/1.jpg", "nat/1001/2.jpg", "nat/1002/5.jpg", "nat/1002/6.jpg", "nat/1002/old.jpg",
        "top.jpg"},
       {"nat/1002/7.jpg:nat/1002/old.jpg"}},
      // The whole destination is: a copy anywhere in it goes.
      {"with subfolders",
       1,
       {"nat/1001/1.jpg", "nat/1001/2.jpg", "nat/1002/old.jpg", "top.jpg"},
       {"nat/1002/5.jpg:nat/1001/1.jpg", "nat/1002/6.jpg:top.jpg",
        "nat/1002/7.jpg:nat/1002/old.jpg"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    ScopedTempDir folder;
    WriteFile(folder / "top.jpg", c);
    WriteFile(folder / "nat/1002/old.jpg", d);
    ResetIndexes();
    ResetRunStats(TRunKind::kThreadCrawl);
    hooks.lines.clear();
    hooks.finished = 0;
    const int before = server.RequestCount(BoardImage("nat", "2.jpg"));

    CrawlThreads({{"nat", "1001"}, {"nat", "1002"}}, folder.path(), k.recursive);

    EXPECT_EQ(ListTree(folder.path()), k.tree);
    std::vector<std::string> discarded;
    for (const std::string& line : hooks.lines) {
      if (line.rfind("Duplicate detected at ", 0) != 0) continue;
      const size_t deleting = line.find(". Deleting... (same as ");
      const size_t end = line.find("; discarded)");
      ASSERT_NE(end, std::string::npos) << line;
      std::string copy = fs::ForwardSlashes(line.substr(22, deleting - 22));
      std::string kept = fs::ForwardSlashes(line.substr(deleting + 23, end - deleting - 23));
      discarded.push_back(copy.substr(folder.path().size() + 1) + ":" +
                          kept.substr(folder.path().size() + 1));
    }
    EXPECT_EQ(discarded, k.discarded);
    // The image both threads link was fetched by the first alone.
    EXPECT_EQ(server.RequestCount(BoardImage("nat", "2.jpg")) - before, 1);
    EXPECT_NE(std::find(hooks.lines.begin(), hooks.lines.end(),
                        "Skipping " + BoardImage("nat", "2.jpg") + ": a copy of " +
                            fs::ResolvedPath(folder / "nat/1001/2.jpg")),
              hooks.lines.end());
    EXPECT_EQ(RunStats.ImagesDownloaded, 5);
    EXPECT_EQ(hooks.finished, 1);
  }
}

TEST_F(PerThread, AFolderIsMadeOnlyForAThreadThatKeepsAnImage) {
  // 1 keeps its image; every image of 2 fails; 3 links only a copy of 1's; 4 is gone.
  ServeThread("1", {{"1.jpg", Jpeg("one")}});
  ServeThread("2", {{"2.jpg", Jpeg("two")}});
  ServeThread("3", {{"3.jpg", Jpeg("one")}});
  server.SetRoutes({{BoardImage("nat", "2.jpg"), Route().Status(404)}});
  CrawlThreads({{"nat", "1"}, {"nat", "2"}, {"nat", "3"}, {"nat", "4"}}, dest.path(), 1);
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"nat/1/1.jpg"});
  for (const char* empty : {"nat/2", "nat/3", "nat/4"}) EXPECT_FALSE(Exists(dest / empty)) << empty;

  // Without a thread that keeps anything, not even the board's folder stays.
  ScopedTempDir other;
  ResetIndexes();
  CrawlThreads({{"nat", "2"}, {"nat", "4"}}, other.path(), 0);
  EXPECT_TRUE(fs::ListEntries(other.path()).empty());
}

TEST_F(PerThread, ALinkWhereAThreadsFolderGoesIsNeverFollowed) {
  if (!WhyNoSymlinks().empty()) GTEST_SKIP() << WhyNoSymlinks();
  ScopedTempDir elsewhere;
  ServeThread("1", {{"1.jpg", Jpeg("one")}});
  ServeThread("2", {{"2.jpg", Jpeg("two")}});
  // A link in place of the board's folder, and one in place of a thread's.
  struct Case {
    const char* label;
    const char* link;  // below the destination
    const char* thread;
  };
  const Case cases[] = {{"board", "nat", "1"}, {"thread", "nat/2", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedTempDir folder;
    if (std::string(c.link) == "nat/2") {
      ASSERT_TRUE(fs::MakeFolders(folder / "nat", 0700));
    }
    ASSERT_TRUE(MakeSymlink(elsewhere.path(), folder / c.link));
    ResetIndexes();
    ResetRunStats(TRunKind::kThreadCrawl);
    hooks.lines.clear();
    CrawlThreads({{"nat", c.thread}}, folder.path(), 0);
    EXPECT_TRUE(fs::ListEntries(elsewhere.path()).empty());
    EXPECT_EQ(hooks.lines.back(), "Cannot download the images of thread '" + std::string(c.thread) +
                                      "' into " + folder / "nat/" + c.thread + ": " +
                                      folder / c.link + " is a link");
    EXPECT_EQ(RunStats.Failed, 1);
    EXPECT_EQ(RunStats.ImagesDownloaded, 0);
  }
}

TEST_F(PerThread, ABoardCrawlPutsEachThreadOfTheCatalogInAFolderOfItsOwn) {
  ServeThread("10", {{"100.jpg", Jpeg("ten")}});
  ServeThread("20", {{"200.jpg", Jpeg("twenty")}, {"100.jpg", ""}});
  server.Put(CatalogAddress("nat"),
             "<a href='/chan/nat/res/10.html'></a>"
             "<a href='/chan/nat/res/20.html'></a>");
  CrawlBoard("nat", dest.path(), 0);
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"nat/10/100.jpg", "nat/20/200.jpg"}));
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "100.jpg")), 1);
}
