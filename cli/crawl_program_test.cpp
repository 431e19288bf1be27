// brindle-crawl started as its own process, as a user or a script runs it, against the test board
// server (reached through http_proxy, which the child inherits), without a display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "report/run_summary.h"
#include "tests/board_addresses.h"
#include "tests/board_server.h"
#include "tests/image_fixtures.h"
#include "tests/testing.h"
#include "tests/video_fixtures.h"

using namespace testing_support;

namespace {

const std::string kHost = BoardHost();

// Filled by CrawlProcess::Wait, and by hand where a test starts the program through popen. The two
// negative values lie outside the 0 to 255 an exit status can have, so neither a timeout nor a
// death by signal can pass for a status a test expects.
struct Ended {
  int status = -1000;  // the exit status; -1000 when it did not end in time, -2000 when killed
  std::string out;     // standard output (on a terminal: everything the terminal received)
  std::string err;     // standard error
};

// brindle-crawl with these arguments, started in `folder` without a display; with `on_terminal`
// its standard output and error are a pseudo-terminal of 100 columns.
class CrawlProcess {
 public:
  // Forks, and returns in the parent at once with the child running. Any waiting is left to
  // WaitForOutput, Wait or the destructor, so a test can look at files or send a signal while the
  // crawl is under way.
  CrawlProcess(const std::vector<std::string>& args, const std::string& folder,
               bool on_terminal = false)
      : out_path_(logs_ / "stdout"), err_path_(logs_ / "stderr") {
    // Built before the fork. It holds pointers into the strings of args, without copies, and ends
    // with the null pointer by which execv finds the end of the list.
    std::vector<const char*> argv = {BRINDLE_CRAWL};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    if (on_terminal) {
      winsize size = {};
      size.ws_row = 40;
      size.ws_col = 100;
      // The child gets the new terminal as its standard input, output and error; the parent reads
      // what the child writes there through terminal_. Both streams arrive mixed in one text,
      // which is why Ended.err stays empty in this mode.
      pid_ = forkpty(&terminal_, nullptr, nullptr, &size);
    } else {
      pid_ = fork();
    }
    // The parent leaves here. What follows runs in the child and ends in execv or _exit, never in
    // a return, which would let a second copy of the test program carry on with the tests.
    if (pid_ != 0) return;
    if (!on_terminal) {
      // Files, not pipes: the child can't block on a full pipe while the test is busy elsewhere,
      // and ErrSoFar and OutSoFar can read the whole text again at any time without using it up.
      dup2(open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
      dup2(open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 2);
    }
    // Changing folder in the child leaves the test program's own current folder alone. As in a
    // shell, 126 and 127 tell a start that failed from a status of the crawl: 126 when the folder
    // could not be entered, 127 when the program could not be executed. _exit skips the exit
    // handlers and the buffered output inherited from the parent.
    if (chdir(folder.c_str()) != 0) _exit(126);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // A fixed terminal type keeps the tests independent of the one they are started from: under
    // TERM=dumb the program would not count its terminal as one that can redraw a line.
    setenv("TERM", "xterm", 1);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  // A test that fails early, or a Wait that ran out of time, leaves the child running, so it is
  // killed and reaped here. Once exited_ is set the child has been reaped and its number may
  // belong to another process, so it must not be signalled any more.
  ~CrawlProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) close(terminal_);
  }

  void Signal(int signal_number) const { kill(pid_, signal_number); }
  /// What standard error holds so far (not on a terminal).
  std::string ErrSoFar() const { return ReadFile(err_path_); }
  /// What standard output holds so far (not on a terminal).
  std::string OutSoFar() const { return ReadFile(out_path_); }
  /// True once standard error (on a terminal: the terminal) shows `text`, within `seconds`.
  bool WaitForOutput(const std::string& text, double seconds) {
    // Each try first drains what the terminal has ready and then searches the whole text received
    // since the start. A text split over two reads is therefore found, and one that was shown
    // earlier and cleared since counts as well.
    return WaitFor(
        [&] {
          if (terminal_ < 0) return ErrSoFar().find(text) != std::string::npos;
          while (ReadTerminal(0)) {
          }
          return screen_.find(text) != std::string::npos;
        },
        seconds);
  }

  /// Waits at most `seconds` for the end, reading the terminal meanwhile.
  Ended Wait(double seconds) {
    Ended ended;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // On a terminal the loop has to keep reading: the terminal's buffer is limited, and a child
    // blocked on writing to it would never end. Both branches pause for at most 20 ms, so the end
    // of the child is noticed soon after it happens.
    while (!exited_ && std::chrono::steady_clock::now() < end) {
      if (terminal_ >= 0) {
        ReadTerminal(20);
      } else {
        usleep(20 * 1000);
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // A child killed by a signal gives -2000, so a test that expects 130 after SIGINT passes
        // only if the program caught the signal and exited with that status itself.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2000;
      }
    }
    // What the child wrote just before its end.
    if (terminal_ >= 0)
      while (ReadTerminal(0)) {
      }
    // Without an end in time the status is -1000 and the output is what has arrived so far; the
    // child goes on until the destructor kills it. After an end, exited_ and status_ keep the
    // result, so a further Wait returns it at once.
    ended.status = exited_ ? status_ : -1000;
    ended.out = terminal_ >= 0 ? screen_ : ReadFile(out_path_);
    ended.err = terminal_ >= 0 ? "" : ReadFile(err_path_);
    return ended;
  }

 private:
  // Moves at most 4096 bytes from the terminal to screen_. False means that nothing came within
  // the timeout, or that the terminal has ended or failed; callers that want to drain it repeat
  // the call with a timeout of 0 until it returns false.
  bool ReadTerminal(int timeout_ms) {
    pollfd ready = {terminal_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(terminal_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the child and its terminal are gone
    screen_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  // Must stay declared before the two paths: members are built in the order of their declaration,
  // and the constructor derives both paths from this folder.
  ScopedTempDir logs_;
  std::string out_path_, err_path_;
  pid_t pid_ = -1;
  int terminal_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string screen_;
};

// The process object lives until the end of the full expression, so the child is reaped, or killed
// after 60 seconds, before the result reaches the caller. The limit also has to hold the real 30
// second wait of the test of a watched thread.
Ended RunCrawl(const std::vector<std::string>& args, const std::string& folder) {
  return CrawlProcess(args, folder).Wait(60);
}

// Splits at each "\n" and drops it. A last line without an end is kept, and a final "\n" adds no
// empty line: "a\n\nb" gives "a", "" and "b", while "a\n" gives "a" alone. A "\r" stays at the end
// of its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string LastLine(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  return lines.empty() ? "" : lines.back();
}

// The test board's thread 55 of /nat/: three images, the second a copy of a file the folder
// already holds.
class CrawlProgram : public ::testing::Test {
 protected:
  // Puts each image on the server and a page that links them in the order given, which is the
  // order the tests expect the crawl to take. An image's address holds the board and the name but
  // not the thread, so two threads of one board that both name 9.jpg link the same address.
  void ServeThread(const std::string& board, const std::string& id,
                   const std::vector<std::pair<std::string, std::string>>& images) {
    std::string page = "<html>";
    for (const auto& [name, body] : images) {
      server.Put(BoardImage(board, name), body);
      page += ImageLink(BoardImage(board, name));
    }
    server.Put(ThreadPageAddress(board, id), page + "</html>");
  }

  // The server works on the site folder, so site is declared first: it is built before the server
  // and destroyed after it. GoogleTest makes a new fixture for each test, which is why the request
  // counts and logs of a test hold its own requests alone.
  ScopedTempDir site, work;
  TestBoardServer server{site.path()};
};

}  // namespace

// Three images arrive and two stay, because 2.jpg has the bytes of old.jpg. The summary counts the
// discarded copy among the images downloaded and its bytes in the total. The first case runs one
// transfer at a time, so its lines have a fixed order.
TEST_F(CrawlProgram, AThreadByItsAddressOrBoardAndIdIsDownloadedWithTheWindowsLogLines) {
  const std::string one = Jpeg("one"), two = Jpeg("two"), three = Jpeg(std::string(500, '3'));
  ServeThread("nat", "55", {{"1.jpg", one}, {"2.jpg", two}, {"3.jpg", three}});
  struct Case {
    const char* label;
    std::vector<std::string> args;  // the folder is added where the case needs it
    bool into;                      // false: the folder is the current one
  };
  const Case cases[] = {
      {"address, one at a time",
       {"-j", "1", "http://www." + kHost + "/chan/nat/res/55.html#p3"},
       true},
      {"BOARD/ID in the current folder", {"NAT/55"}, false},
  };
  for (const Case& c : cases) {
    ScopedTempDir folder;
    WriteFile(folder / "old.jpg", two);  // the scan keeps it, so the download of 2.jpg goes
    std::vector<std::string> args = c.args;
    if (c.into) args.insert(args.begin(), {"--into", folder.path()});
    const Ended ended = RunCrawl(args, folder.path());

    EXPECT_EQ(ended.status, 0) << c.label << "\n" << ended.err;
    // Standard output: the images kept, in the thread's order, the copy discarded left out.
    EXPECT_EQ(ended.out, folder / "1.jpg" + "\n" + folder / "3.jpg" + "\n") << c.label;
    // Lines as the window shows them: the paths with "/" where the crawl writes "\".
    const std::vector<std::string> expected = {
        "Downloading Thread '55' from board /nat/ into folder '" + folder.path() + "'",
        "Downloading " + BoardImage("nat", "1.jpg"),
        "Downloading " + BoardImage("nat", "2.jpg"),
        "Duplicate detected at " + folder / "2.jpg" + ". Deleting... (same as " +
            folder / "old.jpg" + "; discarded)",
        "Downloading " + BoardImage("nat", "3.jpg"),
        "Done!",
        "3 images downloaded (" + std::to_string(one.size() + two.size() + three.size()) +
            " B): 2 kept, 1 copy discarded; 0 skipped, 0 failed.",
    };
    std::vector<std::string> lines = Lines(ended.err);
    if (c.into) {
      EXPECT_EQ(lines, expected) << c.label;
    } else {
      // Several at once: the same lines, the duplicate's perhaps before the third is taken up.
      std::vector<std::string> sorted_expected = expected;
      std::sort(sorted_expected.begin(), sorted_expected.end());
      std::sort(lines.begin(), lines.end());
      EXPECT_EQ(lines, sorted_expected) << c.label;
      // Sorting has lost the order of the lines, so the summary's place at the end is checked on
      // the text as it came.
      EXPECT_EQ(LastLine(ended.err), expected.back()) << c.label;
    }
    EXPECT_EQ(ListTree(folder.path()), (std::vector<std::string>{"1.jpg", "3.jpg", "old.jpg"}))
        << c.label;
    EXPECT_EQ(ReadFile(folder / "3.jpg"), three) << c.label;
    EXPECT_TRUE(TemporaryFiles(folder.path()).empty()) << c.label;
  }
}

TEST_F(CrawlProgram, StandardOutputHoldsTheFullPathOfEachImageKeptAndNothingElse) {
  // 1 is kept; 2 is a copy of a file the folder holds, 3 a copy of 1, both discarded; 4 fails;
  // 5 is kept, on a relative folder that standard output gives in full.
  const std::string one = Jpeg("one"), two = Jpeg("two"), five = Jpeg("five");
  // Of the five images four arrive: 1, 2, 3 and 5. As 3.jpg has the bytes of 1.jpg, the total is
  // twice `one` plus `two` plus `five`, with two kept and two discarded. The 404 for 4.jpg makes
  // the status 1, although the images after it are still fetched.
  ServeThread(
      "nat", "50",
      {{"1.jpg", one}, {"2.jpg", two}, {"3.jpg", one}, {"4.jpg", Jpeg("4")}, {"5.jpg", five}});
  server.SetRoutes({{BoardImage("nat", "4.jpg"), Route().Status(404)}});
  // A thread without images puts its page in the log, not on standard output.
  const std::string page = "<html>\n<p>No images here</p>\n</html>";
  server.Put(ThreadPageAddress("nat", "51"), page);
  // This write also brings the folder dl into being. Without it the run would be refused with
  // status 2, since -o needs a folder that exists.
  WriteFile(work / "dl/old.jpg", two);

  const Ended crawl = RunCrawl({"-o", "dl", "nat/50"}, work.path());
  EXPECT_EQ(crawl.status, 1) << crawl.err;
  const std::string folder = work / "dl";
  EXPECT_EQ(crawl.out, folder + "/1.jpg\n" + folder + "/5.jpg\n");
  EXPECT_EQ(ListTree(folder), (std::vector<std::string>{"1.jpg", "5.jpg", "old.jpg"}));
  EXPECT_EQ(LastLine(crawl.err), "4 images downloaded (" +
                                     std::to_string(2 * one.size() + two.size() + five.size()) +
                                     " B): 2 kept, 2 copies discarded; 0 skipped, 1 failed.");
  // The log is on standard error alone.
  for (const std::string& line : Lines(crawl.err))
    EXPECT_EQ(crawl.out.find(line), std::string::npos) << line;

  const Ended empty = RunCrawl({"-o", "dl", "nat/51"}, work.path());
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out, "");
  // The log quotes the page in lower case with a blank for each line end, so the quote differs
  // from `page`, while the number of bytes is that of `page` itself.
  EXPECT_NE(
      empty.err.find("No images found in thread '51': its page (" + std::to_string(page.size()) +
                     " bytes) has no image links and begins \"<html> <p>no images here</p> "
                     "</html>\"\n"),
      std::string::npos)
      << empty.err;
}

TEST_F(CrawlProgram, EachKeptImageReachesStandardOutputAsItIsKept) {
  // The reader of a pipe gets the first image while the second still trickles in.
  ServeThread("nat", "52",
              {{"1.jpg", Jpeg("first")}, {"2.jpg", Jpeg(std::string(128 * 1024, 's'))}});
  // About 129 pieces of 1024 bytes, 0.05 s apart, take more than six seconds. That leaves ample
  // time to see the first path in the output file before the second image is complete.
  server.SetRoutes({{BoardImage("nat", "2.jpg"), Route().Chunk(1024).Delay(0.05)}});
  ScopedTempDir folder;
  CrawlProcess crawl({"nat/52"}, folder.path());
  // The comparison is with the whole output, so it holds only while the first path is there,
  // complete with its line end, and nothing has followed it.
  EXPECT_TRUE(WaitFor([&] { return crawl.OutSoFar() == folder / "1.jpg" + "\n"; }, 20))
      << crawl.OutSoFar();
  EXPECT_FALSE(Exists(folder / "2.jpg"));  // still under way
  const Ended ended = crawl.Wait(30);
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(ended.out, folder / "1.jpg" + "\n" + folder / "2.jpg" + "\n");
}

TEST_F(CrawlProgram, AReaderThatGoesAwayStopsTheRunWith141AfterItsSummary) {
  // The reader takes the first path and goes, as head -1 does. 3 arrives while 2 trickles in, so
  // that both are kept one right after the other once 2 is in; 4 keeps the run going.
  ServeThread("nat", "53",
              {{"1.jpg", Jpeg("first")},
               {"2.jpg", Jpeg(std::string(32 * 1024, '2'))},
               {"3.jpg", Jpeg("third")},
               {"4.jpg", Jpeg(std::string(400 * 1024, '4'))}});
  // 2.jpg takes about 0.7 s (33 pieces, 0.02 s apart), long enough for the reader to take the
  // first path and go. 4.jpg would need some 20 s, so the run can't come to its normal end before
  // the closed pipe is noticed.
  server.SetRoutes({{BoardImage("nat", "2.jpg"), Route().Chunk(1024).Delay(0.02)},
                    {BoardImage("nat", "4.jpg"), Route().Chunk(1024).Delay(0.05)}});
  ScopedTempDir folder;
  const std::string err = work / "err";
  // With exec the program takes the place of the shell, so the status pclose returns is the
  // program's own and not one a shell made of it.
  FILE* pipe = popen(
      ("cd '" + folder.path() + "' && exec " + BRINDLE_CRAWL + " nat/53 2>'" + err + "'").c_str(),
      "r");
  ASSERT_NE(pipe, nullptr);
  char first[4096] = {};
  EXPECT_NE(fgets(first, sizeof first, pipe), nullptr);
  // Closes the reading end, then waits for the program. The next path it writes, that of 2.jpg,
  // then fails and raises SIGPIPE in it.
  const int status = pclose(pipe);
  EXPECT_EQ(first, folder / "1.jpg" + "\n");
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // 141 is 128 plus 13, the number of SIGPIPE. The check above makes sure that the program exited
  // by itself: a process killed by SIGPIPE would have had no chance to print its summary.
  EXPECT_EQ(WEXITSTATUS(status), 141) << ReadFile(err);
  const std::vector<std::string> lines = Lines(ReadFile(err));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Process aborted");
  // rfind with position 0 can match at the very start alone, so this tests for a prefix. The count
  // is 2 because 2.jpg had been kept when writing its path failed; PrintKeptImage then consumes
  // the interrupt before 3.jpg, which had already arrived, can be kept.
  EXPECT_EQ(lines.back().rfind("2 images downloaded (", 0), 0u) << lines.back();
  EXPECT_EQ(ListTree(folder.path()), (std::vector<std::string>{"1.jpg", "2.jpg"}));
}

// The catalog links thread 10 before thread 20, and the crawl takes them in that order: the first
// path on standard output is the image of thread 10. The slashes around the board's name are
// accepted, and the options may follow the target.
TEST_F(CrawlProgram, ABoardIsCrawledThreadByThreadFromItsCatalog) {
  ServeThread("art", "10", {{"100.jpg", Jpeg("ten")}});
  ServeThread("art", "20", {{"200.jpg", Jpeg("twenty")}, {"201.jpg", Jpeg("twenty-one")}});
  server.Put(CatalogAddress("art"),
             "<a href='/chan/art/res/10.html'>ten</a><a href='/chan/art/res/20.html'>twenty</a>");
  ScopedTempDir folder;
  const Ended ended = RunCrawl({"/art/", "-o", folder.path()}, work.path());
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(ListTree(folder.path()), (std::vector<std::string>{"100.jpg", "200.jpg", "201.jpg"}));
  const std::vector<std::string> lines = Lines(ended.err);
  ASSERT_GE(lines.size(), 3u) << ended.err;
  EXPECT_EQ(lines.front(), "Downloading board /art/ into folder '" + folder.path() + "'");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Downloading thread with id 20"), lines.end());
  EXPECT_EQ(lines[lines.size() - 2], "Done!");
  EXPECT_EQ(lines.back().rfind("2 of 2 threads crawled, 3 images downloaded (", 0), 0u)
      << lines.back();
  EXPECT_EQ(Lines(ended.out),
            (std::vector<std::string>{folder / "100.jpg", folder / "200.jpg", folder / "201.jpg"}));
}

TEST_F(CrawlProgram, CleanMovesDuplicatesToTheTrashOrDeletesThemForGoodInSubfoldersToo) {
  struct Case {
    const char* label;
    std::vector<std::string> options;
    bool subfolder_kept;
    bool trashed;
    std::string summary;
  };
  // Each file holds the 4 bytes "twin". The folder alone has two of them, so one copy of 4 B goes;
  // with the subfolder there are three, so two copies and 8 B go.
  const Case cases[] = {
      {"the folder alone, to the trash",
       {},
       true,
       true,
       "2 files scanned, 1 duplicate moved to the trash (4 B)."},
      {"subfolders too, for good",
       {"-r", "--delete"},
       false,
       false,
       "3 files scanned, 2 duplicates deleted for good (8 B freed)."},
  };
  for (const Case& c : cases) {
    ScopedTempDir folder;
    WriteFile(folder / "a.jpg", "twin");
    WriteFile(folder / "b.jpg", "twin");
    WriteFile(folder / "sub/c.jpg", "twin");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--clean", folder.path()});
    const Ended ended = RunCrawl(args, work.path());
    EXPECT_EQ(ended.status, 0) << c.label << "\n" << ended.err;
    // The file met first in the folder's listing stays.
    const std::string gone = Exists(folder / "a.jpg") ? folder / "b.jpg" : folder / "a.jpg";
    // The two results are added as 0 or 1, so the sum is 1 exactly when one of the pair is left.
    // Which one it is depends on the order of the folder's listing, so the test works it out
    // instead of fixing it.
    EXPECT_EQ(Exists(folder / "a.jpg") + Exists(folder / "b.jpg"), 1) << c.label;
    EXPECT_EQ(Exists(folder / "sub/c.jpg"), c.subfolder_kept) << c.label;
    // For a file deleted for good the expected text is empty: there must be no copy of it in the
    // trash to read.
    EXPECT_EQ(ReadFile(TrashedCopyOf(gone)), c.trashed ? "twin" : "") << c.label;
    EXPECT_EQ(Lines(ended.err).front(), "Cleaning directory '" + folder.path() + "'") << c.label;
    EXPECT_EQ(LastLine(ended.err), c.summary) << c.label;
    EXPECT_EQ(ended.out, "") << c.label;  // nothing was downloaded
  }
}

namespace {

// Sets the access and the modification time alike, `seconds` after a fixed moment, so that the
// ages of two files don't depend on how fast the test wrote them. A failed ASSERT leaves just this
// helper, not the test that called it, and it can be used here because the function returns void.
void SetModified(const std::string& path, int64_t seconds) {
  const timespec times[2] = {{1700000000 + seconds, 0}, {1700000000 + seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Names, bytes and modification times of every file under the folder.
std::map<std::string, std::pair<std::string, int64_t>> Snapshot(const std::string& folder) {
  std::map<std::string, std::pair<std::string, int64_t>> files;
  for (const std::string& name : ListTree(folder)) {
    // lstat looks at a symbolic link itself, not at the file it points to.
    struct stat info {};
    ::lstat((folder + "/" + name).c_str(), &info);
    // Seconds and nanoseconds become one count of nanoseconds, so even a small change of the time
    // shows. Present-day times come to about 1.7e18, well within the 9.2e18 an int64_t can hold.
    files[name] = {ReadFile(folder + "/" + name),
                   info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
  }
  return files;
}

}  // namespace

// Each choice is run twice on the same three files, first as a dry run and then for real. The two
// runs must name the same pair, so the dry run is held to what the real one does. Without --keep
// the older file stays, as with "oldest".
TEST_F(CrawlProgram, KeepChoosesTheCopyThatStaysAndADryRunOnlySaysIt) {
  struct Case {
    std::vector<std::string> options;
    std::string kept, gone;  // of d.png (older) and "d (1).png" (newer)
  };
  const Case cases[] = {
      {{}, "d.png", "d (1).png"},
      {{"--keep", "oldest"}, "d.png", "d (1).png"},
      {{"--keep=newest"}, "d (1).png", "d.png"},
  };
  for (const Case& c : cases) {
    for (const bool dry_run : {true, false}) {
      ScopedTempDir folder;
      WriteFile(folder / "d.png", "picture");
      WriteFile(folder / "d (1).png", "picture");
      WriteFile(folder / "other.png", "another");
      SetModified(folder / "d.png", 100);
      SetModified(folder / "d (1).png", 200);
      // Taken after the times are set, and compared after a dry run: names, contents and
      // modification times must all be as they were. The first line of the log names the folder,
      // so the duplicate is on lines[1].
      const auto before = Snapshot(folder.path());
      std::vector<std::string> args = c.options;
      if (dry_run) args.push_back("--dry-run");
      args.insert(args.end(), {"--clean", folder.path()});
      const Ended ended = RunCrawl(args, work.path());
      const std::string label =
          (c.options.empty() ? "default" : c.options.back()) + (dry_run ? ", dry run" : "");
      EXPECT_EQ(ended.status, 0) << label << "\n" << ended.err;
      const std::vector<std::string> lines = Lines(ended.err);
      ASSERT_GE(lines.size(), 2u) << ended.err;
      if (dry_run) {
        EXPECT_EQ(Snapshot(folder.path()), before) << label;
        EXPECT_EQ(lines[1], "Duplicate detected at " + folder / c.gone + " (same as " +
                                folder / c.kept + "; would be moved to the trash)")
            << label;
        EXPECT_EQ(LastLine(ended.err),
                  "Dry run: 1 duplicate (7 B) would be removed; nothing was removed")
            << label;
      } else {
        EXPECT_EQ(ListTree(folder.path()), (std::vector<std::string>{c.kept, "other.png"}))
            << label;
        EXPECT_EQ(lines[1], "Duplicate detected at " + folder / c.gone + ". Deleting... (same as " +
                                folder / c.kept + "; moved to the trash)")
            << label;
      }
    }
  }
}

TEST_F(CrawlProgram, ANameWithLineEndsOrTerminalCommandsReachesStandardErrorEscaped) {
  // A name that would forge "Done!" on a line of its own, retitle and clear the terminal, and
  // hand it a byte that is no UTF-8.
  ScopedTempDir folder;
  WriteFile(folder / "a.jpg", "twin");
  WriteFile(folder / "x\nDone!\n\x1B]0;owned\x07\x1B[2J\xFF.jpg", "twin");
  const Ended ended = RunCrawl({"--delete", "--clean", folder.path()}, work.path());
  EXPECT_EQ(ended.status, 0) << ended.err;
  const std::vector<std::string> lines = Lines(ended.err);
  // The four lines are the folder, the duplicate, "Done!" and the summary. The two line ends
  // inside the name would make six of them if they were printed raw. The duplicate's line names
  // both files of the pair, so the escaped name is on it whichever of them was removed.
  ASSERT_EQ(lines.size(), 4u) << ended.err;
  EXPECT_EQ(lines[1].rfind("Duplicate detected at ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(folder.path() + "/x<0A>Done!<0A><1B>]0;owned<07><1B>[2J<FF>.jpg"),
            std::string::npos)
      << lines[1];
  EXPECT_EQ(lines[2], "Done!");
  // Nothing a terminal would act on: no escape, no bell, no byte that is not UTF-8.
  EXPECT_EQ(ended.err.find_first_of("\x1B\x07\xFF"), std::string::npos);
}

TEST_F(CrawlProgram, ArgumentsThatMakeNoSenseEndWithStatusTwoAndOneLineBeforeAnyRequest) {
  ScopedTempDir empty;
  const std::string missing = work / "missing";
  const std::string file = work / "file.jpg", fifo = work / "fifo";
  WriteFile(file, "not a folder");
  // Opening a fifo for reading blocks until something opens it for writing. A program that opened
  // this path before looking at what it is would hang, and show here as status -1000 after the 60
  // seconds of RunCrawl.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Follows the messages about the command line itself. Refusals of a board or a folder come
  // without it, as the cases below show.
  const std::string help = " (brindle-crawl --help lists the options)\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-j", "9", "nat"}, "brindle-crawl: --jobs: a number from 1 to 8 is needed, not '9'" + help},
      {{"-j", "x", "nat"}, "brindle-crawl: --jobs: a number from 1 to 8 is needed, not 'x'" + help},
      {{"-j", "08", "nat"},
       "brindle-crawl: --jobs: a number from 1 to 8 is needed, not '08'" + help},
      {{"--bogus", "nat"},
       "brindle-crawl: The following argument was not expected: --bogus" + help},
      {{},
       "brindle-crawl: no TARGET given: a thread's address, BOARD/THREAD_ID or BOARD; or "
       "--clean DIR" +
           help},
      {{"--clean", empty.path(), "nat"}, "brindle-crawl: TARGET excludes --clean" + help},
      {{"xyz"},
       "Cannot crawl 'xyz': the board /xyz/ is not in the list (brindle-crawl --boards lists "
       "them)\n"},
      {{"xyz/1"}, "Cannot crawl 'xyz/1': the board /xyz/ is not in the list\n"},
      {{"-o", missing, "nat/1"},
       "Folder does not exist!\nLooked for '" + missing +
           "': check it for a typo, or blanks at "
           "its ends\n"},
      {{"--clean", missing},
       "Folder does not exist!\nLooked for '" + missing +
           "': check it for a typo, or blanks at its ends\n"},
      {{"-o", file, "nat/1"}, "Cannot use '" + file + "': it is not a folder\n"},
      {{"-o", fifo, "nat/1"}, "Cannot use '" + fifo + "': it is not a folder\n"},
      {{"--clean", file}, "Cannot use '" + file + "': it is not a folder\n"},
  };
  for (const Case& c : cases) {
    std::string label = c.args.empty() ? "(nothing)" : "";
    for (const std::string& arg : c.args) label += arg + " ";
    const Ended ended = RunCrawl(c.args, empty.path());
    EXPECT_EQ(ended.status, 2) << label;
    EXPECT_EQ(ended.err, c.err) << label;
    EXPECT_EQ(ended.out, "") << label;
  }
  // Checked after all the cases: the runs had this folder as their current one and left nothing in
  // it, and the server saw no request from any of them.
  EXPECT_TRUE(ListTree(empty.path()).empty());
  EXPECT_EQ(server.RequestLog(), "");
}

TEST_F(CrawlProgram, AFailedImageOrPageEndsWithStatusOneAndQuietPrintsOnlyFailuresAndTheSummary) {
  // Jpeg("fine") is the 7 B of the summaries below: the four characters of its text and three
  // bytes more. The image that fails adds nothing to the total. Both threads link the same address
  // for 1.jpg.
  ServeThread("nat", "60", {{"1.jpg", Jpeg("fine")}, {"2.jpg", Jpeg("refused")}});
  ServeThread("nat", "61", {{"1.jpg", Jpeg("fine")}});
  server.SetRoutes({{BoardImage("nat", "2.jpg"), Route().Status(404)}});
  struct Case {
    const char* label;
    std::string target;
    int status;
    std::vector<std::string> lines;  // with -q
    std::string kept;                // on standard output, -q or not
  };
  const Case cases[] = {
      {"an image failed",
       "nat/60",
       1,
       {"Failed " + BoardImage("nat", "2.jpg") + " : HTTP 404",
        "1 image downloaded (7 B): 1 kept, 0 copies discarded; 0 skipped, 1 failed."},
       "1.jpg"},
      {"the thread is gone",
       "nat/404",
       1,
       {"404: Thread '404' not found",
        "0 images downloaded (0 B): 0 kept, 0 copies discarded; 0 skipped, 1 failed."},
       ""},
      {"all went well",
       "nat/61",
       0,
       {"1 image downloaded (7 B): 1 kept, 0 copies discarded; 0 skipped, 0 failed."},
       "1.jpg"},
  };
  for (const Case& c : cases) {
    ScopedTempDir folder;
    const Ended quiet = RunCrawl({"-q", c.target}, folder.path());
    EXPECT_EQ(quiet.status, c.status) << c.label;
    // With -q, IsRoutineLine drops lines such as "Downloading ", and FinishRunOnConsole leaves out
    // "Done!" but still prints the summary. That is why a run that went well leaves exactly one
    // line.
    EXPECT_EQ(Lines(quiet.err), c.lines) << c.label;
    EXPECT_EQ(quiet.out, c.kept.empty() ? "" : folder / c.kept + "\n") << c.label;
    // Without -q the same failures among every other line, and the same last line.
    ScopedTempDir again;
    // Runs in a folder of its own, since the first one now holds 1.jpg and a crawl that met it
    // there could take another course.
    const Ended loud = RunCrawl({c.target}, again.path());
    EXPECT_EQ(loud.status, c.status) << c.label;
    EXPECT_GT(Lines(loud.err).size(), c.lines.size()) << c.label;
    EXPECT_EQ(LastLine(loud.err), c.lines.back()) << c.label;
    EXPECT_EQ(loud.out, c.kept.empty() ? "" : again / c.kept + "\n") << c.label;
  }
}

TEST_F(CrawlProgram, JobsSetsHowManyTransfersRunAtOnce) {
  std::vector<std::pair<std::string, std::string>> images;
  Routes routes;
  for (int i = 1; i <= 6; ++i) {
    const std::string name = std::to_string(i) + ".jpg";
    images.push_back({name, Jpeg(name)});
    // Holding each answer back makes the transfers overlap. If they ended at once, the server
    // might never see two requests open together, whatever number the program allows.
    routes[BoardImage("nat", name)] = Route().Wait(0.3);
  }
  ServeThread("nat", "70", images);
  server.SetRoutes(routes);
  ScopedTempDir folder;
  const Ended ended = RunCrawl({"-j", "2", "nat/70"}, folder.path());
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(ListTree(folder.path()).size(), 6u);
  // Must be exactly 2: fewer would mean that the transfers were not run side by side, more that -j
  // was not kept to.
  EXPECT_EQ(server.MaxInFlight(), 2);
}

TEST_F(CrawlProgram, ASignalDuringTransfersStopsThemRemovesEveryTemporaryAndEndsWith128PlusIt) {
  // The first image arrives at once; the three after it trickle in for about twenty seconds.
  std::vector<std::pair<std::string, std::string>> images = {{"1.jpg", Jpeg("finished before")}};
  Routes routes;
  for (int i = 2; i <= 4; ++i) {
    const std::string name = std::to_string(i) + ".jpg";
    // Each of the three is filled with another letter ('c', 'd' and 'e'), so none is a copy of
    // another. At 1024 bytes every 0.05 s, 400 pieces last about 20 seconds.
    images.push_back({name, Jpeg(std::string(400 * 1024, static_cast<char>('a' + i)))});
    routes[BoardImage("nat", name)] = Route().Chunk(1024).Delay(0.05);
  }
  ServeThread("nat", "80", images);
  server.SetRoutes(routes);
  // The status is 128 plus the signal's number: SIGINT is 2, SIGTERM 15 and SIGHUP 1, hence 130,
  // 143 and 129.
  const std::pair<int, int> endings[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& [signal_number, status] : endings) {
    ScopedTempDir folder;
    CrawlProcess crawl({"nat/80"}, folder.path());
    // The signal has to come at a known point: one image finished and three under way, each with
    // its temporary file. Sent earlier, it could find nothing to clean up, and the check for
    // leftovers would prove nothing.
    ASSERT_TRUE(WaitFor(
        [&] { return Exists(folder / "1.jpg") && TemporaryFiles(folder.path()).size() == 3; }, 20))
        << strsignal(signal_number) << "\n"
        << crawl.ErrSoFar();
    crawl.Signal(signal_number);
    const Ended ended = crawl.Wait(20);
    EXPECT_EQ(ended.status, status) << strsignal(signal_number);
    EXPECT_EQ(ListTree(folder.path()), std::vector<std::string>{"1.jpg"})
        << strsignal(signal_number);
    const std::vector<std::string> lines = Lines(ended.err);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Process aborted");
    // 18 B are the 15 characters of "finished before" and the three bytes Jpeg adds. What had
    // arrived of the three unfinished images is not counted, nor are they counted as failed.
    EXPECT_EQ(lines.back(),
              "1 image downloaded (18 B): 1 kept, 0 copies discarded; 0 skipped, 0 failed.");
    EXPECT_EQ(ended.out, folder / "1.jpg" + "\n") << strsignal(signal_number);
  }
}

namespace {

// The files of the test program's trash that came from `folder`, by the path each was at.
std::map<std::string, std::string> TrashedFrom(const std::string& folder) {
  std::map<std::string, std::string> trashed;
  // With an error code the iterator over a folder that is not there starts at its end instead of
  // throwing, so a trash that does not exist yet gives an empty map.
  std::error_code ignored;
  for (const auto& info : std::filesystem::directory_iterator(TrashFolder() + "/info", ignored)) {
    const std::string record = ReadFile(info.path());
    // Each record in info names the place its file came from on a "Path=" line. The search takes
    // `folder` literally, while the trash format percent-encodes special characters, so it finds
    // only folders whose path the encoding leaves unchanged. The "/" after it keeps out folders
    // whose names merely begin alike.
    const size_t at = record.find("\nPath=" + folder + "/");
    if (at == std::string::npos) continue;
    // 6 is the length of "\nPath=", so `start` is the first character of the path: the line
    // "Path=/tmp/x/a12" gives the key "/tmp/x/a12". The trashed file has the record's name without
    // its last extension, which is what stem() returns.
    const size_t start = at + 6, end = record.find('\n', start);
    trashed[record.substr(start, end - start)] =
        TrashFolder() + "/files/" + info.path().stem().string();
  }
  return trashed;
}

}  // namespace

TEST_F(CrawlProgram, ASignalStopsACleanUpAtTheNextFileAndEndsWithWhatItDidAnd128PlusIt) {
  // Enough pairs that the clean-up is still removing copies when the signal comes.
  constexpr int kPairs = 4000;
  const std::pair<int, int> endings[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& [signal_number, status] : endings) {
    const std::string label = strsignal(signal_number);
    ScopedTempDir folder;
    // The two files of pair 12, a12 and b12, both hold "pair 12", and no other pair has this text.
    // So each pair is one duplicate, and a file found in the trash can be checked against its
    // number.
    const auto bytes = [](int i) { return "pair " + std::to_string(i); };
    const auto name = [&](char which, int i) { return folder / (which + std::to_string(i)); };
    for (int i = 0; i < kPairs; ++i) {
      WriteFile(name('a', i), bytes(i));
      WriteFile(name('b', i), bytes(i));
    }
    CrawlProcess clean({"--clean", folder.path()}, work.path());
    ASSERT_TRUE(WaitFor(
        [&] { return clean.ErrSoFar().find("Duplicate detected at ") != std::string::npos; }, 30))
        << label << "\n"
        << clean.ErrSoFar();
    clean.Signal(signal_number);
    const Ended ended = clean.Wait(30);
    EXPECT_EQ(ended.status, status) << label;

    // Every pair keeps a file, and each file gone lies whole in the trash: none went half.
    const std::map<std::string, std::string> trashed = TrashedFrom(folder.path());
    for (int i = 0; i < kPairs; ++i) {
      EXPECT_TRUE(Exists(name('a', i)) || Exists(name('b', i))) << label << " " << i;
      for (const char which : {'a', 'b'}) {
        const auto in_trash = trashed.find(name(which, i));
        // The two conditions must differ: a file is either still in its folder or in the trash.
        // Both true would be a copy left behind by a half-done move, both false a file lost.
        EXPECT_NE(Exists(name(which, i)), in_trash != trashed.end()) << label << " " << i;
        if (in_trash != trashed.end()) {
          EXPECT_EQ(ReadFile(in_trash->second), bytes(i)) << label << " " << i;
        }
      }
    }
    // Stopped well before the end: fewer copies removed than there were.
    const int64_t removed = static_cast<int64_t>(trashed.size());
    EXPECT_GT(removed, 0) << label;
    EXPECT_LT(removed, kPairs) << label;

    // The last lines say that the run was stopped, and what it scanned and removed until then.
    const std::vector<std::string> lines = Lines(ended.err);
    ASSERT_GE(lines.size(), 2u) << label;
    EXPECT_EQ(lines[lines.size() - 2], "Process aborted") << label;
    std::smatch summary;
    ASSERT_TRUE(std::regex_search(
        lines.back(), summary,
        std::regex("^([0-9]+) files scanned, ([0-9]+) duplicates? moved to the trash")))
        << label << ": " << lines.back();
    EXPECT_EQ(std::stoll(summary[2]), removed) << label;
    // A copy is found only once both files of its pair have been scanned, so the scanned files are
    // at least twice the removed ones. Staying below 8000, the number of files there are, shows
    // that the scan itself stopped early.
    EXPECT_GE(std::stoll(summary[1]), 2 * removed) << label;
    EXPECT_LT(std::stoll(summary[1]), 2 * kPairs) << label;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.rfind("Duplicate detected at ", 0) == 0;
                            }),
              removed)
        << label;
  }
}

TEST_F(CrawlProgram, TheProgressLineIsDrawnInPlaceOnATerminalAndNowhereElse) {
  std::vector<std::pair<std::string, std::string>> images;
  Routes routes;
  for (int i = 1; i <= 3; ++i) {
    const std::string name = std::to_string(i) + ".jpg";
    images.push_back({name, Jpeg(std::string(100 * 1024, static_cast<char>('a' + i)))});
    // 100 KB in pieces of 4096 bytes, 0.02 s apart, last about half a second an image. With a
    // redraw every 100 ms at most, that is time enough for several progress lines.
    routes[BoardImage("nat", name)] = Route().Chunk(4096).Delay(0.02);
  }
  ServeThread("nat", "90", images);
  server.SetRoutes(routes);

  ScopedTempDir on_file, on_terminal, quiet_on_terminal;
  const Ended plain = RunCrawl({"nat/90"}, on_file.path());
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err.find('\r'), std::string::npos);
  EXPECT_EQ(plain.err.find('\033'), std::string::npos);

  const Ended drawn = CrawlProcess({"nat/90"}, on_terminal.path(), true).Wait(60);
  ASSERT_EQ(drawn.status, 0) << drawn.out;
  EXPECT_EQ(ListTree(on_terminal.path()), ListTree(on_file.path()));
  // The terminal turns each "\n" into "\r\n". What stays on screen of each line is what follows
  // the last clear of it: the same lines as without a terminal, every progress line cleared, and
  // the paths of the images kept, which standard output writes to the same terminal, each on a
  // line of its own.
  std::vector<std::string> seen, paths;
  int progress_lines = 0;
  for (std::string line : Lines(drawn.out)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The clear sequence is four characters long, hence the 4 added below. A line "\r\033[K1 of 3
    // images\r\033[KDone!" counts as two clears and leaves "Done!", which is what a person would
    // see on the terminal in the end.
    const size_t clear = line.rfind("\r\033[K");
    for (size_t at = line.find("\r\033[K"); at != std::string::npos;
         at = line.find("\r\033[K", at + 1))
      ++progress_lines;
    line = clear == std::string::npos ? line : line.substr(clear + 4);
    (line.rfind(on_terminal.path() + "/", 0) == 0 ? paths : seen).push_back(line);
  }
  std::vector<std::string> plain_lines = Lines(plain.err);
  // A reference into plain_lines, so the replacement below changes the expected lines. The two
  // runs had different folders, and this first line is the one that names the folder. plain.err
  // itself stays unchanged, and its last line is used again for the quiet run.
  std::string& announced = plain_lines.front();  // names the folder
  const size_t folder_at = announced.find(on_file.path());
  ASSERT_NE(folder_at, std::string::npos) << announced;
  announced.replace(folder_at, on_file.path().size(), on_terminal.path());
  EXPECT_EQ(seen, plain_lines);
  EXPECT_EQ(paths, (std::vector<std::string>{on_terminal / "1.jpg", on_terminal / "2.jpg",
                                             on_terminal / "3.jpg"}));
  EXPECT_GT(progress_lines, 0);
  // The text has to follow directly on a clear sequence, which shows that the progress line is
  // drawn from the start of the line. The count may be anything from 0 to 3, since how far the run
  // is at a redraw depends on timing.
  EXPECT_TRUE(
      std::regex_search(drawn.out, std::regex("\r\033\\[K[0-3] of 3 images, [0-9.]+ [KM]?B")))
      << drawn.out;

  const Ended quiet = CrawlProcess({"-q", "nat/90"}, quiet_on_terminal.path(), true).Wait(60);
  ASSERT_EQ(quiet.status, 0) << quiet.out;
  // The whole output is compared, so it proves that no clear sequence was written: with -q,
  // ConnectConsoleHooks leaves the progress line off even on a terminal. The paths are results,
  // not log lines, and are still printed.
  EXPECT_EQ(quiet.out, quiet_on_terminal / "1.jpg" + "\r\n" + quiet_on_terminal / "2.jpg" + "\r\n" +
                           quiet_on_terminal / "3.jpg" + "\r\n" + LastLine(plain.err) + "\r\n");
}

TEST_F(CrawlProgram, BoardsVersionAndHelpAnswerOnStandardOutput) {
  const Ended boards = RunCrawl({"--boards"}, work.path());
  EXPECT_EQ(boards.status, 0);
  EXPECT_EQ(boards.err, "");
  const std::vector<std::string> lines = Lines(boards.out);
  ASSERT_EQ(lines.size(), 18u) << boards.out;
  EXPECT_EQ(lines.front(), "nat    Nature");
  EXPECT_EQ(lines.back(), "misc   Miscellaneous");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "retro  Retro design"), lines.end());

  const Ended version = RunCrawl({"--version"}, work.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("brindle-crawl ") + BRINDLE_VERSION + "\n");

  // --help and the manual page tell the same options.
  const Ended help = RunCrawl({"--help"}, work.path());
  EXPECT_EQ(help.status, 0);
  for (const std::string& line : Lines(help.out))
    EXPECT_LE(line.size(), 80u) << "wider than a terminal of 80 columns:\n" << line;
  EXPECT_EQ(help.out.rfind("Usage: brindle-crawl [OPTIONS] TARGET", 0), 0u) << help.out;
  const std::string manual = ReadFile(BRINDLE_CRAWL_MAN_PAGE);
  std::set<std::string> options;
  // The character before an option must be a blank or a comma, unless the text begins with it, so
  // the hyphen inside "brindle-crawl" is not taken for one. A name ends at its next hyphen:
  // "--dry-run" is looked up as "--dry".
  const std::regex option("(^|[ ,])(--?[a-z]+)");
  for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
       it != std::sregex_iterator(); ++it)
    options.insert((*it)[2]);
  EXPECT_GE(options.size(), 16u);  // every short and long form
  for (const std::string& name : options) {
    // The manual's source writes a hyphen of an option as "\-", so "--clean" is looked for as
    // "\-\-clean".
    std::string in_roff = std::regex_replace(name, std::regex("-"), "\\-");
    EXPECT_NE(manual.find(in_roff), std::string::npos) << name << " is not in the manual page";
  }
  for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n", ".B 130\n"})
    EXPECT_NE(manual.find(status), std::string::npos) << status;
}

TEST_F(CrawlProgram, AWatchEndsWithStatusZeroOnceItsThreadIsGone) {
  // The page with its image, then, at the check after the first wait (half a minute), gone.
  server.Put(BoardImage("nat", "1.jpg"), Jpeg("watched"));
  server.Put("versions/95", ImageLink(BoardImage("nat", "1.jpg")));
  // The page's address answers the first request with the stored version and the next with 404.
  // The wait between the two is the program's real one, so this test takes at least half a minute.
  server.SetRoutes({{ThreadPageAddress("nat", "95"),
                     Route().Steps({Route().File("versions/95"), Route().Status(404)})}});
  ScopedTempDir folder;
  const Ended ended = RunCrawl({"--watch", "nat/95"}, folder.path());
  // A thread that goes away is the natural end of a watch: the status is 0 and the summary counts
  // no failure. The same 404 on the first request of a plain crawl gives status 1 and one failure.
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(Lines(ended.err),
            (std::vector<std::string>{
                "Downloading Thread '95' from board /nat/ into folder '" + folder.path() + "'",
                "Downloading " + BoardImage("nat", "1.jpg"),
                "Watching thread '95': next check in 30 s",
                "404: Thread '95' not found",
                "Done!",
                "1 image downloaded (10 B): 1 kept, 0 copies discarded; 0 skipped, 0 failed.",
            }));
  EXPECT_EQ(ended.out, folder / "1.jpg" + "\n");
  EXPECT_EQ(ListTree(folder.path()), std::vector<std::string>{"1.jpg"});
  EXPECT_EQ(server.RequestCount(ThreadPageAddress("nat", "95")), 2);
}

TEST_F(CrawlProgram, CtrlCDuringAWatchsWaitEndsItAtOnceWith130AndTheWaitShowsOnTheTerminal) {
  ServeThread("nat", "96", {{"1.jpg", Jpeg("watched")}});
  ScopedTempDir folder;
  CrawlProcess crawl({"-w", "nat/96"}, folder.path(), true);
  // Waits until the countdown is on the screen, so that the signal meets the program in its wait
  // and not in the download before it.
  ASSERT_TRUE(crawl.WaitForOutput("\r\033[KNext check in 30 s", 20));
  crawl.Signal(SIGINT);
  // Well before the half minute of the wait is up.
  const Ended ended = crawl.Wait(20);
  EXPECT_EQ(ended.status, 130) << ended.out;
  // PrintLine writes the clear sequence and the text in one piece, so "Process aborted" takes the
  // place of the countdown instead of following it on the same line.
  EXPECT_NE(ended.out.find("\r\033[KProcess aborted\r\n1 image downloaded (10 B): 1 kept, "),
            std::string::npos)
      << ended.out;
  EXPECT_EQ(ListTree(folder.path()), std::vector<std::string>{"1.jpg"});
  EXPECT_EQ(server.RequestCount(ThreadPageAddress("nat", "96")), 1);
}

TEST_F(CrawlProgram, SeveralTargetsOrAListFileAreOneRunThatGoesOnPastAMissingThread) {
  // Five named: 1002 is missing, 31 is on another board, and 1001 comes twice (once by its
  // address); 1003 holds a copy of 1001's image and links 1001's other one.
  const std::string one = Jpeg("one"), shared = Jpeg("shared"), art = Jpeg("art");
  ServeThread("nat", "1001", {{"1.jpg", one}, {"9.jpg", shared}});
  ServeThread("art", "31", {{"31.jpg", art}});
  ServeThread("nat", "1003", {{"3.jpg", one}, {"9.jpg", shared}});
  const std::string address = "http://" + kHost + "/chan/nat/res/1001.html#p2";
  const std::vector<std::string> targets = {"nat/1001", "nat/1002", "art/31", "nat/1003", address};
  const std::string list_file = work / "threads.txt";
  // The same five targets as above in the forms a list allows: a line that is all comment, a
  // comment after a target, an empty line, and a line ended by "\r\n". Each of the three cases
  // must therefore give the same log.
  WriteFile(list_file,
            "# threads to keep\nnat/1001\r\nnat/1002  # gone, it seems\n\nart/31\n"
            "nat/1003\n" +
                address + "\n");
  const std::string list = ReadFile(list_file);
  struct Case {
    const char* label;
    std::vector<std::string> args;
    bool from_standard_input;
  };
  const Case cases[] = {
      {"TARGETs", targets, false},
      {"-i FILE", {"-i", list_file}, false},
      {"-i -", {"-i", "-"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedTempDir folder;
    std::vector<std::string> args = {"-j", "1", "-o", folder.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ended ended;
    if (c.from_standard_input) {
      // CrawlProcess gives its child no input to read, so this case goes through a shell that
      // redirects both outputs to files. With exec, the status is the program's own.
      std::string command = std::string("exec ") + BRINDLE_CRAWL;
      for (const std::string& arg : args) command += " '" + arg + "'";
      command += " >'" + work / "out" + "' 2>'" + work / "err" + "'";
      FILE* pipe = popen(command.c_str(), "w");
      ASSERT_NE(pipe, nullptr);
      std::fputs(list.c_str(), pipe);
      // Closing the pipe is what ends the list for the program reading it; pclose then waits for
      // its exit.
      const int status = pclose(pipe);
      ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -2000;
      ended.out = ReadFile(work / "out");
      ended.err = ReadFile(work / "err");
    } else {
      ended = RunCrawl(args, work.path());
    }
    // A thread that could not be fetched is a failure of the run, which went on all the same.
    EXPECT_EQ(ended.status, 1) << ended.err;
    // Five targets less the one named twice leave "of 4", and the missing thread still counts as
    // one of them. Four images are downloaded: 1 and 9 of thread 1001, 31, and 3, which is
    // discarded as a copy of 1. That makes twice `one` in the bytes. The second link to 9.jpg is
    // skipped without a download.
    EXPECT_EQ(Lines(ended.err),
              (std::vector<std::string>{
                  "Downloading 5 threads into folder '" + folder.path() + "'",
                  "Thread '1001' of /nat/ is listed more than once: it is crawled once",
                  "Downloading Thread '1001' from board /nat/ (1 of 4)",
                  "Downloading " + BoardImage("nat", "1.jpg"),
                  "Downloading " + BoardImage("nat", "9.jpg"),
                  "Downloading Thread '1002' from board /nat/ (2 of 4)",
                  "404: Thread '1002' not found",
                  "Downloading Thread '31' from board /art/ (3 of 4)",
                  "Downloading " + BoardImage("art", "31.jpg"),
                  "Downloading Thread '1003' from board /nat/ (4 of 4)",
                  "Downloading " + BoardImage("nat", "3.jpg"),
                  "Duplicate detected at " + folder / "3.jpg" + ". Deleting... (same as " +
                      folder / "1.jpg" + "; discarded)",
                  "Skipping " + BoardImage("nat", "9.jpg"),
                  "Done!",
                  "4 of 4 threads crawled, 4 images downloaded (" +
                      std::to_string(2 * one.size() + shared.size() + art.size()) +
                      " B): 3 kept, 1 copy discarded; 1 skipped, 1 failed.",
              }));
    EXPECT_EQ(Lines(ended.out),
              (std::vector<std::string>{folder / "1.jpg", folder / "9.jpg", folder / "31.jpg"}));
    EXPECT_EQ(ListTree(folder.path()), (std::vector<std::string>{"1.jpg", "31.jpg", "9.jpg"}));
  }
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "9.jpg")), 3);  // once a run
}

TEST_F(CrawlProgram, AListThatNamesABoardAmongThreadsOrNothingAtAllIsRefusedWithStatusTwo) {
  const std::string empty_list = work / "empty.txt";
  WriteFile(empty_list, "# nothing yet\n\n");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"nat/1", "art"},
       "Cannot crawl 'art' with other targets: a board is crawled alone, as the only TARGET"},
      {{"nat/1", "2"}, "Cannot crawl '2': a thread's number needs its board, as in nat/2"},
      {{"-i", empty_list}, "Cannot crawl: the list of threads names none"},
      {{"-i", work / "missing.txt"},
       "Cannot read the list of threads '" + work / "missing.txt" + "': No such file or directory"},
  };
  for (const auto& [args, line] : cases) {
    const Ended ended = RunCrawl(args, work.path());
    EXPECT_EQ(ended.status, 2) << line;
    EXPECT_EQ(ended.err, line + "\n");
  }
  // The whole list is checked before the crawl starts: even nat/1, a good target that comes first
  // in two of the cases, was not requested.
  EXPECT_EQ(server.RequestLog(), "");
}

TEST_F(CrawlProgram, PerThreadPutsEachThreadInAFolderOfItsOwnAndSubfoldersWidenTheDuplicates) {
  // The same image in two threads, under two addresses.
  const std::string same = Jpeg("the same in both"), own = Jpeg("only in 2002");
  // The shared image has different names, and so different addresses, in the two threads. It can't
  // be skipped as an address already fetched: it must be downloaded and then recognised by its
  // bytes.
  ServeThread("nat", "2001", {{"1.jpg", same}});
  ServeThread("nat", "2002", {{"5.jpg", same}, {"6.jpg", own}});
  struct Case {
    const char* label;
    std::vector<std::string> options;
    std::vector<std::string> tree;
    std::string summary;
  };
  // Three images are downloaded in both cases. Without -r a thread's images are compared within
  // its own folder, so both copies stay; with -r, 5.jpg is found to equal 2001/1.jpg and is
  // discarded.
  const Case cases[] = {
      {"each folder on its own",
       {},
       {"nat/2001/1.jpg", "nat/2002/5.jpg", "nat/2002/6.jpg"},
       "2 of 2 threads crawled, 3 images downloaded"},
      {"-r: the whole folder",
       {"-r"},
       {"nat/2001/1.jpg", "nat/2002/6.jpg"},
       "2 of 2 threads crawled, 3 images downloaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedTempDir folder;
    std::vector<std::string> args = {"--per-thread", "-o", folder.path(), "nat/2001", "nat/2002"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Ended ended = RunCrawl(args, work.path());
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ListTree(folder.path()), c.tree);
    const std::vector<std::string> lines = Lines(ended.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Downloading 2 threads into folder '" + folder.path() +
                                 "', each into a folder of its own");
    EXPECT_EQ(lines.back().rfind(c.summary, 0), 0u) << lines.back();
    // Standard output names each kept image where it went.
    std::vector<std::string> kept;
    for (const std::string& name : c.tree) kept.push_back(folder / name);
    std::vector<std::string> out = Lines(ended.out);
    // Several transfers run at once, so the order of the paths is not fixed. The trees above are
    // written in sorted order, which lets `kept` be compared as it is.
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, kept);
  }
  // One thread alone says the folder it goes into.
  ScopedTempDir folder;
  const Ended one = RunCrawl({"--per-thread", "-o", folder.path(), "nat/2001"}, work.path());
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(Lines(one.err).front(),
            "Downloading Thread '2001' from board /nat/ into folder '" + folder / "nat/2001" + "'");
  EXPECT_EQ(ListTree(folder.path()), std::vector<std::string>{"nat/2001/1.jpg"});
}

TEST_F(CrawlProgram, FiltersLeaveOutTypesNeverAskedForAndSizesWithOrWithoutALength) {
  const std::string tiny = TinyJpeg(), small = JpegOfSize(500, 's'), fits = JpegOfSize(30000, 'f'),
                    large = JpegOfSize(60000, 'l');
  ServeThread("nat", "70",
              {{"1.jpg", tiny},
               {"2.jpg", small},
               {"3.jpg", fits},
               {"4.jpg", large},
               {"5.jpg", JpegOfSize(60000, 'm')},
               {"6.png", PngWithEndInsideItsData()},
               {"7.webm", Webm()},
               {"8.mp4", Mp4MoovFirst()}});
  // 2, 3 and 5 come without a length; 4 would trickle in for a minute.
  server.SetRoutes({{BoardImage("nat", "2.jpg"), Route().NoLength()},
                    {BoardImage("nat", "3.jpg"), Route().NoLength()},
                    {BoardImage("nat", "4.jpg"), Route().Chunk(1000).Delay(1)},
                    {BoardImage("nat", "5.jpg"), Route().NoLength()}});
  ScopedTempDir folder;
  const Ended ended =
      RunCrawl({"-j", "1", "--types", "jpg,webm", "--min-size", "1K", "--max-size=40K", "nat/70"},
               folder.path());
  EXPECT_EQ(ended.status, 0) << ended.err;
  const auto image = [](const std::string& name) { return BoardImage("nat", name); };
  // Seven are left out: 1, 2 and 7 as too small, 4 and 5 as too large, 6 and 8 for their type. The
  // last two have no line here and are never requested. They have a count of their own, apart from
  // "skipped". The 30000 bytes of 3.jpg appear as 30.0 KB, so a KB is 1000 bytes here.
  EXPECT_EQ(Lines(ended.err),
            (std::vector<std::string>{
                "Downloading Thread '70' from board /nat/ into folder '" + folder.path() + "'",
                "Filters: JPEG, WebM; 1 KB to 40 KB",
                "Downloading " + image("1.jpg"),
                "Skipping " + image("1.jpg") + " : smaller than 1 KB",
                "Downloading " + image("2.jpg"),
                "Skipping " + image("2.jpg") + " : smaller than 1 KB",
                "Downloading " + image("3.jpg"),
                "Downloading " + image("4.jpg"),
                "Skipping " + image("4.jpg") + " : larger than 40 KB",
                "Downloading " + image("5.jpg"),
                "Skipping " + image("5.jpg") + " : larger than 40 KB",
                "Downloading " + image("7.webm"),
                "Skipping " + image("7.webm") + " : smaller than 1 KB",
                "Done!",
                "1 image downloaded (30.0 KB): 1 kept, 0 copies discarded; 0 skipped, 0 failed, 7 "
                "left out by the filters.",
            }));
  EXPECT_EQ(ended.out, folder / "3.jpg" + "\n");
  EXPECT_EQ(ListTree(folder.path()), std::vector<std::string>{"3.jpg"});
  EXPECT_TRUE(ReadFile(folder / "3.jpg") == fits);
  for (const char* never : {"6.png", "8.mp4"})
    EXPECT_EQ(server.RequestCount(image(never)), 0) << never;
}

TEST_F(CrawlProgram, WebmAndMp4LinksAreDownloadedAndACutOneIsNotKeptAsWhole) {
  const std::string webm = Webm(), open_webm = Webm(true), mp4 = Mp4MoovLast(),
                    fragmented = FragmentedMp4();
  ServeThread(
      "nat", "71",
      {{"1.webm", webm}, {"2.mp4", mp4}, {"3.mp4", fragmented}, {"5.mp4", Mp4DataToTheEnd()}});
  server.Put(BoardImage("files", "4.webm"), open_webm);
  // Without a length: 3 cut at first right after the moof and mdat of its second fragment, then
  // whole; 5 whose last box runs to the end of the file, wherever that is.
  server.SetRoutes(
      {{BoardImage("nat", "1.webm"), Route().NoLength()},
       {BoardImage("nat", "3.mp4"),
        Route().NoLength().CutAfter(static_cast<int>(fragmented.rfind("mfra") - 4)).Times(1)},
       {BoardImage("nat", "5.mp4"), Route().NoLength()}});
  // Replaces the page ServeThread made, because 4.webm is on another board than the thread and
  // ServeThread links images of the thread's own board alone.
  server.Put(ThreadPageAddress("nat", "71"),
             ImageLink(BoardImage("nat", "1.webm")) + ImageLink(BoardImage("nat", "2.mp4")) +
                 ImageLink(BoardImage("nat", "3.mp4")) + ImageLink(BoardImage("files", "4.webm")) +
                 ImageLink(BoardImage("nat", "5.mp4")));
  ScopedTempDir folder;
  const Ended ended = RunCrawl({"-j", "1", "nat/71"}, folder.path());
  EXPECT_EQ(ended.status, 1) << ended.err;
  const auto image = [](const std::string& name) { return BoardImage("nat", name); };
  EXPECT_EQ(Lines(ended.err),
            (std::vector<std::string>{
                "Downloading Thread '71' from board /nat/ into folder '" + folder.path() + "'",
                "Downloading " + image("1.webm"),
                "Downloading " + image("2.mp4"),
                "Downloading " + image("3.mp4"),
                "Retrying " + image("3.mp4") + " in 1 s: video cut short",
                "Downloading " + BoardImage("files", "4.webm"),
                "Downloading " + image("5.mp4"),
                "Failed " + image("5.mp4") +
                    " : video sent without a length, and its format does not tell where it ends",
                "Done!",
                "4 images downloaded (" +
                    FormatBytes(static_cast<int64_t>(webm.size() + mp4.size() + fragmented.size() +
                                                     open_webm.size())) +
                    "): 4 kept, 0 copies discarded; 0 skipped, 1 failed.",
            }));
  EXPECT_EQ(ended.out, folder / "1.webm" + "\n" + folder / "2.mp4" + "\n" + folder / "3.mp4" +
                           "\n" + folder / "4.webm" + "\n");
  EXPECT_EQ(ListTree(folder.path()),
            (std::vector<std::string>{"1.webm", "2.mp4", "3.mp4", "4.webm"}));
  EXPECT_TRUE(ReadFile(folder / "1.webm") == webm);
  EXPECT_TRUE(ReadFile(folder / "3.mp4") == fragmented);
  EXPECT_TRUE(ReadFile(folder / "4.webm") == open_webm);
  // The cut file was asked for a second time and then came whole, and its bytes are in the total
  // once. 5.mp4 was not tried again: another answer without a length would leave its end just as
  // unknown.
  EXPECT_EQ(server.RequestCount(image("3.mp4")), 2);
  EXPECT_EQ(server.RequestCount(image("5.mp4")), 1);
  EXPECT_TRUE(TemporaryFiles(folder.path()).empty());
}

// ldd lists the shared libraries the program needs, including those its libraries need in turn.
// Finding libcurl shows that the list was really produced; otherwise an empty text would pass the
// checks for the absent ones. No server is needed, hence no fixture.
TEST(CrawlProgramBinary, LinksNoWindowLibrary) {
  FILE* pipe = popen((std::string("ldd ") + BRINDLE_CRAWL).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string libraries;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) libraries.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << libraries;
  EXPECT_NE(libraries.find("libcurl"), std::string::npos) << libraries;
  for (const char* window : {"libwx_", "libgtk", "libgdk", "libX11", "libxcb", "libwayland"})
    EXPECT_EQ(libraries.find(window), std::string::npos) << window << " in\n" << libraries;
}
