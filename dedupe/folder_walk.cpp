#include "dedupe/folder_walk.h"

#include <cerrno>

#include "dedupe/file_compare.h"
#include "dedupe/file_sample.h"
#include "dedupe/flat_map.h"
#include "platform/download_temporary.h"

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

class Walker {
 public:
  Walker(bool recursive, TWalkSink& sink) : recursive_(recursive), sink_(sink) {}

  // False once the sink asked to stop.
  bool Walk(const std::string& prefix, const std::shared_ptr<const fs::File>& folder, int depth) {
    for (fs::ListedEntry& entry : folder ? fs::ListEntries(*folder) : fs::ListEntries(prefix)) {
      const std::string& name = entry.name;
      // A backslash in a name would be read as a folder separator by every later use of its
      // path, which would then name another file: such a file is left alone.
      if (name.find('\\') != std::string::npos) continue;
      // A folder kept open is opened as one, which refuses anything else; a folder reached by
      // its path, and a name the listing gave no kind, need a look.
      fs::EntryKind kind = entry.kind;
      const bool opens_as_folder = folder && depth + 1 < kOpenFolderDepth;
      if (kind == fs::EntryKind::kNothing ||
          (kind == fs::EntryKind::kDirectory && !opens_as_folder))
        kind = (folder ? fs::InspectEntryAt(*folder, name) : fs::InspectEntry(prefix + name)).kind;
      // Links are not followed: a link met before its target could otherwise get the target
      // deleted as its duplicate, and a link to a parent folder would recurse without end.
      // FIFOs, sockets and devices are judged by their type alone and never opened.
      if (kind == fs::EntryKind::kRegular) {
        if (!Add(prefix, name, folder)) return false;
      } else if (kind == fs::EntryKind::kDirectory && recursive_) {
        if (!Descend(prefix + name, folder, name, depth)) return false;
      }
    }
    return true;
  }

  bool Finish() { return batch_.Files.empty() || sink_.Take(std::move(batch_)); }

 private:
  bool Descend(const std::string& path, const std::shared_ptr<const fs::File>& folder,
               const std::string& name, int depth) {
    std::shared_ptr<const fs::File> sub;
    if (folder && depth + 1 < kOpenFolderDepth) {
      sub = std::make_shared<const fs::File>(fs::File::OpenFolderAt(*folder, name));
      const int error = sub->LastError();
      // Out of descriptors, the folder is still reached by its path; otherwise it is gone, or
      // was swapped for a link since the look.
      if (error == EMFILE || error == ENFILE)
        sub.reset();
      else if (!sub->IsOpen())
        return true;
    }
    return Walk(path + "/", sub, depth + 1);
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
      // Where a file of this size came before, the index will want this file's sample.
      const bool wanted =
          file.Info.kind == fs::EntryKind::kRegular && !sizes_.Insert(file.Info.size, true);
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
  auto root = std::make_shared<const fs::File>(fs::File::OpenFolder(prefix));
  if (!root->IsOpen()) root.reset();
  if (walker.Walk(prefix, std::move(root), 0)) walker.Finish();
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
