#include "cli/run_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/fs.h"
#include "platform/text.h"
#include "run/folder_field.h"
#include "run/thread_list.h"

namespace {

// The target without blanks or a "/" at its ends, lower-cased as the thread id field reads it.
std::string BoardKeyOf(const std::string& target) {
  std::string key = text::AsciiLower(target);
  key.erase(0, key.find_first_not_of(" \t"));
  key.erase(key.find_last_not_of(" \t") + 1);
  if (!key.empty() && key.front() == '/') key.erase(0, 1);
  if (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

bool IsAName(const std::string& key) {
  return !key.empty() && key.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

TRunChoice ChooseTarget(const std::string& target, const std::vector<std::string>& board_keys,
                        const std::string& host) {
  const std::string key = BoardKeyOf(target);
  const auto board = std::find(board_keys.begin(), board_keys.end(), key);
  if (board != board_keys.end())
    return ChooseRun(static_cast<int>(board - board_keys.begin()), "", board_keys, host);
  TRunChoice choice;
  if (IsAName(key)) {
    choice.Refusal = "Cannot crawl '" + target + "': the board /" + key +
                     "/ is not in the list (brindle-crawl --boards lists them)";
    return choice;
  }
  choice = ChooseRun(-1, target, board_keys, host);
  // A number alone leaves the board to the window's list, which the command line does not have.
  if (choice.Refusal.empty() && choice.Kind == TRunKind::kCleanUp) {
    const std::string example = board_keys.empty() ? "BOARD" : board_keys.front();
    choice.Refusal = "Cannot crawl '" + target + "': a thread's number needs its board, as in " +
                     example + "/" + choice.ThreadId;
  }
  return choice;
}

// Several targets: every one a thread named with its board; a board alone is crawled alone.
TRunChoice ChooseTargets(const std::vector<std::string>& targets,
                         const std::vector<std::string>& board_keys, const std::string& host) {
  std::string list;
  for (const std::string& target : targets) {
    for (const std::string& piece : SplitThreadList(target)) {
      const std::string key = BoardKeyOf(piece);
      if (IsAName(key) &&
          std::find(board_keys.begin(), board_keys.end(), key) != board_keys.end()) {
        TRunChoice choice;
        choice.Refusal = "Cannot crawl '" + piece +
                         "' with other targets: a board is crawled alone, as the only TARGET";
        return choice;
      }
    }
    list += target + "\n";
  }
  return ChooseThreadList(-1, list, board_keys, host);
}

// A path object of UTF-8 text. Built from a plain string, a path reads the bytes in the C
// runtime's narrow encoding on Windows, not as UTF-8, and every name beyond ASCII turns into
// another.
std::filesystem::path PathOfUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The command line never leaves the folder it was started in, so a relative folder means what it
// means to the shell: it is taken from the current folder, and then checked as the window's field.
std::string AgainstCurrentFolder(const std::string& text, const std::string& current_folder) {
  if (text.empty() || text.front() == '/' || text.front() == '~') return text;
  std::u8string joined;
  try {
    joined = (PathOfUtf8(current_folder) / PathOfUtf8(text)).lexically_normal().generic_u8string();
  } catch (const std::filesystem::filesystem_error&) {
    // Windows cannot convert text that is not UTF-8 (a lone surrogate half of a name, kept as its
    // own bytes): joined as it is, the folder check reads it as any other name.
    return current_folder + "/" + text;
  }
  std::string folder(joined.begin(), joined.end());
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::vector<std::string> TargetsOfList(const std::string& text) {
  std::vector<std::string> targets;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // A comment starts a line or follows a blank; an address's anchor (".html#p40") is no comment.
    for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1)) {
      if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
        line.erase(hash);
        break;
      }
    }
    line.erase(0, line.find_first_not_of(" \t\r"));
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (!line.empty()) targets.push_back(std::move(line));
    start = end + 1;
  }
  return targets;
}

std::string ReadListFile(const std::string& path, std::string* text) {
  text->clear();
  // One byte more than allowed tells a file that is too long.
  std::string buffer(kMaxListFileBytes + 1, '\0');
  size_t read = 0;
  int error = 0;
  if (path == "-") {
    read = std::fread(buffer.data(), 1, buffer.size(), stdin);
    if (std::ferror(stdin)) error = errno ? errno : EIO;
  } else {
    // The file was named by the user, who may name it through a link.
    fs::File file = fs::File::OpenRead(path, true);
    if (!file.IsOpen()) {
      error = file.LastError();
    } else if (!file.IsRegular()) {
      error = EINVAL;
    } else {
      read = file.ReadFully(buffer.data(), buffer.size());
    }
  }
  const std::string name = path == "-" ? "standard input" : "'" + path + "'";
  if (error != 0) return "Cannot read the list of threads " + name + ": " + std::strerror(error);
  if (read > kMaxListFileBytes)
    return "Cannot read the list of threads " + name + ": it is longer than " +
           std::to_string(kMaxListFileBytes / (1 << 20)) + " MiB";
  buffer.resize(read);
  *text = std::move(buffer);
  return std::string();
}

TRunPlan PlanRun(const TCommandLine& line, const std::vector<std::string>& board_keys,
                 const std::string& host, const std::string& home,
                 const std::string& current_folder, const std::vector<std::string>& listed) {
  TRunPlan plan;
  if (!line.Clean) {
    std::vector<std::string> targets = line.Targets;
    if (targets.empty() && !line.Target.empty()) targets.push_back(line.Target);
    targets.insert(targets.end(), listed.begin(), listed.end());
    std::vector<std::string> pieces;
    for (const std::string& target : targets)
      for (std::string& piece : SplitThreadList(target)) pieces.push_back(std::move(piece));
    if (pieces.empty()) {
      plan.Choice.Refusal = targets.empty() ? "Cannot crawl: the list of threads names none"
                                            : "Cannot crawl '" + targets.front() +
                                                  "': it names no thread and no board";
    } else if (pieces.size() == 1) {
      plan.Choice = ChooseTarget(pieces.front(), board_keys, host);
    } else {
      plan.Choice = ChooseTargets(targets, board_keys, host);
    }
    if (!plan.Choice.Refusal.empty()) {
      plan.Refusal = {plan.Choice.Refusal};
      return plan;
    }
  }
  const std::string folder_text = line.Clean       ? line.CleanFolder
                                  : line.IntoGiven ? line.Into
                                                   : current_folder;
  const TFolderField folder =
      ReadFolderField(AgainstCurrentFolder(folder_text, current_folder), home);
  plan.Folder = folder.Folder;
  plan.Refusal = folder.Refusal;
  return plan;
}

TRunRequest RequestOf(const TRunPlan& plan, const TCommandLine& line,
                      const std::vector<std::string>& board_keys) {
  TRunRequest request = RequestFor(plan.Choice, plan.Folder, board_keys);
  request.Subfolders = line.Subfolders;
  request.Watch = line.Watch;
  request.FolderPerThread = line.FolderPerThread;
  request.TransfersAtOnce = line.TransfersAtOnce;
  request.DeleteForGood = line.DeleteForGood;
  request.Keep = line.Keep;
  request.DryRun = line.DryRun;
  request.Filters = line.Filters;
  return request;
}

int ExitStatus(const TRunStats& stats, int stopped_by_signal) {
  if (stopped_by_signal != 0) return 128 + stopped_by_signal;
  return stats.Failed > 0 || stats.PagesFailed > 0 || stats.FoldersUnread > 0 ? 1 : 0;
}
