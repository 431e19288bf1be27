#!/usr/bin/env bash
# Plants one-line faults in the code that decides which files are kept and which are deleted, one
# at a time, in a copy of the tree, and runs the tests against each. A fault the tests notice is
# "killed"; one that "survived" is a rule no test pins. Run by hand, not in CI: it builds the
# tests once (a few minutes on two cores), then each fault costs a rebuild of one or two files
# and a test run.
#
#   scripts/mutants.sh [NAME...]   every fault of the table, or only the ones named
#
# The copy holds the tracked files of the working tree as they are, uncommitted edits included.
# MUTANTS_WORK=DIR keeps the copy and its build in DIR, so that the next run rebuilds only what
# changed; without it they go to a temporary folder that is removed at the end.
#
# Exit status: 0 when every fault not marked equivalent is killed; 1 when one survived or a
# fault marked equivalent was killed; 2 when the tests fail with no fault planted, a fault's text
# is not found exactly once, or a fault does not build.
set -euo pipefail
cd "$(dirname "$0")/.."

# The table: mutant NAME FILE WHAT FIND REPLACE [EQUIVALENT]
# FIND must occur exactly once in FILE, so the table cannot go stale unnoticed. EQUIVALENT, when
# given, marks a fault that changes no outcome and says why; it is expected to survive.
NAMES=() FILES=() WHATS=() FINDS=() REPLACES=() EQUIVALENTS=()
mutant() {
  NAMES+=("$1") FILES+=("$2") WHATS+=("$3") FINDS+=("$4") REPLACES+=("$5") EQUIVALENTS+=("${6:-}")
}

# Three that once survived every test.
mutant digest-first-buffer-only dedupe/image_entry.cpp \
  "the digest covers only the first 256 KiB buffer" \
  'for (int64_t left = Size; left > 0;' \
  'for (int64_t left = std::min(Size, kHashBufferSize); left > 0;'
mutant equal-digests-trusted dedupe/duplicate_index.cpp \
  "equal digests in a sample group taken as proof: the bytes are compared, the verdict ignored" \
  'if (twin->Size == Size && CompareBytes(*twin) == FileMatch::kEqual) return twin;' \
  'if (twin->Size == Size && (static_cast<void>(CompareBytes(*twin)), true)) return twin;'
mutant one-thread-scan-registers-nothing dedupe/folder_scan.cpp \
  "the scan without a walk thread registers nothing" \
  'bool Take(TWalkBatch&& batch) override { return RegisterBatch(batch); }' \
  'bool Take(TWalkBatch&& batch) override { return (void)batch, true; }'

# Four the tests caught already.
mutant hard-link-taken-for-a-copy dedupe/file_compare.cpp \
  "two paths to one file compare as a copy" \
  'return FileMatch::kSameFile;' \
  'return FileMatch::kEqual;'
mutant delete-without-identity-check dedupe/duplicate_index.cpp \
  "a duplicate deleted by name, whatever file holds the name by then" \
  'fs::DeleteIfUnchanged(path, compared)' \
  '(fs::DeleteFile(path) ? 0 : errno)'
mutant backslash-name-walked dedupe/folder_walk.cpp \
  "a name with a backslash registered" \
  "if (name.find('\\\\') != std::string::npos) continue;" \
  ''
mutant link-search-resumes-after-match crawler/pattern.cpp \
  "the link search resumes after the whole match, not after its last group" \
  '      resume = ovector[2 * group + 1];' \
  '      resume = ovector[1];'

# The rest of the rules that keep or delete a file.
mutant newest-copy-survives dedupe/folder_scan.cpp \
  "each batch registered last file first, so the copy met last survives" \
  'for (TWalkedFile& file : batch.Files) {' \
  'for (TWalkedFile& file : std::vector<TWalkedFile>(batch.Files.rbegin(), batch.Files.rend())) {'
mutant walk-ignores-recursion dedupe/folder_walk.cpp \
  "subfolders scanned when the scan is not recursive" \
  'kind == fs::EntryKind::kDirectory && recursive_' \
  'kind == fs::EntryKind::kDirectory'
mutant walk-follows-links dedupe/folder_walk.cpp \
  "links to folders walked into" \
  'kind == fs::EntryKind::kDirectory && recursive_' \
  '(kind == fs::EntryKind::kDirectory || kind == fs::EntryKind::kSymlink) && recursive_'
mutant temporary-registered dedupe/folder_walk.cpp \
  "a download's temporary that is still being written registered as a file" \
  $'      fs::RemoveIfAbandoned(prefix + name);\n      return true;' \
  '      fs::RemoveIfAbandoned(prefix + name);'
mutant live-temporary-deleted dedupe/folder_walk.cpp \
  "a download's temporary deleted without asking whether its writer still holds it" \
  'fs::RemoveIfAbandoned(prefix + name);' \
  'fs::DeleteFile(prefix + name);'
mutant special-file-registered dedupe/duplicate_index.cpp \
  "links, FIFOs and sockets registered, and opened when judged" \
  'if (info.kind != fs::EntryKind::kRegular) return nullptr;' \
  'if (info.kind == fs::EntryKind::kNothing) return nullptr;'
mutant unreadable-file-read-again dedupe/duplicate_index.cpp \
  "the first file of a size read again after its read failed" \
  '!first->HasSample && !first->ReadFailed && ' \
  '!first->HasSample && '
mutant sample-groups-mix-sizes dedupe/duplicate_index.cpp \
  "files of two sizes with one sample fingerprint put in one group" \
  'slot.sample == entry.Sample && slot.newest->Size == entry.Size' \
  'slot.sample == entry.Sample'
mutant sample-group-forgets-members dedupe/duplicate_index.cpp \
  "a group's newest member loses the link to the members before it" \
  'entry.PreviousSameSample = slot.newest;' \
  'entry.PreviousSameSample = nullptr;'
mutant group-flag-not-passed-on dedupe/duplicate_index.cpp \
  "a newcomer to a digested group does not carry the group's flag" \
  'entry.SampleGroupDigested = slot.newest && slot.newest->SampleGroupDigested;' \
  'entry.SampleGroupDigested = false;' \
  "every member of a digested group has its digest already, so the walk over the members that the flag spares reads nothing and decides nothing"
mutant compared-newcomer-left-out dedupe/duplicate_index.cpp \
  "a file compared with the one kept file of its sample and kept stays out of the group" \
  $'if (match == FileMatch::kEqual) return &kept;\n    SampleIndex.Add(*this);' \
  'if (match == FileMatch::kEqual) return &kept;'
mutant comparison-verdict-widened dedupe/duplicate_index.cpp \
  "any comparison that found no difference (same file, changed, unreadable) taken as a copy" \
  'if (match == FileMatch::kEqual) return &kept;' \
  'if (match != FileMatch::kDifferent) return &kept;'
mutant new-digest-left-out dedupe/duplicate_index.cpp \
  "a file told apart by a new digest stays out of the digest index" \
  $'    HashIndex.Insert(this);\n    SampleIndex.Add(*this);' \
  '    SampleIndex.Add(*this);'
mutant digest-twin-size-unchecked dedupe/duplicate_index.cpp \
  "a longer file with an equal digest compared over the newcomer's size only" \
  'twin->Size == Size && CompareBytes' \
  'CompareBytes'
mutant changed-file-taken-as-registered dedupe/file_compare.cpp \
  "a file read or compared though it changed since it was registered" \
  'return now == registered ? FileMatch::kEqual : FileMatch::kChanged;' \
  'return FileMatch::kEqual;'
mutant newcomer-identity-unchecked dedupe/file_compare.cpp \
  "the newcomer compared though it changed since it was registered" \
  '{OpenRegistered(kept, &a), OpenRegistered(candidate, &b)}' \
  '{OpenRegistered(kept, &a), (static_cast<void>(OpenRegistered(candidate, &b)), FileMatch::kEqual)}'
mutant compare-past-short-read dedupe/file_compare.cpp \
  "the byte comparison goes on after a read that came back short" \
  'if (a.ReadFully(buffer_a, n) != n || b.ReadFully(buffer_b, n) != n)' \
  'if ((static_cast<void>(a.ReadFully(buffer_a, n)), static_cast<void>(b.ReadFully(buffer_b, n)), false))'
mutant compare-first-chunk-only dedupe/file_compare.cpp \
  "the byte comparison stops after its first 256 KiB chunk" \
  'for (int64_t left = size; left > 0;' \
  'for (int64_t left = std::min(size, kCompareChunkBytes); left > 0;'
mutant digest-over-short-read dedupe/image_entry.cpp \
  "a digest taken over a read that came back short" \
  'if (file.ReadFully(HashBuffer, n) != n) return false;' \
  'file.ReadFully(HashBuffer, n);'

# Where a duplicate goes, and the locks that keep two copies of the program from removing both
# files of a pair; these rules live in platform/, and their faults are planted there.
mutant lock-not-taken platform/removal_lock.cpp \
  "a duplicate removed without taking the locks another copy of the program respects" \
  'if (file->TryLock(exclusive)) return LockResult::kHeld;' \
  'return LockResult::kHeld;'
mutant kept-identity-unchecked platform/removal_lock.cpp \
  "the kept file not checked, under the locks, to be the file compared" \
  'if (result == LockResult::kHeld && !StillTheFileSeen(kept_, kept))' \
  'if (false)'
mutant kept-locked-exclusively platform/removal_lock.cpp \
  "the kept file locked exclusively, so that two duplicates of it cannot go at once" \
  'OpenLocked(kept, /*exclusive=*/false,' \
  'OpenLocked(kept, /*exclusive=*/true,'
mutant trash-fallback-unsaid dedupe/duplicate_index.cpp \
  "a duplicate no trash takes kept, said and counted as moved to the trash" \
  '  return Fate::kKeptWithoutTrash;' \
  '  return Fate::kTrashed;'
mutant found-file-discarded dedupe/duplicate_index.cpp \
  "a duplicate found in the folder deleted for good as a download is, not moved to the trash" \
  'if (origin == TFileOrigin::kDownloaded)' \
  'if (origin == TFileOrigin::kDownloaded || origin == TFileOrigin::kFound)'
mutant scan-files-taken-for-downloads dedupe/folder_scan.cpp \
  "the scan registers the files it finds as downloads of the run, which are discarded" \
  'file.HasSample ? &file.Sample : nullptr);' \
  'file.HasSample ? &file.Sample : nullptr, TFileOrigin::kDownloaded);'
mutant delete-for-good-ignored dedupe/duplicate_index.cpp \
  "a run that deletes for good moves found duplicates to the trash all the same" \
  'if (RunOptions.DeleteForGood)' \
  'if (false)'
mutant trash-without-identity-check dedupe/duplicate_index.cpp \
  "a duplicate moved to the trash by name, whatever file holds the name by then" \
  'if (!(fs::InspectEntry(path).identity == compared)) {' \
  'if (false) {'
mutant trash-folder-walked dedupe/folder_walk.cpp \
  "the desktop's trash folders scanned, their files kept over the live ones" \
  '!trash_.IsTrash(prefix, name, folder.get())' \
  'true'

# No run ends as if it had seen every file when it has not.
mutant listing-error-swallowed dedupe/folder_walk.cpp \
  "a folder that cannot be listed passed over without a line" \
  'if (error != 0) AddUnread(prefix, error);' \
  '(void)error;'
mutant folder-open-error-swallowed dedupe/folder_walk.cpp \
  "a subfolder that cannot be opened passed over without a line" \
  'if (error != ELOOP && error != ENOTDIR) AddUnread(path + "/", error);' \
  '(void)path;'
mutant open-folders-unbounded dedupe/folder_walk.cpp \
  "the folders held open by the walk and its queued batches bounded by nothing" \
  'fs::OpenFileLimit() / 4, 8, 1024' \
  'fs::OpenFileLimit() * 1000, 8, 1 << 30'

# Transfers and the watch.
mutant http2-error-final crawler/retry_policy.cpp \
  "an HTTP/2 framing error taken as final instead of transient" \
  $'    case CURLE_HTTP2:\n' \
  ''
mutant http2-stream-reset-final crawler/retry_policy.cpp \
  "an HTTP/2 stream reset taken as final instead of transient" \
  $'    case CURLE_HTTP2_STREAM:\n' \
  ''
mutant tls-handshake-final crawler/retry_policy.cpp \
  "a failed TLS handshake taken as final instead of transient" \
  $'    case CURLE_SSL_CONNECT_ERROR:\n' \
  ''
mutant 503-throttles crawler/retry_policy.cpp \
  "a 503 halves the transfers at once, as only a 429 should" \
  'verdict.Throttle = status == 429;' \
  'verdict.Throttle = status == 429 || status == 503;'
mutant gone-image-asked-again crawler/image_downloads.cpp \
  "an image answered 410 Gone asked for again at every check of a watch" \
  'result.Status == 404 || result.Status == 410' \
  'result.Status == 404'
mutant twice-linked-left-open crawler/link_ledger.cpp \
  "an address linked twice, failed once and settled the other time, makes every later check unconditional" \
  'if (!settled_now_.count(address)) pass_left_open_ = true;' \
  'pass_left_open_ = true;'
mutant validators-wiped crawler/page_fetch.cpp \
  "a changed page sent without validators wipes the last ones" \
  'if (reply.ETag.empty() && reply.LastModified.empty()) return sent;' \
  '(void)sent;'
mutant unasked-304-taken crawler/retry_policy.cpp \
  "a 304 to a request that sent no validator taken as the page unchanged" \
  'end.Conditional ? std::string() : kUnaskedNotModified' \
  'std::string()'

# The trash and the locks.
mutant kept-path-unchecked platform/removal_lock.cpp \
  "the kept file checked under the locks as it was opened, not what its path names by then" \
  '!StillTheFileSeen(kept_, kept))' \
  '!OpenIsTheFileSeen(kept_, kept))'
mutant trash-told-by-name-only platform/trash.cpp \
  "a home's trash not told by its shape: another user's, or one in a copied home, is scanned" \
  'return name == "Trash" && holds_folder("files") && holds_folder("info");' \
  'return false;'
mutant no-trash-deletes-for-good dedupe/duplicate_index.cpp \
  "a found duplicate no trash takes deleted for good in a run not asked to delete" \
  '  return Fate::kKeptWithoutTrash;' \
  '  return DeleteForGood(path, compared, Fate::kDeletedForGood, why_kept);'
mutant empty-files-judged dedupe/duplicate_index.cpp \
  "empty files judged as any other, so that of two empty files one goes" \
  '  if (entry.Size == 0) return &entry;' \
  ''
mutant system-tree-below-taken platform/paths.cpp \
  "a folder below /usr, /etc and the other system trees taken for a run" \
  'if (top == tree) return top;' \
  'if (path == tree) return top;'
mutant root-folder-taken platform/paths.cpp \
  "the file system's root taken for a run" \
  '  if (path == "/") return path;' \
  ''

# The copy kept.
mutant keep-rule-ignored dedupe/duplicate_index.cpp \
  "the copy met first always stays, whatever the rule asked" \
  '  const int64_t registered_time = registered.Identity.modified_ns;' \
  '  return false; const int64_t registered_time = registered.Identity.modified_ns;'
mutant keep-first-found-ignored dedupe/duplicate_index.cpp \
  "first found keeps by times and names, as the other rules do" \
  '  if (rule == TKeepRule::kFirstFound) return false;' \
  ''
mutant keep-times-reversed dedupe/duplicate_index.cpp \
  "oldest keeps the newest and newest the oldest" \
  'later_time < registered_time : later_time > registered_time;' \
  'later_time > registered_time : later_time < registered_time;'
mutant keep-tie-to-later dedupe/duplicate_index.cpp \
  "of equal times and equal name lengths, the copy met last stays" \
  '  return NameLength(later.Path) < NameLength(registered.Path);' \
  '  return NameLength(later.Path) <= NameLength(registered.Path);'
mutant keep-path-length dedupe/duplicate_index.cpp \
  "the whole path's length, not the name's, breaks a tie of times" \
  '  return slash == std::string::npos ? path.size() : path.size() - slash - 1;' \
  '  return path.size();'
mutant keep-identity-left dedupe/duplicate_index.cpp \
  "the entry taken over keeps the identity of the file it stood for" \
  '      std::swap(kept->Identity, entry.Identity);' \
  ''
mutant keep-download-replaced dedupe/duplicate_index.cpp \
  "a file found in the folder replaces an equal image the run downloaded" \
  'origin == TFileOrigin::kFound && !kept->Downloaded &&' \
  'origin == TFileOrigin::kFound &&'
mutant dry-run-removes dedupe/duplicate_index.cpp \
  "a dry run removes the duplicates it lists" \
  '  if (RunOptions.DryRun && origin == TFileOrigin::kFound) {' \
  '  if (false) {'

# What keeps a video, the sizes the filters keep, and the folders of a run with one per thread.
mutant mp4-whole-without-moov crawler/video_format.cpp \
  "an MP4 file sent without a length is whole with its media data but no movie header" \
  'has_moov_ && has_mdat_ &&' \
  'has_mdat_ &&'
mutant mp4-fragments-unclosed crawler/video_format.cpp \
  "a fragmented MP4 file is whole before its closing index" \
  '         (!fragmented_ || after_mfra_);' \
  '         true;'
mutant webm-element-past-segment crawler/video_format.cpp \
  "a WebM element that runs past its Segment's end is walked as if it fitted" \
  '  if (size > segment_end_ - offset_) return Break();' \
  '' \
  "an element past the end can never end exactly where the Segment does, and the next one is refused as past the end, so such a file is never taken whole; only the moment the walk gives up changes"
mutant size-filter-twice-the-largest report/image_filters.cpp \
  "files up to twice the largest size are kept" \
  'if (MaxSize > 0 && size > MaxSize) return LargerText();' \
  'if (MaxSize > 0 && size > 2 * MaxSize) return LargerText();'
mutant thread-folder-left-empty crawler/thread_crawl.cpp \
  "a thread that keeps no image leaves its new, empty folder behind" \
  '    RemoveEmptyThreadFolders(run_.Destination, board_, thread_id_, missing);' \
  ''
mutant users-empty-folder-removed crawler/thread_folder.cpp \
  "a thread's folder that was there before the run is removed when it is empty" \
  '  if (before.Thread) fs::RemoveEmptyFolder(Below(board_path, thread_id));' \
  '  fs::RemoveEmptyFolder(Below(board_path, thread_id));'

TESTS=(dedupe/dedupe_tests platform/platform_tests crawler/crawler_tests)
TEST_TIMEOUT=${TEST_TIMEOUT:-300}  # seconds for one test program; a fault that hangs is killed

if [ -n "${MUTANTS_WORK:-}" ]; then
  WORK=$(realpath -m "$MUTANTS_WORK")
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/brindle-mutants.XXXXXX")
  trap 'rm -rf "$WORK"' EXIT
fi
SRC=$WORK/src BUILD=$WORK/build LOG=$WORK/test.log

# Copies the tracked files into the copy, each only when it differs, so that a kept build
# rebuilds only what changed.
sync_tree() {
  local file
  git ls-files -z | while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    if ! cmp -s "$file" "$SRC/$file"; then
      mkdir -p "$SRC/$(dirname "$file")"
      cp "$file" "$SRC/$file"
    fi
  done
}

# Replaces FIND by REPLACE in FILE, or only counts when REPLACE is not given; fails unless FIND
# occurs exactly once.
edit_once() {
  python3 - "$@" <<'EOF'
import sys
path, find = sys.argv[1], sys.argv[2]
text = open(path).read()
count = text.count(find)
if count != 1:
    sys.exit(f"{path}: the text occurs {count} times, not once: {find!r}")
if len(sys.argv) > 3:
    open(path, "w").write(text.replace(find, sys.argv[3]))
EOF
}

build() {
  cmake --build "$BUILD" --target "${TESTS[@]##*/}" >"$LOG" 2>&1
}

# Runs the test programs in turn, stopping at the first failure; prints the one that failed and
# its first failing test.
run_tests() {
  local test status
  for test in "${TESTS[@]}"; do
    status=0
    GTEST_FAIL_FAST=1 timeout "$TEST_TIMEOUT" "$BUILD/$test" --gtest_brief=1 >"$LOG" 2>&1 ||
      status=$?
    [ $status -eq 0 ] && continue
    local first
    first=$(grep -m1 -o '^\[  FAILED  \] [^ ,]*' "$LOG" | cut -c14- || true)
    [ $status -eq 124 ] && first="timed out"
    echo "${test##*/} (${first:-crashed})"
    return 1
  done
}

# True when the first word is one of the others.
one_of() {
  local word=$1 other
  shift
  for other in "$@"; do [ "$other" = "$word" ] && return 0; done
  return 1
}

broken=0
for wanted in "$@"; do
  one_of "$wanted" "${NAMES[@]}" || { echo "No fault is named $wanted" >&2; exit 2; }
done
for i in "${!NAMES[@]}"; do
  if ! edit_once "${FILES[$i]}" "${FINDS[$i]}"; then
    echo "${NAMES[$i]}: the table no longer matches the code" >&2
    broken=1
  fi
done
[ $broken -eq 0 ] || exit 2

echo "== Copy and build in $WORK"
mkdir -p "$SRC"
sync_tree
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLE_GUI=OFF >/dev/null
build || { cat "$LOG"; exit 2; }
if failed=$(run_tests); then
  echo "The tests pass with no fault planted."
else
  cat "$LOG"
  echo "$failed fails with no fault planted." >&2
  exit 2
fi

echo "== Faults"
killed=0 survived=0 equivalent=0 wrong=0 total=0
for i in "${!NAMES[@]}"; do
  name=${NAMES[$i]} file=${FILES[$i]} reason=${EQUIVALENTS[$i]}
  [ $# -eq 0 ] || one_of "$name" "$@" || continue
  total=$((total + 1))
  start=$SECONDS
  cp "$SRC/$file" "$WORK/pristine"
  edit_once "$SRC/$file" "${FINDS[$i]}" "${REPLACES[$i]}"
  if ! build; then
    cp "$WORK/pristine" "$SRC/$file"
    cat "$LOG"
    echo "$name: the fault does not build" >&2
    broken=1
    continue
  fi
  if failed=$(run_tests); then
    outcome=survived
    if [ -n "$reason" ]; then
      equivalent=$((equivalent + 1))
      note="equivalent: $reason"
    else
      wrong=$((wrong + 1))
      note="no test notices: ${WHATS[$i]}"
    fi
    survived=$((survived + 1))
  else
    outcome=killed
    killed=$((killed + 1))
    note="by $failed"
    if [ -n "$reason" ]; then
      wrong=$((wrong + 1))
      note+=", though marked equivalent"
    fi
  fi
  cp "$WORK/pristine" "$SRC/$file"
  printf '%-8s %-34s %4ss  %s\n' "$outcome" "$name" $((SECONDS - start)) "$note"
done

echo "$total faults: $killed killed, $survived survived ($equivalent marked equivalent)"
[ $broken -eq 0 ] || exit 2
[ $wrong -eq 0 ] || exit 1
