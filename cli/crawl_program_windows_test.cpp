// brindle-crawl.exe started as its own process on Windows (under Wine in scripts/test-windows.sh),
// against the test board server: its arguments read in UTF-16, the paths it prints, and the
// console's Ctrl-C and Ctrl-Break, which stop it as SIGINT and SIGTERM do on Linux.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/wide_text.h"
#include "tests/board_addresses.h"
#include "tests/board_server.h"
#include "tests/testing.h"

using namespace testing_support;

namespace {

// A command line whose arguments CommandLineToArgvW reads back as they were.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

struct Ended {
  int status = -1000;  // -1000 when it did not end in time
  std::string out, err;
};

// brindle-crawl.exe on the test's console, its output in two files.
class CrawlProcess {
 public:
  CrawlProcess(const std::vector<std::string>& args, const std::string& folder)
      : out_path_(logs_ / "stdout"), err_path_(logs_ / "stderr") {
    std::wstring line = Quoted(*wide::WideFromUtf8(BRINDLE_CRAWL));
    for (const std::string& arg : args) line += L" " + Quoted(*wide::WideFromUtf8(arg));
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const auto output = [&](const std::string& path) {
      return CreateFileW(wide::LongPathForm(path)->c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output(out_path_);
    startup.hStdError = output(err_path_);
    std::wstring folder_wide = *wide::WideFromUtf8(folder);
    started_ =
        // In the test's own process group, on its console: Wine sends a console's events to
        // every process on it (group 0), and to no group of its own.
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder_wide.c_str(), &startup, &process_) != 0;
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
  }
  ~CrawlProcess() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
      TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  bool Started() const { return started_; }
  /// Sends the console event to every process on the console, the program included (the test
  /// lets it pass); false when it could not be sent.
  bool Send(DWORD event) const { return GenerateConsoleCtrlEvent(event, 0); }
  std::string ErrSoFar() const { return ReadFile(err_path_); }

  Ended Wait(double seconds) {
    Ended ended;
    if (started_ && WaitForSingleObject(process_.hProcess, static_cast<DWORD>(seconds * 1000)) ==
                        WAIT_OBJECT_0) {
      DWORD status = 0;
      GetExitCodeProcess(process_.hProcess, &status);
      ended.status = static_cast<int>(status);
    }
    ended.out = ReadFile(out_path_);
    ended.err = ReadFile(err_path_);
    return ended;
  }

 private:
  ScopedTempDir logs_;
  std::string out_path_, err_path_;
  PROCESS_INFORMATION process_ = {};
  bool started_ = false;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    // Standard output and error are text streams: each line ends with CR LF on Windows.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

class CrawlProgramOnWindows : public ::testing::Test {
 protected:
  void ServeThread(const std::string& board, const std::string& id,
                   const std::vector<std::pair<std::string, std::string>>& images) {
    std::string page = "<html>";
    for (const auto& [name, body] : images) {
      server.Put(BoardImage(board, name), body);
      page += ImageLink(BoardImage(board, name));
    }
    server.Put(ThreadPageAddress(board, id), page + "</html>");
  }

  ScopedTempDir site, work;
  TestBoardServer server{site.path()};
};

}  // namespace

TEST_F(CrawlProgramOnWindows, AFolderNamedInAnyScriptTakesTheThreadAndStandardOutputNamesIt) {
  const std::string one = Jpeg("one"), two = Jpeg("two");
  ServeThread("nat", "55", {{"1.jpg", one}, {"2.jpg", two}});
  // Beyond any ANSI code page, and written with backslashes as a Windows user types it.
  const std::string folder =
      work /
      "\xd0\x9a\xd0\xb0\xd1\x80\xd1\x82\xd0\xb8\xd0\xbd\xd0\xba\xd0\xb8 \xe5\x86\x99\xe7\x9c\x9f";
  std::string typed = folder;
  for (char& c : typed)
    if (c == '/') c = '\\';
  ASSERT_TRUE(fs::MakeFolders(folder, 0700));
  CrawlProcess crawl({"--into", typed, "-j", "1", "nat/55"}, work.path());
  ASSERT_TRUE(crawl.Started());
  const Ended ended = crawl.Wait(60);
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(Lines(ended.out), (std::vector<std::string>{folder + "/1.jpg", folder + "/2.jpg"}));
  EXPECT_EQ(ReadFile(folder + "/1.jpg"), one);
  EXPECT_EQ(ReadFile(folder + "/2.jpg"), two);
  const std::vector<std::string> lines = Lines(ended.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Downloading Thread '55' from board /nat/ into folder '" + folder + "'");
}

TEST_F(CrawlProgramOnWindows,
       CtrlCAndCtrlBreakStopTheTransfersRemoveEveryTemporaryAndSetTheStatus) {
  // The first image arrives at once; the three after it trickle in for about twenty seconds.
  std::vector<std::pair<std::string, std::string>> images = {{"1.jpg", Jpeg("finished before")}};
  Routes routes;
  for (int i = 2; i <= 4; ++i) {
    const std::string name = std::to_string(i) + ".jpg";
    images.push_back({name, Jpeg(std::string(400 * 1024, static_cast<char>('a' + i)))});
    routes[BoardImage("nat", name)] = Route().Chunk(1024).Delay(0.05);
  }
  ServeThread("nat", "80", images);
  server.SetRoutes(routes);
  // The events reach every process of the console: this one lets them pass.
  SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE);
  const std::pair<DWORD, int> endings[] = {{CTRL_C_EVENT, 130}, {CTRL_BREAK_EVENT, 143}};
  for (const auto& [event, status] : endings) {
    ScopedTempDir folder;
    CrawlProcess crawl({"nat/80"}, folder.path());
    ASSERT_TRUE(crawl.Started());
    ASSERT_TRUE(WaitFor(
        [&] { return Exists(folder / "1.jpg") && TemporaryFiles(folder.path()).size() == 3; }, 20))
        << status << "\n"
        << crawl.ErrSoFar();
    if (!crawl.Send(event)) {
      // Without a console there is nothing to send through, and Wine sends no Ctrl-Break at all
      // (tests/README.md).
      GTEST_SKIP() << "no console event " << event << " can be sent here (error " << GetLastError()
                   << ")";
    }
    const Ended ended = crawl.Wait(20);
    EXPECT_EQ(ended.status, status) << ended.err;
    EXPECT_EQ(ListTree(folder.path()), std::vector<std::string>{"1.jpg"}) << status;
    const std::vector<std::string> lines = Lines(ended.err);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Process aborted");
    EXPECT_EQ(lines.back(),
              "1 image downloaded (18 B): 1 kept, 0 copies discarded; 0 skipped, 0 failed.");
  }
}
