#include "dedupe/duplicate_index.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "dedupe/duplicate_index_for_testing.h"
#include "dedupe/file_compare.h"
#include "dedupe/file_sample.h"
#include "dedupe/read_stats.h"
#include "platform/fs.h"
#include "platform/removal_lock.h"
#include "platform/trash.h"
#include "report/hooks.h"
#include "report/run_options.h"
#include "report/run_summary.h"

TFlatMap<TBoxedInteger, TImageEntry*, TSizeHash> SizeIndex;
TSampleIndex SampleIndex;
TDigestIndex HashIndex;
TDryRunTally DryRunTally;
void (*RemovalStepHook)(TRemovalStep step, const std::string& duplicate) = nullptr;

namespace {

// The indexes refer to entries by pointer, so entries never move: they live in blocks of a fixed
// count, allocated as needed, with nothing else per entry.
constexpr size_t kEntriesPerBlock = 4096;
std::vector<std::unique_ptr<TImageEntry[]>> EntryBlocks;
size_t EntryCount = 0;

// Marks an entry whose file could not be read, with one line; false, for the caller to pass on.
bool ReportUnreadable(TImageEntry& entry) {
  entry.ReadFailed = true;
  LogMessage("Cannot read " + entry.Path);
  return false;
}

// Digests an entry, or reports it unreadable.
bool DigestOrReport(TImageEntry& entry) {
  return entry.GenerateHash() || ReportUnreadable(entry);
}

// Samples an entry, or reports it unreadable.
bool SampleOrReport(TImageEntry& entry) {
  return entry.TakeSample() || ReportUnreadable(entry);
}

// What became of a duplicate.
enum class Fate { kKept, kKeptWithoutTrash, kDiscarded, kTrashed, kDeletedForGood };

// Deletes a duplicate for good, only while its path still names the file compared.
Fate DeleteForGood(const std::string& path, const fs::FileIdentity& compared, Fate fate,
                   std::string* why_kept) {
  const int error = fs::DeleteIfUnchanged(path, compared);
  if (error == 0) return fate;
  *why_kept = error == ESTALE ? "it changed after it was compared" : std::strerror(error);
  return Fate::kKept;
}

// Removes a duplicate whose locks are held, as its origin and the run's options say.
Fate RemoveLocked(const std::string& path, const fs::FileIdentity& compared, TFileOrigin origin,
                  std::string* why_kept) {
  if (origin == TFileOrigin::kDownloaded)
    return DeleteForGood(path, compared, Fate::kDiscarded, why_kept);
  if (RunOptions.DeleteForGood)
    return DeleteForGood(path, compared, Fate::kDeletedForGood, why_kept);
  // A rename needs no lock: the name goes to the trash only while it still names the file
  // compared, looked at right before, as a deletion for good does.
  if (!(fs::InspectEntry(path).identity == compared)) {
    *why_kept = "it changed after it was compared";
    return Fate::kKept;
  }
  const fs::TrashOutcome trashed = fs::MoveToTrash(path);
  switch (trashed.result) {
    case fs::TrashResult::kMoved:
      return Fate::kTrashed;
    case fs::TrashResult::kGone:
      *why_kept = "it changed after it was compared";
      return Fate::kKept;
    case fs::TrashResult::kNotTaken:
      break;
  }
  // A trash that cannot take the file never turns into a deletion for good, which only a run
  // asked to delete for good makes: the file stays, said and counted.
  *why_kept = trashed.reason;
  return Fate::kKeptWithoutTrash;
}

// Why a duplicate whose locks could not be taken stays.
std::string WhyNotLocked(fs::LockResult locked, int error) {
  switch (locked) {
    case fs::LockResult::kInUse:
      return "it or the copy kept is locked by another process";
    case fs::LockResult::kDoomedChanged:
      return "it changed after it was compared";
    case fs::LockResult::kKeptChanged:
      return "the copy kept changed after it was compared";
    case fs::LockResult::kCannotOpen:
      return std::strerror(error);
    case fs::LockResult::kHeld:
      break;
  }
  return "";
}

// The end of the duplicate line: the copy kept, and where the duplicate went.
std::string Where(Fate fate, const std::string& kept) {
  const std::string same = " (same as " + kept;
  switch (fate) {
    case Fate::kDiscarded:
      return same + "; discarded)";
    case Fate::kTrashed:
      return same + "; moved to the trash)";
    case Fate::kDeletedForGood:
      return same + "; deleted for good)";
    case Fate::kKept:
    case Fate::kKeptWithoutTrash:
      break;
  }
  return same + ")";
}

void Count(Fate fate, int64_t size) {
  switch (fate) {
    case Fate::kDiscarded:
      ++RunStats.DuplicatesDiscarded;
      RunStats.BytesFreed += size;
      break;
    case Fate::kTrashed:
      ++RunStats.DuplicatesTrashed;
      RunStats.BytesTrashed += size;
      break;
    case Fate::kDeletedForGood:
      ++RunStats.DuplicatesDeletedForGood;
      RunStats.BytesFreed += size;
      break;
    case Fate::kKeptWithoutTrash:
      ++RunStats.DuplicatesKeptWithoutTrash;
      break;
    case Fate::kKept:
      break;
  }
}

// The line of a duplicate that stays because no trash could take it: why, and the one way to
// remove such copies, which the user has to ask for.
std::string KeptWithoutTrashLine(const std::string& duplicate, const std::string& why) {
  return "Kept " + duplicate + ": no trash could take it (" + why +
         "); brindle-crawl --delete removes such copies for good";
}

void AtStep(TRemovalStep step, const std::string& duplicate) {
  if (RemovalStepHook) RemovalStepHook(step, duplicate);
}

// Removes the file of the entry made last, judged a copy of `kept`, and drops the entry. Another
// copy of the program may have judged the pair the other way round at the same moment: the file
// goes only under an exclusive lock of its own and a shared lock of the kept file, both files
// checked under them to be those compared, so that one of the two always stays. True when the
// file went.
bool RemoveDuplicate(TImageEntry& entry, const TImageEntry& kept, TFileOrigin origin) {
  const fs::FileIdentity compared = entry.Identity;
  const std::string duplicate = std::move(entry.Path);
  DropNewestEntry();
  if (RunOptions.DryRun && origin == TFileOrigin::kFound) {
    // Said as it would go, and left alone: nothing is locked or removed.
    ++DryRunTally.Files;
    DryRunTally.Bytes += compared.size;
    LogMessage("Duplicate detected at " + duplicate + " (same as " + kept.Path + "; would be " +
               (RunOptions.DeleteForGood ? "deleted" : "moved to the trash") + ")");
    return true;
  }
  AtStep(TRemovalStep::kCompared, duplicate);
  std::string why_kept;
  Fate fate = Fate::kKept;
  fs::RemovalLock lock;
  const fs::LockResult locked = lock.Take({duplicate, compared}, {kept.Path, kept.Identity});
  if (locked == fs::LockResult::kHeld) {
    AtStep(TRemovalStep::kLocked, duplicate);
    fate = RemoveLocked(duplicate, compared, origin, &why_kept);
  } else {
    why_kept = WhyNotLocked(locked, lock.Error());
  }
  Count(fate, compared.size);
  LogMessage("Duplicate detected at " + duplicate + ". Deleting..." + Where(fate, kept.Path));
  if (fate == Fate::kKept) LogMessage("Cannot delete " + duplicate + ": " + why_kept);
  if (fate == Fate::kKeptWithoutTrash) LogMessage(KeptWithoutTrashLine(duplicate, why_kept));
  return fate != Fate::kKept && fate != Fate::kKeptWithoutTrash;
}

}  // namespace

// Registration: the rule that decides which files stay and which are deleted.

namespace {

// The last part of a path, which the scan never ends with a slash.
size_t NameLength(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path.size() : path.size() - slash - 1;
}

}  // namespace

bool KeepsLaterFound(const TImageEntry& registered, const TImageEntry& later, TKeepRule rule) {
  if (rule == TKeepRule::kFirstFound) return false;
  const int64_t registered_time = registered.Identity.modified_ns;
  const int64_t later_time = later.Identity.modified_ns;
  if (registered_time != later_time)
    return rule == TKeepRule::kOldest ? later_time < registered_time : later_time > registered_time;
  return NameLength(later.Path) < NameLength(registered.Path);
}

TImageEntry* TImageEntry::Create(const std::string& path, TFileOrigin origin,
                                 std::string* kept_path) {
  // One look at the entry gives its type, size and identity.
  return Create(std::string(path), fs::InspectEntry(path), nullptr, origin, kept_path);
}

TImageEntry* TImageEntry::Create(std::string&& path, const fs::EntryInfo& info,
                                 const uint64_t* sample, TFileOrigin origin,
                                 std::string* kept_path) {
  // Only regular files are registered: a link is not a file of its own, and opening a FIFO or a
  // device could block or have effects.
  if (info.kind != fs::EntryKind::kRegular) return nullptr;
  TImageEntry& entry = NewRegisteredEntry();
  entry.Path = std::move(path);
  entry.Size = info.size;
  entry.Identity = info.identity;
  // An empty file holds nothing to keep a copy of: its name is all it says (__init__.py, a
  // marker, a lock). Two are never duplicates, and none enters the size index, so none is read.
  if (entry.Size == 0) return &entry;
  // A sample is only of use, and only counts as read, where a file of this size came before: the
  // first file of a size joins the sample index when the second one arrives.
  if (sample && SizeIndex.Find(TBoxedInteger::Create(entry.Size))) {
    entry.Sample = *sample;
    entry.HasSample = true;
    DedupeReadStats.BytesRead += SampleBytes(entry.Size);
  }
  entry.Downloaded = origin == TFileOrigin::kDownloaded;
  if (TImageEntry* kept = entry.KeptCopy()) {
    // Of two equal files found in the folder, the run's rule says which stays. When it is this
    // one, the two swap names and identities: equal bytes give equal size, sample and digest, so
    // the registered entry stands for this file in every index as it is, and the file registered
    // before becomes the duplicate, removed under the same locks and checks.
    if (origin == TFileOrigin::kFound && !kept->Downloaded &&
        KeepsLaterFound(*kept, entry, RunOptions.Keep)) {
      std::swap(kept->Path, entry.Path);
      std::swap(kept->Identity, entry.Identity);
      RemoveDuplicate(entry, *kept, origin);
      return kept;
    }
    if (RemoveDuplicate(entry, *kept, origin) && kept_path) *kept_path = kept->Path;
    return nullptr;
  }
  // The first file of a size stays its size's entry: it is the one read when the second comes.
  if (!SizeIndex.Find(TBoxedInteger::Create(entry.Size)))
    SizeIndex.Insert(TBoxedInteger::Create(entry.Size), &entry);
  return &entry;
}

TImageEntry* TImageEntry::KeptCopy() {
  // Size: the first file of a size stays unread until a second one arrives.
  TImageEntry* first = SizeIndex.Find(TBoxedInteger::Create(Size));
  if (!first) return nullptr;
  if (!first->HasSample && !first->ReadFailed && SampleOrReport(*first)) SampleIndex.Add(*first);

  // Sample: a file whose sample no kept file of its size shares is new, read no further.
  if (!SampleOrReport(*this)) return nullptr;  // stays, registered by size only
  TImageEntry* newest = SampleIndex.Find(*this);
  if (!newest) {
    SampleIndex.Add(*this);
    return nullptr;
  }

  // Contents, directly: with one kept file of this size and sample, one read of each decides,
  // stopping at the first difference.
  if (!newest->SampleGroupDigested && !newest->PreviousSameSample) {
    TImageEntry& kept = *newest;
    const FileMatch match = CompareBytes(kept);
    if (match == FileMatch::kEqual) return &kept;
    SampleIndex.Add(*this);
    // Two paths to one file can never be told apart by comparing them: from here on the group
    // is told apart by digests, and the digest index holds the path kept first.
    if (match == FileMatch::kSameFile) {
      kept.GenerateHashAndInsert();
      SampleGroupDigested = true;
    }
    return nullptr;
  }

  // Contents, by digest: several kept files share this size and sample, so each is digested
  // once, and only the one with an equal digest is compared byte for byte.
  if (!newest->SampleGroupDigested) {
    for (TImageEntry* member = newest; member; member = member->PreviousSameSample)
      if (!member->HasHash && !member->ReadFailed) member->GenerateHashAndInsert();
    newest->SampleGroupDigested = true;
  }
  if (!HasHash && !DigestOrReport(*this)) return nullptr;
  TImageEntry* twin = HashIndex.Find(this);
  if (!twin) {
    HashIndex.Insert(this);
    SampleIndex.Add(*this);
    return nullptr;
  }
  // Equal digests are not proof: MD5 collisions are cheap to make. Only bytes that match, in a
  // different file that stays on disk, justify deleting this one. Otherwise it stays, out of the
  // digest index, which keeps one entry per digest.
  if (twin->Size == Size && CompareBytes(*twin) == FileMatch::kEqual) return twin;
  SampleIndex.Add(*this);
  return nullptr;
}

void TImageEntry::GenerateHashAndInsert() {
  if (!DigestOrReport(*this)) return;
  // An entry already there with this digest was kept beside this one (a second path to one file,
  // a file of another size, an MD5 collision): the digest index keeps the earlier one.
  if (HashIndex.Find(this)) return;
  HashIndex.Insert(this);
}

// The indexes and the entries they hold.

size_t TSampleIndex::SlotOf(const TImageEntry& entry) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = static_cast<size_t>(entry.Sample) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (!slot.newest || (slot.sample == entry.Sample && slot.newest->Size == entry.Size)) return i;
  }
}

TImageEntry* TSampleIndex::Find(const TImageEntry& entry) const {
  return slots_.empty() ? nullptr : slots_[SlotOf(entry)].newest;
}

void TSampleIndex::Add(TImageEntry& entry) {
  // At most three slots in four are used, so a probe ends soon.
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  Slot& slot = slots_[SlotOf(entry)];
  if (!slot.newest) {
    slot.sample = entry.Sample;
    ++count_;
  }
  entry.PreviousSameSample = slot.newest;
  entry.SampleGroupDigested = slot.newest && slot.newest->SampleGroupDigested;
  slot.newest = &entry;
}

void TSampleIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
  for (const Slot& slot : old)
    if (slot.newest) slots_[SlotOf(*slot.newest)] = slot;
}

namespace {

// The indexes of a scope not selected now, kept aside whole until it is selected again.
struct ScopeIndexes {
  TFlatMap<TBoxedInteger, TImageEntry*, TSizeHash> sizes;
  TSampleIndex samples;
  TDigestIndex digests;
};

std::string SelectedScope;
std::unordered_map<std::string, ScopeIndexes> ScopesAside;

}  // namespace

void SelectDuplicateScope(const std::string& scope) {
  if (scope == SelectedScope) return;
  ScopeIndexes& aside = ScopesAside[SelectedScope];
  aside.sizes = std::move(SizeIndex);
  aside.samples = std::move(SampleIndex);
  aside.digests = std::move(HashIndex);
  const auto chosen = ScopesAside.find(scope);
  if (chosen == ScopesAside.end()) {
    SizeIndex = TFlatMap<TBoxedInteger, TImageEntry*, TSizeHash>();
    SampleIndex = TSampleIndex();
    HashIndex = TDigestIndex();
  } else {
    SizeIndex = std::move(chosen->second.sizes);
    SampleIndex = std::move(chosen->second.samples);
    HashIndex = std::move(chosen->second.digests);
    ScopesAside.erase(chosen);
  }
  SelectedScope = scope;
}

void ResetIndexes() {
  HashIndex = TDigestIndex();
  SampleIndex = TSampleIndex();
  SizeIndex = TFlatMap<TBoxedInteger, TImageEntry*, TSizeHash>();
  ScopesAside.clear();
  SelectedScope.clear();
  EntryBlocks.clear();
  EntryBlocks.shrink_to_fit();
  EntryCount = 0;
  DryRunTally = TDryRunTally();
  AbortRequested = 0;
}

TImageEntry& NewRegisteredEntry() {
  const size_t block = EntryCount / kEntriesPerBlock;
  if (block == EntryBlocks.size())
    EntryBlocks.push_back(std::make_unique<TImageEntry[]>(kEntriesPerBlock));
  return EntryBlocks[block][EntryCount++ % kEntriesPerBlock];
}

void DropNewestEntry() {
  // The slot is made blank again, so that the next entry starts as a new one.
  --EntryCount;
  EntryBlocks[EntryCount / kEntriesPerBlock][EntryCount % kEntriesPerBlock] = TImageEntry();
}

size_t RegisteredEntryCount() {
  return EntryCount;
}
