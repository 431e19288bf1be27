// Starts the test image-board server on a free loopback port and routes libcurl through it. On
// Linux the test starts the server itself (board_server_posix.cpp); under Wine it asks the broker
// that scripts/test-windows.sh runs on the Linux side to start one (board_server_windows.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

/// How the server answers one address instead of sending its file at once, built a behaviour at
/// a time: Route().Chunk(1024).Delay(0.05). An empty route changes nothing.
class Route {
 public:
  /// This status instead of 200, with the file as body.
  Route& Status(int status);
  /// A 302 to this Location instead of the file.
  Route& Redirect(const std::string& location);
  /// The file in writes of this many bytes (4096 once any pacing is set).
  Route& Chunk(int bytes);
  /// A rest of this many seconds after each write.
  Route& Delay(double seconds);
  /// Silence for `seconds` once `bytes` are sent, and no more of the file after it.
  Route& StallAfter(int bytes, int seconds);
  /// This Content-Length announced, whatever the body is.
  Route& Length(int64_t bytes);
  /// Bytes without a length until the client goes away, instead of the file.
  Route& Endless();
  /// The reply held back this many seconds; the server counts the requests held back at once.
  Route& Wait(double seconds);
  /// The route's other behaviours answer only the first `requests` requests; later ones get the
  /// plain file.
  Route& Times(int requests);
  /// A Retry-After header with this value beside the Status.
  Route& RetryAfter(const std::string& value);
  /// The connection closed after `bytes` of the file, sent with their full length announced.
  Route& CutAfter(int bytes);
  /// No length announced: the close of the connection ends the body (after CutAfter's bytes,
  /// or the whole file, paced by Chunk and Delay when they are set).
  Route& NoLength();
  /// This status line, as written, instead of the Redirect's own.
  Route& StatusLine(const std::string& line);
  /// The file sent in this transfer coding (deflate, gzip and chunked are applied).
  Route& TransferEncoding(const std::string& coding);
  /// Validators sent with the file; a request that sends one back unchanged is answered 304.
  Route& ETag(const std::string& value);
  Route& LastModified(const std::string& value);
  /// This file of the site (a "host/path" the test put there) served instead of the path's own.
  Route& File(const std::string& host_path);
  /// A page that changes: the n-th request answered by the n-th step, the last step answering
  /// every later one.
  Route& Steps(const std::vector<Route>& steps);
  /// The route as the JSON object the server reads.
  std::string Json() const { return "{" + members_ + "}"; }

 private:
  Route& Add(const char* name, const std::string& value);
  std::string members_;
};

/// Routes keyed by "host/path".
using Routes = std::map<std::string, Route>;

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
  /// Replaces the special behaviours with these.
  void SetRoutes(const Routes& routes) const;
  /// The same, written as the JSON object the server reads (keyed by "host/path").
  void SetRoutes(const std::string& json) const;
  /// The lines "host/path<TAB>User-Agent", one per request so far.
  std::string RequestLog() const;
  /// How many requests for `host_path` were made so far.
  int RequestCount(const std::string& host_path) const;
  /// The most requests held back by a Wait at the same moment so far.
  int MaxInFlight() const;

 private:
  std::string root_;
  int64_t process_ = -1;  // the server's process id (Linux)
  int64_t channel_ = -1;  // what stops the server when closed: its standard input, or a socket
  int port_ = 0;
};

}  // namespace testing_support
