#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/terminal.h"
#include "platform/wide_text.h"

namespace terminal {

namespace {

HANDLE HandleOf(Stream stream) {
  return GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// Turns on the terminal sequences (the progress line's "clear to the end") where the console
// takes them, as every console of Windows 10 and later does; true when it is a console.
bool EnableSequences(HANDLE handle) {
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return false;
  SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  return true;
}

struct ArgumentsFree {
  void operator()(wchar_t** arguments) const { LocalFree(arguments); }
};

// The console's code page before the program changed it: the console outlives the program.
UINT CodePageFound = 0;

void PutCodePageBack() {
  if (CodePageFound != 0) SetConsoleOutputCP(CodePageFound);
}

}  // namespace

void PrepareStandardStreams() {
  CodePageFound = GetConsoleOutputCP();
  if (CodePageFound != 0 && CodePageFound != CP_UTF8) std::atexit(&PutCodePageBack);
  SetConsoleOutputCP(CP_UTF8);
  EnableSequences(HandleOf(Stream::kOutput));
  EnableSequences(HandleOf(Stream::kError));
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

bool IsTerminal(Stream stream) {
  DWORD mode = 0;
  return GetConsoleMode(HandleOf(stream), &mode) != 0;
}

int TerminalColumns(Stream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(HandleOf(stream), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<wchar_t*, ArgumentsFree> arguments(
      CommandLineToArgvW(GetCommandLineW(), &count));
  // Without them, the arguments as the C runtime gave them are better than none.
  if (!arguments) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> utf8;
  for (int i = 0; i < count; ++i) utf8.push_back(wide::Utf8FromWide(arguments.get()[i]));
  return utf8;
}

}  // namespace terminal
