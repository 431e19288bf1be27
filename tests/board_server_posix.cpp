// The test board server as a child process of the test, through posix_spawn.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/board_server.h"

// Handed to posix_spawn below, so the server inherits the environment as it stood before
// http_proxy is set.
extern char** environ;

namespace testing_support {

TestBoardServer::TestBoardServer(const std::string& root) : root_(root) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  // Without this the child would hold a write end of its own standard input and never see it end
  // when the test closes channel_.
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  const char* argv[] = {BRINDLE_PYTHON, BRINDLE_BOARD_SERVER, root.c_str(), nullptr};
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, BRINDLE_PYTHON, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  process_ = pid;
  close(to_child[0]);
  // With the parent's copy closed, a child that exits early ends the read loop below instead of
  // blocking it forever.
  close(from_child[1]);
  channel_ = to_child[1];
  if (spawned != 0) throw std::runtime_error("cannot start the board server");
  std::string line;
  char c;
  while (read(from_child[0], &c, 1) == 1 && c != '\n') line += c;
  close(from_child[0]);
  // The server's first output line is its port: "8123" gives 8123, an empty line gives 0 and is
  // refused.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) throw std::runtime_error("the board server did not start");
  setenv("http_proxy", ProxyUrl().c_str(), 1);
  // A host listed in either variable would bypass the proxy.
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
}

TestBoardServer::~TestBoardServer() {
  unsetenv("http_proxy");
  close(static_cast<int>(channel_));
  kill(static_cast<pid_t>(process_), SIGTERM);
  // Reaps the child, so no zombie outlives the object.
  waitpid(static_cast<pid_t>(process_), nullptr, 0);
}

}  // namespace testing_support
