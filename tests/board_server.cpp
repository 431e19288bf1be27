/*
 * Talks to the test board server through files under root_: bodies are stored by host and path,
 * the routes are written as JSON, and the request log and the in-flight maximum are read back. A
 * Route gathers JSON members as its methods are chained, and SetRoutes joins the routes under
 * their addresses into one object.
 */
#include "tests/board_server.h"

#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

#include "tests/testing.h"

namespace testing_support {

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
      // The escape is six characters long and fits with its terminating zero.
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

// One call adds two members, the byte count and the length of the stall.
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

// The value goes in as it is, so callers must pass finished JSON: text through JsonString, numbers
// as digits. Status(404) followed by Chunk(10) leaves "status": 404, "chunk": 10 in members_.
Route& Route::Add(const char* name, const std::string& value) {
  members_ += (members_.empty() ? "\"" : ", \"") + std::string(name) + "\": " + value;
  return *this;
}

void TestBoardServer::SetRoutes(const Routes& routes) const {
  std::string json;
  for (const auto& [address, route] : routes)
    json += (json.empty() ? "" : ", ") + JsonString(address) + ": " + route.Json();
  // The argument is a std::string, so this calls the overload that writes the file; an empty map
  // gives {}.
  SetRoutes("{" + json + "}");
}

void TestBoardServer::SetRoutes(const std::string& json) const {
  WriteFile(root_ + "/_routes.json", json);
}

std::string TestBoardServer::RequestLog() const {
  return ReadFile(root_ + "/_requests.log");
}

// The tab ends the address, so a search for "host/a" does not count "host/ab".
int TestBoardServer::RequestCount(const std::string& host_path) const {
  const std::string log = RequestLog(), line = host_path + "\t";
  int count = 0;
  // A match counts only at the start of a line: "boards.example/x" is also found inside
  // "i.boards.example/x", but there a dot comes before it and not a line feed.
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
    count += at == 0 || log[at - 1] == '\n';
  return count;
}

int TestBoardServer::MaxInFlight() const {
  // atoi gives 0 when the file's text does not start with a number.
  return std::atoi(ReadFile(root_ + "/_max_in_flight").c_str());
}

}  // namespace testing_support
