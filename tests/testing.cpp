#include "tests/testing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/download_temporary.h"
#include "platform/fs_testing.h"
#include "report/hooks.h"

namespace testing_support {

namespace stdfs = std::filesystem;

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

ScopedDataHome::ScopedDataHome() {
  const char* previous = std::getenv("XDG_DATA_HOME");
  had_previous_ = previous != nullptr;
  if (previous) previous_ = previous;
  setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
}

ScopedDataHome::~ScopedDataHome() {
  if (had_previous_) {
    setenv("XDG_DATA_HOME", previous_.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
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

namespace {
HookRecorder* current_recorder = nullptr;
}

HookRecorder::HookRecorder() {
  current_recorder = this;
  OnLogMessage = [](const std::string& message) {
    current_recorder->lines.push_back(message);
    if (current_recorder->on_line) current_recorder->on_line(message);
  };
  OnFinished = [] { ++current_recorder->finished; };
}

HookRecorder::~HookRecorder() {
  OnLogMessage = nullptr;
  OnFinished = nullptr;
  current_recorder = nullptr;
}

}  // namespace testing_support
