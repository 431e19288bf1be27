// Each library the Windows programs link, exercised once: libcurl fetches a page from a server
// on the loopback, PCRE2 matches (with its JIT), SQLite keeps a table in memory, and GoogleMock
// checks a call. A failure here means the cross-built library, not the program, is wrong.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <winsock2.h>
#include <ws2tcpip.h>

// Has to come before pcre2.h, which uses this width to map the generic pcre2_ names to the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace {

TEST(Curl, ReportsItsVersionAndSchannel) {
  const std::string version = curl_version();
  // Only the start is compared, because curl_version goes on to name the TLS backend and other
  // linked libraries.
  EXPECT_THAT(version, testing::StartsWith("libcurl/7.88.1"));
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // A libcurl without TLS has a null pointer here, so the test must stop before the text is
  // searched.
  ASSERT_NE(info->ssl_version, nullptr);
  EXPECT_THAT(info->ssl_version, testing::HasSubstr("Schannel"));
  EXPECT_NE(info->features & CURL_VERSION_ASYNCHDNS, 0) << "the threaded resolver is missing";
  EXPECT_EQ(info->features & CURL_VERSION_LIBZ, 0) << "zlib was not meant to be linked";
}

// A one-shot HTTP server on 127.0.0.1 and a port the system picks.
class OneAnswerServer {
 public:
  // Binding and listening are done before the constructor returns, so a client can connect at
  // once: until the thread reaches accept, the connection waits in the backlog.
  OneAnswerServer() {
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_, 1), 0);
    // The port was left at 0 for bind, which lets the system choose; getsockname reads the chosen
    // one back, in network byte order.
    int length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because the thread reads listener_.
    thread_ = std::thread([this] { AnswerOnce(); });
  }
  ~OneAnswerServer() {
    // Closing the listener first ends an accept that is still waiting, so the join returns even
    // when no client ever came. WSACleanup has to wait until the thread is done with its sockets.
    closesocket(listener_);
    thread_.join();
    WSACleanup();
  }
  int port() const { return port_; }

 private:
  void AnswerOnce() {
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    char request[4096];
    recv(client, request, sizeof request, 0);
    // Content-Length counts the five bytes of "hello"; a new body needs a new length, and a new
    // expectation in the test below.
    constexpr std::string_view kAnswer =
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
    send(client, kAnswer.data(), static_cast<int>(kAnswer.size()), 0);
    // Ends the sending side only, so the client gets the whole answer and then the end of the
    // stream.
    shutdown(client, SD_SEND);
    closesocket(client);
  }

  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread thread_;
};

// libcurl may call this several times for one body, each time with the next part. Returning fewer
// bytes than it was given would make libcurl end the transfer with a write error.
size_t Append(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

TEST(Curl, FetchesAPageFromTheLoopback) {
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  OneAnswerServer server;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  ASSERT_NE(easy, nullptr);
  std::string body;
  const std::string url = "http://localhost:" + std::to_string(server.port()) + "/thread";
  ASSERT_EQ(curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str()), CURLE_OK);
  // The asterisk turns proxies off for all hosts, so a proxy set in the environment cannot take
  // the request away from the loopback.
  ASSERT_EQ(curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "*"), CURLE_OK);
  ASSERT_EQ(curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, Append), CURLE_OK);
  ASSERT_EQ(curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body), CURLE_OK);
  // Limits the whole transfer to 20 seconds, so a server that does not answer fails the test
  // instead of hanging it. The L matters: curl_easy_setopt is variadic and reads a long here.
  ASSERT_EQ(curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 20L), CURLE_OK);
  ASSERT_EQ(curl_easy_perform(easy.get()), CURLE_OK);
  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "hello");
  curl_global_cleanup();
}

TEST(Pcre2, FindsTheNumberInAnImageName) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R"(/(\d+)\.jpg$)"), PCRE2_ZERO_TERMINATED, 0,
                    &error, &offset, nullptr),
      pcre2_code_free);
  ASSERT_NE(code, nullptr);
  // Returns 0 on success and a negative code when the library was built without JIT support.
  EXPECT_EQ(pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE), 0) << "no JIT";
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
      pcre2_match_data_create_from_pattern(code.get(), nullptr), pcre2_match_data_free);
  const std::string subject = "https://boards.example/src/1700000000123.jpg";
  // The expected 2 is one more than the highest group that matched: the whole match and group 1.
  ASSERT_EQ(pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                        0, match.get(), nullptr),
            2);
  // Offsets come in pairs, the whole match first. Group 1 is range[2] to range[3], here 27 to 40,
  // the thirteen digits between the last slash and ".jpg".
  const PCRE2_SIZE* range = pcre2_get_ovector_pointer(match.get());
  EXPECT_EQ(subject.substr(range[2], range[3] - range[2]), "1700000000123");
  // A subject that does not match gives a negative code, not 0.
  EXPECT_LT(
      pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>("a.png"), 5, 0, 0, match.get(), nullptr),
      0);
}

TEST(Sqlite, KeepsATableInMemory) {
  EXPECT_STREQ(sqlite3_libversion(), "3.40.1");
  EXPECT_EQ(sqlite3_threadsafe(), 1);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  ASSERT_EQ(sqlite3_exec(db.get(),
                         "CREATE TABLE kept (name TEXT PRIMARY KEY, size INTEGER);"
                         "INSERT INTO kept VALUES ('a.jpg', 10), ('b.png', 32);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* raw_statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT count(*), sum(size) FROM kept", -1, &raw_statement,
                               nullptr),
            SQLITE_OK);
  // Declared after db and so destroyed before it: sqlite3_close refuses to close a connection that
  // still has an open statement.
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw_statement,
                                                                       sqlite3_finalize);
  // An aggregate without GROUP BY gives exactly one row, here with the count 2 and the sum 10 + 32
  // = 42.
  ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement.get(), 0), 2);
  EXPECT_EQ(sqlite3_column_int(statement.get(), 1), 42);
}

class Counter {
 public:
  virtual ~Counter() = default;
  virtual int Next(int step) = 0;
};

class MockCounter : public Counter {
 public:
  MOCK_METHOD(int, Next, (int step), (override));
};

TEST(GoogleMock, ChecksTheCallsItWasToldOf) {
  MockCounter counter;
  // Must be set before the call it describes. WillOnce also sets the expected number of calls to
  // one, which is verified when counter is destroyed.
  EXPECT_CALL(counter, Next(3)).WillOnce(testing::Return(7));
  EXPECT_EQ(counter.Next(3), 7);
}

}  // namespace
