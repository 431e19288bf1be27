// The addresses of the board the program was built for, as the tests put them on the test server
// and find them in the log: "host/path", without scheme.
#pragma once

#include <string>

#include "crawler/transfer.h"

namespace testing_support {

/// A full-size image of `board` (or of the shared "files" board).
inline std::string BoardImage(const std::string& board, const std::string& name) {
  return "i." + BoardHost() + "/chan/" + board + "/src/" + name;
}
/// A link to an address as a thread page writes it: single quotes, with the scheme.
inline std::string ImageLink(const std::string& address) {
  return "<a href='http://" + address + "'>x</a>\n";
}
inline std::string ThreadPageAddress(const std::string& board, const std::string& id) {
  return BoardHost() + "/chan/" + board + "/res/" + id + ".html";
}
inline std::string CatalogAddress(const std::string& board) {
  return BoardHost() + "/chan/" + board + "/catalog.html";
}

}  // namespace testing_support
