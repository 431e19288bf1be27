#include "crawler/link_ledger.h"

#include "platform/fs.h"

namespace {

void Remember(std::unordered_set<std::string>& set, const std::string& address) {
  if (set.size() < kMaxRememberedAddresses) set.insert(address);
}

// The folder's path with its separator: a root keeps its one slash.
std::string FolderPrefix(const std::string& folder_key) {
  return folder_key.back() == '/' ? folder_key : folder_key + "/";
}

}  // namespace

TLinkLedger::TLinkLedger(TDiscardArchive* archive, const std::string& folder_key)
    : archive_(archive), folder_key_(folder_key) {}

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
  if (found != discarded_.end()) {
    copy = found->second;
  } else if (!archive_ || !archive_->Find(folder_key_, address, &copy)) {
    return std::string();
  }
  if (copy.KeptName.empty()) return std::string();
  const std::string kept_path =
      copy.KeptName.front() == '/' ? copy.KeptName : FolderPrefix(folder_key_) + copy.KeptName;
  // A kept file that is gone, or is another file now, no longer stands for the image.
  const fs::EntryInfo kept = fs::InspectEntry(kept_path);
  if (kept.kind == fs::EntryKind::kRegular && kept.size == copy.KeptSize) return copy.KeptName;
  discarded_.erase(address);
  if (archive_) archive_->Forget(folder_key_, address);
  return std::string();
}

void TLinkLedger::Settle(const std::string& address) {
  Remember(settled_now_, address);
}

void TLinkLedger::Discarded(const std::string& address, const std::string& kept_path) {
  Settle(address);
  if (folder_key_.empty()) return;
  const std::string resolved = fs::ResolvedPath(kept_path);
  const fs::EntryInfo kept = fs::InspectEntry(resolved);
  if (resolved.empty() || kept.kind != fs::EntryKind::kRegular) return;
  const std::string prefix = FolderPrefix(folder_key_);
  TDiscardedCopy copy;
  copy.KeptName =
      resolved.compare(0, prefix.size(), prefix) == 0 ? resolved.substr(prefix.size()) : resolved;
  copy.KeptSize = kept.size;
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
