#include "crawler/link_ledger.h"

#include "dedupe/file_compare.h"
#include "dedupe/file_sample.h"
#include "platform/fs.h"
#include "platform/typed_path.h"

namespace {

void Remember(std::unordered_set<std::string>& set, const std::string& address) {
  if (set.size() < kMaxRememberedAddresses) set.insert(address);
}

// The folder's path with its separator: a root keeps its one slash.
std::string FolderPrefix(const std::string& folder_key) {
  return folder_key.back() == '/' ? folder_key : folder_key + "/";
}

// The fingerprint of the sample of the regular file `info` describes at `path`, read from that
// very file; false when it cannot be read or is another file now.
bool SampleOf(const std::string& path, const fs::EntryInfo& info, uint64_t* sample) {
  if (info.kind != fs::EntryKind::kRegular) return false;
  fs::File file = fs::File::OpenForScan(path);
  return MatchRegistered(file, info.identity) == FileMatch::kEqual &&
         FingerprintSample(file, info.size, sample);
}

// True while the file at `path` is the one kept when the copy was discarded. An editor that
// saves in place keeps the inode and changes the bytes; a file moved over it is a new inode:
// either way the copy may no longer be one. A copy recorded with the size alone cannot tell.
bool StillTheKeptFile(const std::string& path, const TDiscardedCopy& copy) {
  const fs::EntryInfo kept = fs::InspectEntry(path);
  uint64_t sample = 0;
  return copy.KeptKnown && kept.kind == fs::EntryKind::kRegular && kept.size == copy.KeptSize &&
         static_cast<uint64_t>(kept.identity.device) == copy.KeptDevice &&
         static_cast<uint64_t>(kept.identity.inode) == copy.KeptInode &&
         SampleOf(path, kept, &sample) && sample == copy.KeptSample;
}

// What tells the file at `path` again later: its name (relative to `folder_prefix` when inside
// it), size, device, inode and sample; false when it cannot be read, and is not worth
// remembering.
bool DescribeKeptFile(const std::string& path, const std::string& folder_prefix,
                      TDiscardedCopy* copy) {
  const std::string resolved = fs::ResolvedPath(path);
  const fs::EntryInfo kept = fs::InspectEntry(resolved);
  uint64_t sample = 0;
  if (resolved.empty() || !SampleOf(resolved, kept, &sample)) return false;
  copy->KeptName =
      !folder_prefix.empty() && resolved.compare(0, folder_prefix.size(), folder_prefix) == 0
          ? resolved.substr(folder_prefix.size())
          : resolved;
  copy->KeptSize = kept.size;
  copy->KeptKnown = true;
  copy->KeptDevice = static_cast<uint64_t>(kept.identity.device);
  copy->KeptInode = static_cast<uint64_t>(kept.identity.inode);
  copy->KeptSample = sample;
  return true;
}

}  // namespace

void TRunImages::Record(const std::string& address, const std::string& path) {
  TDiscardedCopy copy;
  if (held_.size() < kMaxRememberedAddresses && DescribeKeptFile(path, "", &copy))
    held_[address] = copy;
}

bool TRunImages::Find(const std::string& address, TDiscardedCopy* copy) const {
  const auto found = held_.find(address);
  if (found == held_.end()) return false;
  *copy = found->second;
  return true;
}

TLinkLedger::TLinkLedger(TDiscardArchive* archive, const std::string& folder_key,
                         TRunImages* run_images)
    : archive_(archive), run_images_(run_images), folder_key_(folder_key) {}

bool TLinkLedger::Meet(const std::string& address) {
  if (met_.count(address)) return false;
  Remember(met_, address);
  return true;
}

bool TLinkLedger::SettledBefore(const std::string& address) const {
  return settled_.count(address) != 0;
}

std::string TLinkLedger::KnownCopy(const std::string& address) {
  // Kept names are read relative to the folder, which must therefore be known.
  if (folder_key_.empty()) return std::string();
  TDiscardedCopy copy;
  const auto found = discarded_.find(address);
  // Only what this thread discarded or the archive holds is the archive's to forget.
  bool archived = true;
  if (found != discarded_.end()) {
    copy = found->second;
  } else if (!archive_ || !archive_->Find(folder_key_, address, &copy)) {
    archived = false;
    if (!run_images_ || !run_images_->Find(address, &copy)) return std::string();
  }
  if (copy.KeptName.empty()) return std::string();
  // A file outside the folder is named by its full path: "/srv/..." here, "C:/..." on Windows.
  const std::string kept_path =
      fs::IsFullPath(copy.KeptName) ? copy.KeptName : FolderPrefix(folder_key_) + copy.KeptName;
  // A kept file that is gone, or is another file now, no longer stands for the image.
  if (StillTheKeptFile(kept_path, copy)) {
    const std::string prefix = FolderPrefix(folder_key_);
    return kept_path.compare(0, prefix.size(), prefix) == 0 ? kept_path.substr(prefix.size())
                                                            : kept_path;
  }
  discarded_.erase(address);
  if (archived && archive_) archive_->Forget(folder_key_, address);
  return std::string();
}

void TLinkLedger::Settle(const std::string& address) {
  Remember(settled_now_, address);
}

void TLinkLedger::Kept(const std::string& address, const std::string& path) {
  Settle(address);
  if (run_images_) run_images_->Record(address, path);
}

void TLinkLedger::Discarded(const std::string& address, const std::string& kept_path) {
  Settle(address);
  if (run_images_) run_images_->Record(address, kept_path);
  if (folder_key_.empty()) return;
  TDiscardedCopy copy;
  // A kept file that cannot be told again later is not worth remembering.
  if (!DescribeKeptFile(kept_path, FolderPrefix(folder_key_), &copy)) return;
  if (discarded_.size() < kMaxRememberedAddresses) discarded_[address] = copy;
  if (archive_) archive_->Record(folder_key_, address, copy);
}

void TLinkLedger::LeftOpen(const std::string& address) {
  Remember(open_now_, address);
}

void TLinkLedger::EndPass() {
  pass_left_open_ = false;
  // An address linked twice may have failed once and been settled the other time.
  for (const std::string& address : open_now_)
    if (!settled_now_.count(address)) pass_left_open_ = true;
  for (const std::string& address : settled_now_) Remember(settled_, address);
  settled_now_.clear();
  open_now_.clear();
}
