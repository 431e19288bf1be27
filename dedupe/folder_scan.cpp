#include "dedupe/folder_scan.h"

#include <cstring>
#include <memory>
#include <system_error>

#include "dedupe/duplicate_index.h"
#include "dedupe/folder_scan_for_testing.h"
#include "dedupe/folder_walk.h"
#include "dedupe/image_entry.h"
#include "platform/fs.h"
#include "report/hooks.h"
#include "report/run_summary.h"

namespace {

// Registers the walk's files in the order it met them. The look and the sample the walk left to
// the index are taken here, still through the file's open folder.
void RegisterBatch(TWalkBatch& batch) {
  // A folder skipped is said, so that a scan never ends as if it had seen everything.
  for (const TUnreadFolder& folder : batch.Unread) {
    ++RunStats.FoldersUnread;
    LogMessage("Cannot read folder " + folder.Path + ": " + std::strerror(folder.Error));
  }
  for (TWalkedFile& file : batch.Files) {
    if (!file.Looked) file.Look();
    if (file.Info.kind != fs::EntryKind::kRegular) continue;
    ++RunStats.FilesScanned;
    // The first file of a size is read only when a second one arrives.
    if (!file.HasSample && SizeIndex.Find(TBoxedInteger::Create(file.Info.size))) file.TakeSample();
    TImageEntry::Create(std::move(file.Path), file.Info, file.HasSample ? &file.Sample : nullptr);
  }
}

// Registers each batch as soon as the walk hands it over, for when no thread can be started.
class RegisterAtOnce : public TWalkSink {
 public:
  bool Take(TWalkBatch&& batch) override {
    RegisterBatch(batch);
    return true;
  }
  bool Behind() const override { return false; }
};

// The walk on a thread of its own; null when no thread can be started.
std::unique_ptr<TFolderWalk> StartWalk(const std::string& prefix, bool recursive) {
  try {
    return std::make_unique<TFolderWalk>(prefix, recursive);
  } catch (const std::system_error&) {
    return nullptr;
  }
}

void Scan(const TDestination& folder, int32_t recursive, int32_t notify, bool walk_thread) {
  std::string prefix = folder.Path;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  // Each folder's listing is taken whole before its files are registered, so the deletions of
  // the scan cannot disturb it.
  std::unique_ptr<TFolderWalk> walk = walk_thread ? StartWalk(prefix, recursive != 0) : nullptr;
  if (!walk) {
    RegisterAtOnce sink;
    WalkFolderTree(prefix, recursive != 0, sink);
  }
  for (TWalkBatch batch; walk && walk->Next(&batch);) RegisterBatch(batch);
  walk.reset();
  if (notify) ReportFinished();
}

}  // namespace

void ScanFolder(const TDestination& folder, int32_t recursive, int32_t notify) {
  Scan(folder, recursive, notify, true);
}

void ScanFolderOnOneThread(const TDestination& folder, int32_t recursive, int32_t notify) {
  Scan(folder, recursive, notify, false);
}
