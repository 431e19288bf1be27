/*
 * Asks the descriptor of standard output or standard error, and the TERM variable, afresh on each
 * call; nothing is kept between calls.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal.h"

namespace terminal {

namespace {

int Descriptor(Stream stream) {
  return stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

void PrepareStandardStreams() {
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

bool IsTerminal(Stream stream) {
  const char* term = std::getenv("TERM");
  // An unset TERM does not count against a terminal; only the exact value "dumb" does.
  return isatty(Descriptor(stream)) && !(term && std::strcmp(term, "dumb") == 0);
}

int TerminalColumns(Stream stream) {
  winsize size = {};
  if (ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace terminal
