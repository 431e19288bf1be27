#include "dedupe/folder_scan.h"

#include "dedupe/image_entry.h"
#include "platform/fs.h"
#include "report/hooks.h"
#include "report/run_summary.h"

void ScanFolder(const std::string& folder, int32_t recursive, int32_t notify) {
  std::string prefix = fs::TrimFolderPath(folder);
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  // The whole listing is taken first, so the deletions of the walk cannot disturb it.
  for (const std::string& name : fs::ListDirectory(prefix)) {
    const std::string path = prefix + name;
    const fs::EntryInfo info = fs::InspectEntry(path);
    switch (info.kind) {
      case fs::EntryKind::kDirectory:
        if (recursive) ScanFolder(path, recursive, 0);
        break;
      case fs::EntryKind::kSymlink:
        // Links are not followed: a link met before its target could otherwise get the target
        // deleted as its duplicate, and a link to a parent folder would recurse without end.
        break;
      case fs::EntryKind::kRegular:
        // A download's temporary file is not an image yet. One whose writer died (a kill, a
        // power cut) is removed; one still being written is locked by its writer and stays.
        if (fs::IsTemporaryName(name)) {
          fs::RemoveIfAbandoned(path);
        } else {
          ++RunStats.FilesScanned;
          TImageEntry::Create(path, info);
        }
        break;
      default:
        // FIFOs, sockets and devices are judged by their type alone and never opened.
        break;
    }
  }
  if (notify) ReportFinished();
}
