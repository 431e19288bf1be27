#include "dedupe/folder_walk.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "dedupe/file_compare.h"
#include "dedupe/file_sample.h"
#include "dedupe/flat_map.h"
#include "platform/download_temporary.h"
#include "platform/open_file_limit.h"
#include "platform/trash.h"

namespace {

// Files handed over at a time, and batches queued at most: the queue stays small whatever the
// tree, and the walk waits while it is full.
constexpr size_t kBatchFiles = 256;
constexpr size_t kQueuedBatches = 8;
// The walk takes every look and the wanted samples itself while at least this many batches wait.
constexpr size_t kBehindBatches = 2;
// Folders kept open down one branch of the tree; deeper folders are reached by their paths, so a
// planted deep tree cannot use up the process's descriptors.
constexpr int kOpenFolderDepth = 64;

// Counts the folders held open, by the walk and by the batches that hold them until they are
// registered, and keeps the count within a share of the process's limit of open files: a tree of
// many small folders would otherwise fill the queue with folders held open, until every open
// failed. A folder beyond the share is reached by its path.
class OpenFolders {
 public:
  OpenFolders()
      : most_(static_cast<int>(std::clamp<int64_t>(fs::OpenFileLimit() / 4, 8, 1024))),
        held_(std::make_shared<std::atomic<int>>(0)) {}

  // True while one more folder may be held open. Only the walk opens folders, so the answer
  // holds until it opens the next.
  bool HasRoom() const { return held_->load() < most_; }

  // Holds a folder just opened (or failed to open: null, with the errno in `error`).
  std::shared_ptr<const fs::File> Hold(fs::File&& folder, int* error) {
    *error = folder.IsOpen() ? 0 : folder.LastError();
    if (!folder.IsOpen()) return nullptr;
    held_->fetch_add(1);
    // The count is given back when the last batch holding the folder is done with, on whichever
    // thread that is.
    return std::shared_ptr<const fs::File>(new fs::File(std::move(folder)),
                                           [held = held_](const fs::File* file) {
                                             delete file;
                                             held->fetch_sub(1);
                                           });
  }

 private:
  const int most_;
  std::shared_ptr<std::atomic<int>> held_;
};

// A trash holds what a user or an earlier run removed: a file of the folder judged a copy of one
// in a trash met first would send the last live copy there, or away for good. So no trash is
// walked, whoever's it is and wherever it lies: one is told by its name and shape (the home
// trash of another user, or of a home copied onto a backup disk, and every volume's trash
// folder at any depth), and the trash of the user running the scan also by being that folder.
class TrashFolders {
 public:
  TrashFolders() : home_(fs::InspectEntry(fs::HomeTrashPath())) {}

  bool IsTrash(const std::string& prefix, const std::string& name, const fs::File* folder) const {
    const auto look = [&](const std::string& inside) {
      return folder ? fs::InspectEntryAt(*folder, inside) : fs::InspectEntry(prefix + inside);
    };
    const auto holds_folder = [&](const std::string& inner) {
      if (!folder)
        return fs::InspectEntry(prefix + name + "/" + inner).kind == fs::EntryKind::kDirectory;
      // One name at a time below an open folder: Windows looks up no path there, only a name.
      const fs::File candidate = fs::File::OpenFolderAt(*folder, name);
      return fs::InspectEntryAt(candidate, inner).kind == fs::EntryKind::kDirectory;
    };
    if (fs::IsTrashFolder(name, holds_folder)) return true;
    if (name != "Trash" || home_.kind != fs::EntryKind::kDirectory) return false;
    return look(name).identity.SameFileAs(home_.identity);
  }

 private:
  const fs::EntryInfo home_;
};

// The path of a folder for its line: its prefix without the "/" that ends it, unless it is "/".
std::string FolderPath(const std::string& prefix) {
  return prefix.size() > 1 ? prefix.substr(0, prefix.size() - 1) : prefix;
}

class Walker {
 public:
  Walker(bool recursive, TWalkSink& sink) : recursive_(recursive), sink_(sink) {}

  // Opens the folder the walk starts from; null when it is reached by its path.
  std::shared_ptr<const fs::File> OpenRoot(const std::string& prefix) {
    int error = 0;
    return open_folders_.Hold(fs::File::OpenFolder(prefix), &error);
  }

  // False once the sink asked to stop.
  bool Walk(const std::string& prefix, const std::shared_ptr<const fs::File>& folder, int depth) {
    int error = 0;
    std::vector<fs::ListedEntry> entries =
        folder ? fs::ListEntries(*folder, &error) : fs::ListEntries(prefix, &error);
    if (error != 0) AddUnread(prefix, error);
    for (fs::ListedEntry& entry : entries) {
      const std::string& name = entry.name;
      // A backslash in a name would be read as a folder separator by every later use of its
      // path, which would then name another file: such a file is left alone.
      if (name.find('\\') != std::string::npos) continue;
      // A folder kept open is opened as one, which refuses anything else; a folder reached by
      // its path, and a name the listing gave no kind, need a look.
      fs::EntryKind kind = entry.kind;
      const bool opens_as_folder =
          folder && depth + 1 < kOpenFolderDepth && open_folders_.HasRoom();
      if (kind == fs::EntryKind::kNothing ||
          (kind == fs::EntryKind::kDirectory && !opens_as_folder))
        kind = (folder ? fs::InspectEntryAt(*folder, name) : fs::InspectEntry(prefix + name)).kind;
      // Links are not followed: a link met before its target could otherwise get the target
      // deleted as its duplicate, and a link to a parent folder would recurse without end.
      // FIFOs, sockets and devices are judged by their type alone and never opened.
      if (kind == fs::EntryKind::kRegular) {
        if (!Add(prefix, name, folder)) return false;
      } else if (kind == fs::EntryKind::kDirectory && recursive_ &&
                 !trash_.IsTrash(prefix, name, folder.get())) {
        if (!Descend(prefix + name, folder, name, opens_as_folder, depth)) return false;
      }
    }
    return true;
  }

  bool Finish() {
    return (batch_.Files.empty() && batch_.Unread.empty()) || sink_.Take(std::move(batch_));
  }

 private:
  bool Descend(const std::string& path, const std::shared_ptr<const fs::File>& folder,
               const std::string& name, bool opens_as_folder, int depth) {
    std::shared_ptr<const fs::File> sub;
    if (opens_as_folder) {
      int error = 0;
      sub = open_folders_.Hold(fs::File::OpenFolderAt(*folder, name), &error);
      // Out of descriptors, the folder is still reached by its path. A link or a file in its
      // place since the listing is not a folder to walk; any other failure is a folder not read.
      if (!sub && error != EMFILE && error != ENFILE) {
        if (error != ELOOP && error != ENOTDIR) AddUnread(path + "/", error);
        return true;
      }
    }
    return Walk(path + "/", sub, depth + 1);
  }

  void AddUnread(const std::string& prefix, int error) {
    batch_.Unread.push_back(TUnreadFolder{FolderPath(prefix), error});
  }

  bool Add(const std::string& prefix, const std::string& name,
           const std::shared_ptr<const fs::File>& folder) {
    // A download's temporary file is not an image yet. One whose writer died (a kill, a power
    // cut) is removed; one still being written is locked by its writer and stays.
    if (fs::IsTemporaryName(name)) {
      fs::RemoveIfAbandoned(prefix + name);
      return true;
    }
    if (batch_.Files.empty()) batch_.Files.reserve(kBatchFiles);
    TWalkedFile& file = batch_.Files.emplace_back();
    file.Path.reserve(prefix.size() + name.size());
    file.Path.append(prefix).append(name);
    file.NameAt = prefix.size();
    file.Folder = folder.get();
    if (folder && (batch_.Folders.empty() || batch_.Folders.back() != folder))
      batch_.Folders.push_back(folder);
    // The walk looks at every other file and leaves the rest to the index, so that the two
    // threads share the calls; while the index is behind, the walk looks at every file and also
    // takes the samples the index will want.
    take_turn_ = !take_turn_;
    if (take_turn_ || index_behind_) {
      file.Look();
      // Where a file of this size came before, the index will want this file's sample; it never
      // reads an empty file.
      const bool wanted = file.Info.kind == fs::EntryKind::kRegular && file.Info.size > 0 &&
                          !sizes_.Insert(file.Info.size, true);
      if (wanted && index_behind_) file.TakeSample();
    }
    if (batch_.Files.size() < kBatchFiles) return true;
    const bool go_on = sink_.Take(std::move(batch_));
    batch_ = TWalkBatch();
    index_behind_ = sink_.Behind();
    return go_on;
  }

  const bool recursive_;
  TWalkSink& sink_;
  OpenFolders open_folders_;
  const TrashFolders trash_;
  TWalkBatch batch_;
  // Sizes of the files the walk looked at.
  struct SizeHash {
    size_t operator()(int64_t size) const { return MixBits(static_cast<uint64_t>(size)); }
  };
  TFlatMap<int64_t, bool, SizeHash> sizes_;
  bool index_behind_ = false;
  bool take_turn_ = false;
};

}  // namespace

void TWalkedFile::Look() {
  Looked = true;
  Info = Folder ? fs::InspectEntryAt(*Folder, Path.substr(NameAt)) : fs::InspectEntry(Path);
}

bool TWalkedFile::TakeSample() {
  fs::File file =
      Folder ? fs::File::OpenForScanAt(*Folder, Path.substr(NameAt)) : fs::File::OpenForScan(Path);
  if (MatchRegistered(file, Info.identity) != FileMatch::kEqual) return false;
  HasSample = FingerprintSample(file, Info.size, &Sample);
  return HasSample;
}

void WalkFolderTree(const std::string& prefix, bool recursive, TWalkSink& sink) {
  Walker walker(recursive, sink);
  if (walker.Walk(prefix, walker.OpenRoot(prefix), 0)) walker.Finish();
}

TFolderWalk::TFolderWalk(const std::string& prefix, bool recursive) {
  thread_ = std::thread([this, prefix, recursive] {
    WalkFolderTree(prefix, recursive, *this);
    const std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  });
}

TFolderWalk::~TFolderWalk() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  thread_.join();
}

bool TFolderWalk::Next(TWalkBatch* batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
  if (ready_.empty()) return false;
  *batch = std::move(ready_.front());
  ready_.pop_front();
  changed_.notify_all();
  return true;
}

bool TFolderWalk::Take(TWalkBatch&& batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return ready_.size() < kQueuedBatches || stopping_; });
  if (stopping_) return false;
  ready_.push_back(std::move(batch));
  changed_.notify_all();
  return true;
}

bool TFolderWalk::Behind() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return ready_.size() >= kBehindBatches;
}
