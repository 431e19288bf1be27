#!/usr/bin/env python3
"""Runs our clean-up and three peers on hard-linked copies of one corpus and compares them.

compare_tools.py CORPUS WORKDIR DEDUPE_BENCH [--runs N] [--old OLD_DEDUPE_BENCH]
                 [--cli BRINDLE_CRAWL] [--memory] [--no-rescan] [--timeout SECONDS]

Each tool gets a fresh `cp -al` copy: tools only unlink files, so the copies share the corpus's
data. Before every run the corpus is read once, so that every tool meets a warm page cache (this
machine pages out file cache left untouched for about a minute). Runs alternate between the
tools. After each clean-up the same command runs once more on the folder it just cleaned: the
rescan. A surviving file's inode names the corpus file it came from, which tells whether every
tool kept exactly one file of every distinct content, and whether it kept the same files as ours
(and as the index of an older build, given --old).

--cli adds `brindle-crawl -r --delete --clean` as a tool (deleting for good, as the peers do).
--memory runs every tool under /usr/bin/time and adds its peak resident memory, in MB and in
bytes per file of the corpus. --no-rescan leaves the rescans out. --timeout stops a tool that
takes longer than SECONDS: its row shows the cap, and it is not run again.
"""

import argparse
import collections
import hashlib
import os
import re
import statistics
import subprocess
import sys
import time

SAMPLE_EDGE = 4096


def walk_files(tree):
    for root, _, files in os.walk(tree):
        for name in files:
            yield os.path.join(root, name)


def sample(path, size):
    with open(path, "rb") as f:
        if size <= 2 * SAMPLE_EDGE:
            return f.read()
        head = f.read(SAMPLE_EDGE)
        f.seek(size - SAMPLE_EDGE)
        return head + f.read()


def describe(corpus):
    """Content ids by inode, and the bytes any correct tool must read."""
    ids, by_size = {}, collections.defaultdict(list)
    for path in walk_files(corpus):
        h = hashlib.md5()
        with open(path, "rb") as f:
            while chunk := f.read(1 << 20):
                h.update(chunk)
        size = os.path.getsize(path)
        # Size is part of the key, so that even an MD5 collision could not merge two contents.
        ids[os.lstat(path).st_ino] = (size, h.hexdigest())
        by_size[size].append(path)
    # The samples of every file that shares its size; the whole of every file that shares size
    # and sample with another content; and one comparison of each copy with its original.
    must = 0
    for size, paths in by_size.items():
        if len(paths) < 2:
            continue
        must += len(paths) * min(size, 2 * SAMPLE_EDGE)
        groups = collections.defaultdict(set)
        for path in paths:
            groups[sample(path, size)].add(ids[os.lstat(path).st_ino])
        for contents in groups.values():
            if len(contents) > 1:
                must += len(contents) * size
    copies = collections.Counter(ids.values())
    must += sum(2 * size * (count - 1) for (size, _), count in copies.items())
    return ids, must


def survivors(tree, ids):
    found, paths = collections.Counter(), set()
    for path in walk_files(tree):
        found[ids[os.lstat(path).st_ino]] += 1
        paths.add(os.path.relpath(path, tree))
    return found, paths


def warm(corpus):
    subprocess.run(f"find '{corpus}' -type f -print0 | xargs -0 cat >/dev/null", shell=True,
                   check=True)


class TimedOut(Exception):
    pass


def timed(command, cwd, timeout=None, memory=False):
    """Seconds, standard output and peak resident memory in KB (None without `memory`)."""
    peak_file = os.path.join(cwd, "peak-rss.txt")
    if memory:
        command = ["/usr/bin/time", "-f", "%M", "-o", peak_file] + command
    start = time.perf_counter()
    try:
        # The log goes nowhere: a terminal or a pipe that nobody reads would be timed with it.
        out = subprocess.run(command, check=True, cwd=cwd, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, errors="replace",
                             timeout=timeout).stdout
    except subprocess.TimeoutExpired:
        raise TimedOut()
    seconds = time.perf_counter() - start
    peak = int(open(peak_file).read().split()[-1]) if memory else None
    return seconds, out, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("corpus")
    parser.add_argument("work")
    parser.add_argument("ours")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--old")
    parser.add_argument("--cli")
    parser.add_argument("--memory", action="store_true")
    parser.add_argument("--no-rescan", action="store_true")
    parser.add_argument("--timeout", type=float)
    args = parser.parse_args()
    args.ours = os.path.abspath(args.ours)
    args.old = args.old and os.path.abspath(args.old)
    ids, must_read = describe(args.corpus)
    distinct = set(ids.values())
    print(f"corpus: {len(ids)} files, {len(distinct)} distinct contents, "
          f"{sum(s for s, _ in distinct) / 1e9:.2f} GB distinct")
    tools = {
        "brindle (ours)": [args.ours, "-r"],
        "jdupes": ["jdupes", "-r", "-d", "-N", "-q"],
        "fdupes": ["fdupes", "-r", "-d", "-N", "-q"],
        "rdfind": ["rdfind", "-deleteduplicates", "true"],
    }
    if args.cli:
        tools["brindle-crawl (ours)"] = [os.path.abspath(args.cli), "-r", "--delete", "--clean"]
    times, rescans = collections.defaultdict(list), collections.defaultdict(list)
    peaks, capped = collections.defaultdict(list), set()
    kept, bytes_read = {}, []
    copy = os.path.join(args.work, "copy")
    for run in range(args.runs):
        for name, command in tools.items():
            if name in capped:
                continue
            subprocess.run(["rm", "-rf", copy], check=True)
            subprocess.run(["cp", "-al", args.corpus, copy], check=True)
            warm(args.corpus)
            try:
                seconds, out, peak = timed(command + [copy], args.work, args.timeout, args.memory)
            except TimedOut:
                print(f"{name}: stopped after {args.timeout:.0f} s", file=sys.stderr)
                capped.add(name)
                continue
            times[name].append(seconds)
            peaks[name].append(peak)
            if name == "brindle (ours)":
                bytes_read.append(int(re.search(r"bytes_read=(\d+)", out).group(1)))
            found, paths = survivors(copy, ids)
            if set(found) != distinct or max(found.values()) != 1:
                sys.exit(f"{name} did not keep exactly one file of every content")
            kept[name] = paths
            said = f"run {run + 1}: {name} {seconds:.2f} s"
            if args.memory:
                said += f", peak {peak / 1024:.1f} MB"
            print(said, file=sys.stderr)
            if args.no_rescan:
                continue
            warm(copy)
            rescans[name].append(timed(command + [copy], args.work)[0])
            if survivors(copy, ids)[1] != paths:
                sys.exit(f"{name} deleted something on its rescan")
    if args.old:
        subprocess.run(["rm", "-rf", copy], check=True)
        subprocess.run(["cp", "-al", args.corpus, copy], check=True)
        subprocess.run([args.old, "-r", copy], check=True, stdout=subprocess.DEVNULL)
        same = survivors(copy, ids)[1] == kept["brindle (ours)"]
        print(f"survivors identical to the older index: {'yes' if same else 'NO'}")
    ours = statistics.median(times["brindle (ours)"])
    print(f"bytes read by ours: {statistics.median(bytes_read) / 1e6:.1f} MB; "
          f"bytes that must be read: {must_read / 1e6:.1f} MB")
    head = ["tool", f"clean-up, median s ({args.runs} runs)", "ours / tool"]
    if args.memory:
        head += ["peak RSS, median MB", "bytes per file (peak / files)"]
    if not args.no_rescan:
        ours_rescan = statistics.median(rescans["brindle (ours)"])
        head += ["rescan, median s", "ours / tool (rescan)"]
    head.append("same survivors as ours")
    print("\n| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for name in tools:
        if name in capped and not times[name]:
            cells = [name, f"> {args.timeout:.0f} (stopped)", f"< {ours / args.timeout:.2f}"]
            cells += ["-"] * (len(head) - 3)
            print("| " + " | ".join(cells) + " |")
            continue
        median = statistics.median(times[name])
        cells = [name, f"{median:.2f}", f"{ours / median:.2f}"]
        if args.memory:
            peak = statistics.median(peaks[name])
            cells += [f"{peak / 1024:.1f}", f"{peak * 1024 / len(ids):.0f}"]
        if not args.no_rescan:
            rescan = statistics.median(rescans[name])
            cells += [f"{rescan:.2f}", f"{ours_rescan / rescan:.2f}"]
        same = "yes" if kept[name] == kept["brindle (ours)"] else "no (other copy kept)"
        print("| " + " | ".join(cells + [same]) + " |")

if __name__ == "__main__":
    main()
