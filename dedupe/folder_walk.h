// The folder scan's walk of a folder tree. It runs on a thread of its own ahead of the duplicate
// index: it lists each folder and takes the look at every other file, and, while the index is
// behind, the look at every file and the samples the index will ask for. So two cores share the
// scan's many small calls, the walk taking more of them while the index is busy.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"

/// A file the walk met: a regular file, as far as its folder's listing tells.
struct TWalkedFile {
  /// The folder's prefix and the file's name, the path the index registers.
  std::string Path;
  /// Where the name starts in Path.
  size_t NameAt = 0;
  /// The open folder that holds the file, kept open by its batch; null where the tree was too
  /// deep to keep it open.
  const fs::File* Folder = nullptr;
  /// Set once Info holds the one look at the entry (it may turn out not to be a regular file).
  bool Looked = false;
  fs::EntryInfo Info;
  /// Set once Sample holds the fingerprint of the file's sample.
  bool HasSample = false;
  uint64_t Sample = 0;

  /// Takes the one look at the entry, through its folder where that is open.
  void Look();
  /// Fingerprints the file's sample, through its folder where that is open, from the very file
  /// the walk looked at; false when it cannot be read.
  bool TakeSample();
};

/// A folder the walk could not read, or read only in part, and the errno that said why.
struct TUnreadFolder {
  std::string Path;
  int Error = 0;
};

/// Files handed over together, with the folders they are in.
struct TWalkBatch {
  std::vector<TWalkedFile> Files;
  /// Keeps the files' folders open until the batch is done with.
  std::vector<std::shared_ptr<const fs::File>> Folders;
  /// The folders met since the batch before that could not be read.
  std::vector<TUnreadFolder> Unread;
};

/// Where a walk hands its files over, a batch at a time.
class TWalkSink {
 public:
  virtual ~TWalkSink() = default;
  /// Takes a batch; false when the walk should stop.
  virtual bool Take(TWalkBatch&& batch) = 0;
  /// True while the taker is behind, so that the walk should take more of the work itself.
  virtual bool Behind() const = 0;
};

/// Walks the tree under `prefix` (a folder path ending in "/"), into subfolders when `recursive`,
/// on the calling thread. Files come in the order each folder lists them, a subfolder's files
/// where the subfolder is met. Links are not followed, special files and every trash folder
/// (told by its name and shape, whoever's it is: fs::IsTrashFolder) are left alone; a download's
/// temporary file whose writer died is removed. A file the
/// walk samples had a file of its size before it in the walk. Every folder that cannot be read
/// is handed over in a batch's Unread. The folders held open, by the walk and by the batches not
/// yet done with, stay a small share of the process's limit of open files.
void WalkFolderTree(const std::string& prefix, bool recursive, TWalkSink& sink);

/// A walk on a thread of its own, handing its batches over through a short queue.
class TFolderWalk : private TWalkSink {
 public:
  /// Starts the walk; throws std::system_error when no thread can be started.
  TFolderWalk(const std::string& prefix, bool recursive);
  /// Stops the walk if it is still going and waits for its thread.
  ~TFolderWalk() override;
  TFolderWalk(const TFolderWalk&) = delete;
  TFolderWalk& operator=(const TFolderWalk&) = delete;

  /// Waits for the next batch; false once the walk has handed over every file.
  bool Next(TWalkBatch* batch);

 private:
  bool Take(TWalkBatch&& batch) override;
  bool Behind() const override;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TWalkBatch> ready_;
  bool finished_ = false;
  bool stopping_ = false;
  std::thread thread_;
};
