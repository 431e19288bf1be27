// Starts the test image-board server on a free loopback port and routes libcurl through it.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

class TestBoardServer {
 public:
  /// Serves the files below `root`; sets http_proxy for this process while it lives.
  explicit TestBoardServer(const std::string& root);
  ~TestBoardServer();
  TestBoardServer(const TestBoardServer&) = delete;
  TestBoardServer& operator=(const TestBoardServer&) = delete;

  /// The proxy address to put in a child process's http_proxy.
  std::string ProxyUrl() const;
  /// Puts a file on the server, at "host/path".
  void Put(const std::string& host_path, const std::string& body) const;
  /// Replaces the special behaviours (JSON object keyed by "host/path").
  void SetRoutes(const std::string& json) const;
  /// The lines "host/path<TAB>User-Agent", one per request so far.
  std::string RequestLog() const;

 private:
  std::string root_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

}  // namespace testing_support
