#include "tests/board_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "tests/testing.h"

extern char** environ;

namespace testing_support {

TestBoardServer::TestBoardServer(const std::string& root) : root_(root) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  const char* argv[] = {BRINDLE_PYTHON, BRINDLE_BOARD_SERVER, root.c_str(), nullptr};
  const int spawned =
      posix_spawn(&pid_, BRINDLE_PYTHON, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  close(from_child[1]);
  stdin_fd_ = to_child[1];
  if (spawned != 0) throw std::runtime_error("cannot start the board server");
  std::string line;
  char c;
  while (read(from_child[0], &c, 1) == 1 && c != '\n') line += c;
  close(from_child[0]);
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) throw std::runtime_error("the board server did not start");
  setenv("http_proxy", ProxyUrl().c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
}

TestBoardServer::~TestBoardServer() {
  unsetenv("http_proxy");
  close(stdin_fd_);
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

std::string TestBoardServer::ProxyUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void TestBoardServer::Put(const std::string& host_path, const std::string& body) const {
  WriteFile(root_ + "/" + host_path, body);
}

namespace {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string JsonNumber(double value) {
  std::ostringstream number;
  number.imbue(std::locale::classic());  // a decimal point whatever the program's locale
  number << value;
  return number.str();
}

}  // namespace

Route& Route::Status(int status) {
  return Add("status", std::to_string(status));
}

Route& Route::Redirect(const std::string& location) {
  return Add("redirect", JsonString(location));
}

Route& Route::Chunk(int bytes) {
  return Add("chunk", std::to_string(bytes));
}

Route& Route::Delay(double seconds) {
  return Add("delay", JsonNumber(seconds));
}

Route& Route::StallAfter(int bytes, int seconds) {
  Add("stall_after", std::to_string(bytes));
  return Add("stall_seconds", std::to_string(seconds));
}

Route& Route::Length(int64_t bytes) {
  return Add("length", std::to_string(bytes));
}

Route& Route::Endless() {
  return Add("endless", "true");
}

Route& Route::Wait(double seconds) {
  return Add("wait", JsonNumber(seconds));
}

Route& Route::Times(int requests) {
  return Add("times", std::to_string(requests));
}

Route& Route::RetryAfter(const std::string& value) {
  return Add("retry_after", JsonString(value));
}

Route& Route::CutAfter(int bytes) {
  return Add("cut_after", std::to_string(bytes));
}

Route& Route::NoLength() {
  return Add("no_length", "true");
}

Route& Route::StatusLine(const std::string& line) {
  return Add("status_line", JsonString(line));
}

Route& Route::TransferEncoding(const std::string& coding) {
  return Add("transfer_encoding", JsonString(coding));
}

Route& Route::ETag(const std::string& value) {
  return Add("etag", JsonString(value));
}

Route& Route::LastModified(const std::string& value) {
  return Add("last_modified", JsonString(value));
}

Route& Route::File(const std::string& host_path) {
  return Add("file", JsonString(host_path));
}

Route& Route::Steps(const std::vector<Route>& steps) {
  std::string list;
  for (const Route& step : steps) list += (list.empty() ? "" : ", ") + step.Json();
  return Add("steps", "[" + list + "]");
}

Route& Route::Add(const char* name, const std::string& value) {
  members_ += (members_.empty() ? "\"" : ", \"") + std::string(name) + "\": " + value;
  return *this;
}

void TestBoardServer::SetRoutes(const Routes& routes) const {
  std::string json;
  for (const auto& [address, route] : routes)
    json += (json.empty() ? "" : ", ") + JsonString(address) + ": " + route.Json();
  SetRoutes("{" + json + "}");
}

void TestBoardServer::SetRoutes(const std::string& json) const {
  WriteFile(root_ + "/_routes.json", json);
}

std::string TestBoardServer::RequestLog() const {
  return ReadFile(root_ + "/_requests.log");
}

int TestBoardServer::RequestCount(const std::string& host_path) const {
  const std::string log = RequestLog(), line = host_path + "\t";
  int count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
    count += at == 0 || log[at - 1] == '\n';
  return count;
}

int TestBoardServer::MaxInFlight() const {
  return std::atoi(ReadFile(root_ + "/_max_in_flight").c_str());
}

}  // namespace testing_support
