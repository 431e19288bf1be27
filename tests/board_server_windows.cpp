// The test board server under Wine: a Windows program cannot start the Linux server itself, so it
// asks the broker that scripts/test-windows.sh runs on the Linux side (tests/board_broker.py),
// whose port it finds in BRINDLE_BOARD_BROKER. The connection to the broker holds the server.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/wide_text.h"
#include "tests/board_server.h"

namespace testing_support {

namespace {

// The Linux path of a Windows one, as Wine maps its drives: Z:\tmp\x is /tmp/x.
std::string UnixPathOf(const std::string& path) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unix_name)
    throw std::runtime_error("the test board server needs Wine, whose Linux side runs it");
  const std::optional<std::wstring> wide_path = wide::WideFromUtf8(path);
  if (!wide_path) throw std::runtime_error("the server's folder is no UTF-8: " + path);
  char* name = unix_name(wide_path->c_str());
  if (!name) throw std::runtime_error("Wine knows no Linux path for " + path);
  const std::string unix_path = name;
  HeapFree(GetProcessHeap(), 0, name);
  return unix_path;
}

bool SendAll(SOCKET socket, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const int sent = send(socket, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (sent <= 0) return false;
    done += static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

TestBoardServer::TestBoardServer(const std::string& root) : root_(root) {
  const char* broker = std::getenv("BRINDLE_BOARD_BROKER");
  if (!broker || std::atoi(broker) <= 0)
    throw std::runtime_error("BRINDLE_BOARD_BROKER is not set: scripts/test-windows.sh sets it");
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  const SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (connection == INVALID_SOCKET) throw std::runtime_error("socket failed");
  channel_ = static_cast<int64_t>(connection);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(broker)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("the board server broker does not answer");
  if (!SendAll(connection, UnixPathOf(root) + "\n"))
    throw std::runtime_error("the board server broker went away");
  std::string line;
  char c;
  while (line.size() < 16 && recv(connection, &c, 1, 0) == 1 && c != '\n') line += c;
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) throw std::runtime_error("the board server did not start");
  _putenv_s("http_proxy", ProxyUrl().c_str());
  // An empty value removes the variable.
  _putenv_s("no_proxy", "");
  _putenv_s("NO_PROXY", "");
}

TestBoardServer::~TestBoardServer() {
  _putenv_s("http_proxy", "");
  closesocket(static_cast<SOCKET>(channel_));
  WSACleanup();
}

}  // namespace testing_support
