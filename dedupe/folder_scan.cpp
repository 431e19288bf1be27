#include "dedupe/folder_scan.h"

#include <cstring>
#include <memory>
#include <system_error>

#include "dedupe/duplicate_index.h"
#include "dedupe/file_compare.h"
#include "dedupe/file_sample.h"
#include "dedupe/folder_scan_for_testing.h"
#include "dedupe/folder_walk.h"
#include "dedupe/image_entry.h"
#include "platform/fs.h"
#include "report/hooks.h"
#include "report/run_options.h"
#include "report/run_summary.h"

namespace {

// True once the run asks the scan to stop. Asked between two files only, so that no removal is
// cut short; what follows the scan in the run (a crawl's downloads) is not begun either.
bool StopRequested() {
  if (!RunOptions.ScanShouldStop || !RunOptions.ScanShouldStop()) return false;
  AbortRequested = 1;
  return true;
}

// Registers the walk's files in the order it met them; false once the run asked the scan to
// stop. The look and the sample the walk left to the index are taken here, still through the
// file's open folder.
bool RegisterBatch(TWalkBatch& batch) {
  // A folder skipped is said, so that a scan never ends as if it had seen everything.
  for (const TUnreadFolder& folder : batch.Unread) {
    ++RunStats.FoldersUnread;
    LogMessage("Cannot read folder " + folder.Path + ": " + std::strerror(folder.Error));
  }
  for (TWalkedFile& file : batch.Files) {
    if (StopRequested()) return false;
    if (!file.Looked) file.Look();
    if (file.Info.kind != fs::EntryKind::kRegular) continue;
    ++RunStats.FilesScanned;
    // The first file of a size is read only when a second one arrives.
    if (!file.HasSample && SizeIndex.Find(TBoxedInteger::Create(file.Info.size))) file.TakeSample();
    TImageEntry::Create(std::move(file.Path), file.Info, file.HasSample ? &file.Sample : nullptr);
  }
  return true;
}

// Registers each batch as soon as the walk hands it over, for when no thread can be started.
class RegisterAtOnce : public TWalkSink {
 public:
  bool Take(TWalkBatch&& batch) override { return RegisterBatch(batch); }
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
  for (TWalkBatch batch; walk && walk->Next(&batch);)
    if (!RegisterBatch(batch)) break;
  // Stopped early, the walk is stopped too, and its thread is waited for.
  walk.reset();
  if (notify) ReportFinished();
}

}  // namespace

void ScanFolder(const TDestination& folder, int32_t recursive, int32_t notify) {
  Scan(folder, recursive, notify, true);
}

void RegisterIfNew(const std::string& path) {
  const fs::EntryInfo info = fs::InspectEntry(path);
  if (info.kind != fs::EntryKind::kRegular) return;
  // The first file of a size stays unread in the size index; every later one that stayed is in
  // the group of its size and sample.
  const TImageEntry* first = SizeIndex.Find(TBoxedInteger::Create(info.size));
  if (!first) {
    TImageEntry::Create(std::string(path), info, nullptr);
    return;
  }
  if (first->Identity.SameFileAs(info.identity)) return;
  uint64_t sample = 0;
  fs::File file = fs::File::OpenForScan(path);
  if (MatchRegistered(file, info.identity) != FileMatch::kEqual ||
      !FingerprintSample(file, info.size, &sample)) {
    // Registration reads it again, and says that it cannot.
    TImageEntry::Create(std::string(path), info, nullptr);
    return;
  }
  TImageEntry probe;
  probe.Size = info.size;
  probe.Sample = sample;
  for (const TImageEntry* member = SampleIndex.Find(probe); member;
       member = member->PreviousSameSample)
    if (member->Identity.SameFileAs(info.identity)) return;
  TImageEntry::Create(std::string(path), info, &sample);
}

void ScanFolderOnOneThread(const TDestination& folder, int32_t recursive, int32_t notify) {
  Scan(folder, recursive, notify, false);
}
