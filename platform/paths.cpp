#include "platform/paths.h"

#include <string_view>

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

std::string LinuxSystemFolderHolding(const std::string& resolved) {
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

namespace {

// A Windows path with "/" only, one between names, none at the end but after a drive ("C:/"),
// the leading pair of a share kept: "//server/share/a".
std::string TrimmedWindowsPath(const std::string& path) {
  const std::string slashes = ForwardSlashes(path);
  const bool share = slashes.compare(0, 2, "//") == 0;
  std::string out = share ? "//" : "";
  for (size_t i = share ? 2 : 0; i < slashes.size(); ++i)
    if (slashes[i] != '/' || out.empty() || out.back() != '/') out += slashes[i];
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  if (out.size() == 2 && out[1] == ':') out += '/';
  return out;
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string WindowsSystemFolderHolding(const std::string& resolved,
                                       const std::vector<std::string>& system_folders) {
  const std::string path = TrimmedWindowsPath(resolved);
  const bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '/';
  const bool share = path.compare(0, 2, "//") == 0;
  if (!drive && !share) return "";
  // A drive's root, or a share's: everything on the volume is below it.
  if (path.size() == 3 && drive) return path;
  if (share) {
    const size_t server_end = path.find('/', 2);
    if (server_end == std::string::npos || path.find('/', server_end + 1) == std::string::npos)
      return path + "/";
  }
  for (const std::string& folder : system_folders) {
    const std::string system = TrimmedWindowsPath(folder);
    if (system.size() <= 3) continue;  // a root named as a system folder is a root, said above
    const bool below = path.size() > system.size() && path[system.size()] == '/';
    if ((path.size() == system.size() || below) &&
        SameIgnoringAsciiCase(path.substr(0, system.size()), system))
      return system;
  }
  return "";
}

namespace {

// How a refusal names a root: the root of the file system, a drive or a share.
std::string RootDescription(const std::string& root) {
  if (root == "/") return "the root of the file system";
  if (root.size() == 3 && root[1] == ':') return "the root of the drive " + root;
  return "the root of the share " + root;
}

}  // namespace

std::string SystemFolderRefusal(const std::string& typed, const std::string& resolved) {
  const std::string found = NormalisePath(resolved.empty() ? typed : resolved);
  const std::string system = SystemFolderHolding(found);
  if (system.empty()) return "";
  // The folder found is the system folder itself when the system folder of its parent is not
  // the same (or there is none): "/usr" is, "/usr/share" lies in it.
  const bool windows_shaped =
      found.find(':') != std::string::npos || found.compare(0, 2, "//") == 0;
  const std::string trimmed = windows_shaped ? TrimmedWindowsPath(found) : SingleSlashes(found);
  const bool is_it = windows_shaped ? SameIgnoringAsciiCase(trimmed, system) || IsRootPath(system)
                                    : trimmed == system;
  const std::string where = IsRootPath(system) ? "it is " + RootDescription(system)
                            : is_it            ? "it is the system folder " + system
                                               : "it lies in the system folder " + system;
  return "Cannot use the folder '" + typed + "': " + where +
         ", whose files are the system's own; choose a folder of your own";
}

}  // namespace fs

namespace fs {

std::optional<std::string> PortableNameRefusal(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name == "." || name == "..") return "the name " + name + " stands for a folder";
  if (name.find('/') != std::string::npos) return "the name holds a slash";
  if (name.find('\0') != std::string::npos) return "the name holds a NUL byte";
  return std::nullopt;
}

namespace {

// The UTF-16 length of strict UTF-8 (no surrogate halves, no overlong forms); -1 for anything
// else. A name Windows is to hold must convert exactly, and each character counts once or twice.
int Utf16Length(const std::string& utf8) {
  int units = 0;
  for (size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    size_t length = 1;
    unsigned code = lead, lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, lowest = 0x10000;
    } else if (lead >= 0x80) {
      return -1;
    }
    if (utf8.size() - at < length) return -1;
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(utf8[at + i]);
      if ((next & 0xC0) != 0x80) return -1;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
    units += code >= 0x10000 ? 2 : 1;
    at += length;
  }
  return units;
}

// The device name `name` opens instead of a file, if any: Windows reads the part before the first
// dot, trailing spaces dropped, as a device whatever the extension or case.
std::string DeviceNameIn(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::string upper = stem;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices)
    if (upper == device) return stem;
  if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0))
    return "";
  const std::string number = upper.substr(3);
  // A digit, or a superscript one, two or three (U+00B9, U+00B2, U+00B3 in UTF-8).
  if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return stem;
  if (number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3") return stem;
  return "";
}

}  // namespace

std::optional<std::string> WindowsNameRefusal(const std::string& name) {
  if (auto portable = PortableNameRefusal(name)) return portable;
  static const char kHex[] = "0123456789ABCDEF";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20)
      return std::string("Windows does not allow the control character <") + kHex[byte >> 4] +
             kHex[byte & 0x0F] + "> in a name";
    if (std::string_view("<>:\"\\|?*").find(c) != std::string_view::npos)
      return std::string("Windows does not allow '") + c + "' in a name";
  }
  const int units = Utf16Length(name);
  if (units < 0) return "the name is not UTF-8";
  if (units > 255) return "the name is longer than Windows allows (255 UTF-16 units)";
  if (name.back() == '.' || name.back() == ' ')
    return std::string("Windows does not allow a name to end in a ") +
           (name.back() == '.' ? "dot" : "space");
  const std::string device = DeviceNameIn(name);
  if (!device.empty()) return "Windows reserves the name " + device + " for a device";
  return std::nullopt;
}

}  // namespace fs
