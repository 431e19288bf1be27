#include "tests/testing.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/download_temporary.h"
#include "platform/fs_testing.h"
#include "report/hooks.h"

namespace testing_support {

namespace stdfs = std::filesystem;

namespace {

// The home folder of the test program (see TrashFolder), made before main: GLib reads the home
// folder once and keeps it.
class PrivateHome {
 public:
  PrivateHome() {
    std::string pattern = (stdfs::temp_directory_path() / "brindle-home-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    path_ = pattern;
    setenv("HOME", path_.c_str(), 1);
    // The trash then follows HOME, here and in the programs a test starts with a HOME of its own.
    unsetenv("XDG_DATA_HOME");
    // No window of a test program, nor of a program a test starts, reaches for an accessibility
    // bus: one started on its behalf would live in this home and outlast it, announced on the
    // display's root window to every later program as a socket that is gone. The tests read what
    // a screen reader is told from the toolkit's accessibility objects, which need no bus; the
    // check through the bus starts one of its own.
    setenv("NO_AT_BRIDGE", "1", 1);
  }
  ~PrivateHome() { Remove(); }
  void Remove() {
    std::error_code ignored;
    if (!path_.empty()) stdfs::remove_all(path_, ignored);
    path_.clear();
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

PrivateHome private_home;

}  // namespace

std::string TrashFolder() {
  return private_home.path() + "/.local/share/Trash";
}

void RemovePrivateHome() {
  private_home.Remove();
}

namespace {

// The path a trash record names, its %XX escapes undone (a blank is written "%20").
std::string RecordedPath(const std::string& record) {
  const size_t at = record.find("\nPath=");
  if (at == std::string::npos) return "";
  const size_t start = at + 6;
  const std::string escaped = record.substr(start, record.find('\n', start) - start);
  std::string path;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '%' && i + 2 < escaped.size()) {
      path += static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += escaped[i];
    }
  }
  return path;
}

}  // namespace

std::string TrashedCopyOf(const std::string& path) {
  std::string found;
  stdfs::file_time_type newest;
  std::error_code ignored;
  for (const auto& info : stdfs::directory_iterator(TrashFolder() + "/info", ignored)) {
    if (RecordedPath(ReadFile(info.path())) != path) continue;
    const auto written = stdfs::last_write_time(info.path(), ignored);
    if (!found.empty() && written < newest) continue;
    newest = written;
    found = TrashFolder() + "/files/" + info.path().stem().string();
  }
  return found;
}

std::string WhyNoOpenFileLimit() {
  return std::string();
}

ScopedOpenFileLimit::ScopedOpenFileLimit(int64_t limit) {
  struct rlimit now;
  getrlimit(RLIMIT_NOFILE, &now);
  saved_ = static_cast<int64_t>(now.rlim_cur);
  now.rlim_cur = static_cast<rlim_t>(limit);
  if (setrlimit(RLIMIT_NOFILE, &now) != 0) throw std::runtime_error("setrlimit failed");
}

ScopedOpenFileLimit::~ScopedOpenFileLimit() {
  struct rlimit now;
  getrlimit(RLIMIT_NOFILE, &now);
  now.rlim_cur = static_cast<rlim_t>(saved_);
  setrlimit(RLIMIT_NOFILE, &now);
}

int64_t ScopedOpenFileLimit::NoneFree(int spare) {
  // The lowest free descriptor is the next one an open takes; a limit of it refuses that open.
  const int lowest = dup(0);
  if (lowest < 0) throw std::runtime_error("dup failed");
  close(lowest);
  return lowest + spare;
}

ScopedTmpfs::ScopedTmpfs(Kind kind) {
  const char* const target = dir_.path().c_str();
  int done = -1;
  switch (kind) {
    case Kind::kTmpfs:
      done = mount("brindle-test", target, "tmpfs", 0, "size=4m");
      break;
    case Kind::kRamfs:
      done = mount("brindle-test", target, "ramfs", 0, nullptr);
      break;
    case Kind::kBindOfHomeDisk:
      done = mount(source_.path().c_str(), target, nullptr, MS_BIND, nullptr);
      break;
  }
  if (done == 0) {
    mounted_ = true;
  } else {
    failure_ = std::string("mounting a volume is not permitted here: ") + std::strerror(errno);
  }
}

ScopedTmpfs::~ScopedTmpfs() {
  if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
}

std::string RunInChild(const std::function<std::string()>& body) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(pipe_ends[0]);
    const std::string result = body();
    for (size_t done = 0; done < result.size();) {
      const ssize_t put = write(pipe_ends[1], result.data() + done, result.size() - done);
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    // Without running the exit handlers, which belong to the parent (its home folder above all).
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, got);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

ScopedTempDir::ScopedTempDir() {
  std::string pattern = (stdfs::temp_directory_path() / "brindle-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable so that everything goes.
  for (auto it = stdfs::recursive_directory_iterator(path_, ignored);
       it != stdfs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      stdfs::permissions(it->path(), stdfs::perms::owner_all, stdfs::perm_options::add, ignored);
  }
  stdfs::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  stdfs::create_directories(stdfs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool SetFileTime(const std::string& path, int64_t seconds) {
  const timespec times[2] = {{1700000000 + seconds, 0}, {1700000000 + seconds, 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::vector<std::string> TemporaryFiles(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : fs::ListDirectory(folder))
    if (fs::IsTemporaryName(name)) found.push_back(folder + "/" + name);
  return found;
}

std::vector<std::string> ListTree(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) names.push_back(stdfs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string WhyNoSymlinks() {
  return "";
}

std::string WhyNoFifos() {
  return "";
}

bool MakeSymlink(const std::string& target, const std::string& link) {
  return symlink(target.c_str(), link.c_str()) == 0;
}

bool MakeFifo(const std::string& path) {
  return mkfifo(path.c_str(), 0600) == 0;
}

bool MakeHardLink(const std::string& existing, const std::string& link_path) {
  return link(existing.c_str(), link_path.c_str()) == 0;
}

bool SetFileSize(const std::string& path, int64_t size) {
  return truncate(path.c_str(), size) == 0;
}

bool RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

void SetEnvironment(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

bool WaitFor(const std::function<bool()>& condition, double seconds,
             const std::function<void()>& between) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    if (between) {
      between();
    } else {
      usleep(20 * 1000);
    }
  }
  return condition();
}

}  // namespace testing_support
