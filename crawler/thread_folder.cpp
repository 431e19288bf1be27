/*
 * Names, inspects, makes and clears away the two nested folders that hold one thread's images
 * below a destination. Nothing is remembered between calls: ThreadFolder only joins strings, and
 * the functions that look at the disk do so afresh. Cleaning up therefore needs an order from the
 * caller: MissingThreadFolders before MakeThreadFolder, then its result handed to
 * RemoveEmptyThreadFolders. InspectThreadFolder and MakeThreadFolder check the names first, while
 * the other three functions use them as given.
 */
#include "crawler/thread_folder.h"

#include <cstring>

#include "platform/fs.h"

namespace {

// Folders made for threads are the user's: readable by whom the umask allows.
constexpr mode_t kFolderMode = 0777;

// `path` with one name added.
std::string Below(const std::string& path, const std::string& name) {
  // An empty path yields the bare name, which stays relative instead of starting at the root.
  if (path.empty() || path.back() == '/' || path.back() == '\\') return path + name;
  return path + "/" + name;
}

// Why a link, a file or anything else at `path` refuses it as a folder; empty for a folder or
// nothing.
std::string WhyNotAFolder(const std::string& path) {
  switch (fs::InspectEntry(path).kind) {
    case fs::EntryKind::kNothing:
    case fs::EntryKind::kDirectory:
      return std::string();
    case fs::EntryKind::kSymlink:
      return path + " is a link";
    case fs::EntryKind::kRegular:
    case fs::EntryKind::kOther:
      break;
  }
  return path + " is not a folder";
}

}  // namespace

// With letters and digits alone, neither name can hold a separator or a dot, so the joined path
// cannot climb out of the destination. The empty tests are needed because find_first_not_of also
// returns npos for an empty string.
bool IsThreadFolderName(const std::string& board, const std::string& thread_id) {
  return !board.empty() &&
         board.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos &&
         !thread_id.empty() && thread_id.size() <= kMaxThreadFolderDigits &&
         thread_id.find_first_not_of("0123456789") == std::string::npos;
}

TDestination ThreadFolder(const TDestination& destination, const std::string& board,
                          const std::string& thread_id) {
  TDestination folder;
  const std::string below = board + "/" + thread_id;
  folder.Typed = Below(destination.Typed, below);
  folder.Path = Below(destination.Path, below);
  // An empty key stays empty, since Below would turn it into "nat/1001", which names no
  // destination.
  folder.Key = destination.Key.empty() ? std::string() : Below(destination.Key, below);
  return folder;
}

TThreadFolderState InspectThreadFolder(const TDestination& destination, const std::string& board,
                                       const std::string& thread_id, std::string* why) {
  std::string ignored;
  std::string& reason = why ? *why : ignored;
  if (!IsThreadFolderName(board, thread_id)) {
    reason = "'" + board + "/" + thread_id + "' cannot name a folder";
    return TThreadFolderState::kRefused;
  }
  const std::string board_path = Below(destination.Path, board);
  const std::string thread_path = Below(board_path, thread_id);
  // The board comes first because a link there would be followed while looking up the thread below
  // it. When both pass, the last turn leaves the reason empty.
  for (const std::string& path : {board_path, thread_path}) {
    reason = WhyNotAFolder(path);
    if (!reason.empty()) return TThreadFolderState::kRefused;
  }
  return fs::InspectEntry(thread_path).kind == fs::EntryKind::kDirectory
             ? TThreadFolderState::kFolder
             : TThreadFolderState::kMissing;
}

std::string MakeThreadFolder(const TDestination& destination, const std::string& board,
                             const std::string& thread_id) {
  if (!IsThreadFolderName(board, thread_id))
    return "'" + board + "/" + thread_id + "' cannot name a folder";
  // The destination was chosen by the user, links and all; below it nothing is followed.
  const fs::File top = fs::File::OpenFolder(destination.Path);
  if (!top.IsOpen())
    return "cannot open " + destination.Path + ": " + std::strerror(top.LastError());
  // Each level is made from the open folder above it, not from a path looked up again, so swapping
  // a parent for a link in between does not redirect it.
  const fs::File board_folder = fs::File::MakeFolderAt(top, board, kFolderMode);
  const std::string board_path = Below(destination.Path, board);
  if (!board_folder.IsOpen()) {
    // The path is inspected only after the failure, to name a link or file in the way; otherwise
    // the system's error is given.
    const std::string why = WhyNotAFolder(board_path);
    return why.empty()
               ? "cannot make " + board_path + ": " + std::strerror(board_folder.LastError())
               : why;
  }
  const fs::File thread_folder = fs::File::MakeFolderAt(board_folder, thread_id, kFolderMode);
  if (!thread_folder.IsOpen()) {
    const std::string thread_path = Below(board_path, thread_id);
    const std::string why = WhyNotAFolder(thread_path);
    return why.empty()
               ? "cannot make " + thread_path + ": " + std::strerror(thread_folder.LastError())
               : why;
  }
  return std::string();
}

TMissingFolders MissingThreadFolders(const TDestination& destination, const std::string& board,
                                     const std::string& thread_id) {
  const std::string board_path = Below(destination.Path, board);
  TMissingFolders missing;
  // A link or file counts as present, so it is never marked for removal.
  missing.Board = fs::InspectEntry(board_path).kind == fs::EntryKind::kNothing;
  missing.Thread = fs::InspectEntry(Below(board_path, thread_id)).kind == fs::EntryKind::kNothing;
  return missing;
}

void RemoveEmptyThreadFolders(const TDestination& destination, const std::string& board,
                              const std::string& thread_id, const TMissingFolders& before) {
  const std::string board_path = Below(destination.Path, board);
  // The thread's folder goes first, as the board's cannot be empty while it is there.
  if (before.Thread) fs::RemoveEmptyFolder(Below(board_path, thread_id));
  if (before.Board) fs::RemoveEmptyFolder(board_path);
}
