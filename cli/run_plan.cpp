#include "cli/run_plan.h"

#include <algorithm>
#include <filesystem>

#include "platform/text.h"
#include "run/folder_field.h"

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

// The command line never leaves the folder it was started in, so a relative folder means what it
// means to the shell: it is taken from the current folder, and then checked as the window's field.
std::string AgainstCurrentFolder(const std::string& text, const std::string& current_folder) {
  if (text.empty() || text.front() == '/' || text.front() == '~') return text;
  std::string folder =
      (std::filesystem::path(current_folder) / text).lexically_normal().generic_string();
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

TRunPlan PlanRun(const TCommandLine& line, const std::vector<std::string>& board_keys,
                 const std::string& host, const std::string& home,
                 const std::string& current_folder) {
  TRunPlan plan;
  if (!line.Clean) {
    plan.Choice = ChooseTarget(line.Target, board_keys, host);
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
