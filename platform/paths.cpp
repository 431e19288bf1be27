#include "platform/paths.h"

namespace fs {

std::string ForwardSlashes(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string NormalisePath(const std::string& path) {
  std::string out = ForwardSlashes(path);
  if (out.size() >= 2 && out[0] == '/' && out[1] == '/') {
    if (out.find('/', 2) == std::string::npos) out += '/';
    return out;
  }
  const size_t colon = out.find(':');
  if (colon == std::string::npos) return out;
  const bool doubled = colon + 1 < out.size() && out[colon + 1] == ':';
  const bool slash_before = out.find('/') < colon;
  const bool slash_after = colon + 1 < out.size() && out[colon + 1] == '/';
  if (!doubled && !slash_before && !slash_after)
    out = out.substr(0, colon + 1) + "/" + out.substr(colon + 1);
  return out;
}

bool IsRootPath(const std::string& path) {
  if (path == "/") return true;
  const size_t first_slash = path.find('/');
  if (first_slash == std::string::npos || first_slash + 1 != path.size()) {
    // Only a share root has more than one slash: "//server/".
    if (path.size() > 3 && path.compare(0, 2, "//") == 0 && path.back() == '/')
      return path.find('/', 2) == path.size() - 1;
    return false;
  }
  // The only slash is the last character: "C:/" is a drive root.
  return first_slash >= 1 && path[first_slash - 1] == ':';
}

std::string TrimFolderPath(const std::string& folder) {
  std::string out = ForwardSlashes(folder);
  if (!out.empty() && out.back() == '/' && !IsRootPath(out)) out.pop_back();
  return out;
}

std::string FolderOfExecutable(const std::string& executable_path) {
  const std::string path = ForwardSlashes(executable_path);
  const size_t last = path.rfind('/');
  if (last == std::string::npos) return path;
  // A drive root keeps its slash so that "C:/app.exe" gives "C:/" rather than "C:".
  if (last > 0 && path[last - 1] == ':') return path.substr(0, last + 1);
  if (last == 0) return "/";
  return path.substr(0, last);
}

namespace {

// One "/" between names and none at the end, however the path came.
std::string SingleSlashes(const std::string& path) {
  std::string out;
  for (const char c : path)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

std::string SystemFolderHolding(const std::string& resolved) {
  const std::string path = SingleSlashes(resolved);
  if (path.empty() || path[0] != '/') return "";
  if (path == "/") return path;
  const size_t second = path.find('/', 1);
  const std::string top = path.substr(0, second);
  // Every file below these is the system's own: its programs, their libraries and settings, the
  // kernel's views of processes and devices. Two equal files there are no copies for a user to
  // remove, and no download belongs there.
  static const char* const kSystemTrees[] = {"/usr",  "/etc",   "/bin",   "/sbin",
                                             "/lib",  "/lib32", "/lib64", "/libx32",
                                             "/boot", "/proc",  "/sys",   "/dev"};
  for (const char* tree : kSystemTrees)
    if (top == tree) return top;
  // /var and /opt hold the system's data and programs too, but also folders that are a user's
  // own (a web site under /var/www, an application's pictures under /opt): only the folder
  // itself, which would sweep all of them at once, is refused.
  if (second == std::string::npos && (top == "/var" || top == "/opt")) return top;
  return "";
}

std::string SystemFolderRefusal(const std::string& typed, const std::string& resolved) {
  const std::string found = SingleSlashes(NormalisePath(resolved.empty() ? typed : resolved));
  const std::string system = SystemFolderHolding(found);
  if (system.empty()) return "";
  const std::string where = system == "/"     ? "it is the root of the file system"
                            : found == system ? "it is the system folder " + system
                                              : "it lies in the system folder " + system;
  return "Cannot use the folder '" + typed + "': " + where +
         ", whose files are the system's own; choose a folder of your own";
}

}  // namespace fs
