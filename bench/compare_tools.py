#!/usr/bin/env python3
"""Runs our clean-up and three peers on hard-linked copies of one corpus and compares them.

compare_tools.py CORPUS WORKDIR DEDUPE_BENCH

Each tool gets a fresh `cp -al` copy: tools only unlink files, so the copies share the corpus's
data and its warm page cache. A surviving file's inode names the corpus file it came from, which
tells whether every tool kept exactly one file of every distinct content.
"""

import collections
import hashlib
import os
import statistics
import subprocess
import sys
import time

RUNS = 3


def content_ids(corpus):
    ids = {}
    for root, _, files in os.walk(corpus):
        for name in files:
            path = os.path.join(root, name)
            h = hashlib.md5()
            with open(path, "rb") as f:
                while chunk := f.read(1 << 20):
                    h.update(chunk)
            # Size is part of the key, so that even an MD5 collision could not merge two contents.
            ids[os.lstat(path).st_ino] = (os.path.getsize(path), h.hexdigest())
    return ids


def survivors(tree, ids):
    found = collections.Counter()
    paths = set()
    for root, _, files in os.walk(tree):
        for name in files:
            path = os.path.join(root, name)
            found[ids[os.lstat(path).st_ino]] += 1
            paths.add(os.path.relpath(path, tree))
    return found, paths


def main():
    corpus, work, ours = sys.argv[1:4]
    ids = content_ids(corpus)
    distinct = set(ids.values())
    print(f"corpus: {len(ids)} files, {len(distinct)} distinct contents, "
          f"{sum(s for s, _ in distinct) / 1e9:.2f} GB distinct")
    tools = {
        "brindle (ours)": [ours, "-r"],
        "jdupes": ["jdupes", "-r", "-d", "-N", "-q"],
        "fdupes": ["fdupes", "-r", "-d", "-N", "-q"],
        "rdfind": ["rdfind", "-deleteduplicates", "true"],
    }
    times = collections.defaultdict(list)
    kept = {}
    for _ in range(RUNS):
        for name, command in tools.items():
            copy = os.path.join(work, "copy")
            subprocess.run(["rm", "-rf", copy], check=True)
            subprocess.run(["cp", "-al", corpus, copy], check=True)
            start = time.perf_counter()
            subprocess.run(command + [copy], check=True, cwd=work, stdout=subprocess.DEVNULL)
            times[name].append(time.perf_counter() - start)
            found, paths = survivors(copy, ids)
            if set(found) != distinct or max(found.values()) != 1:
                sys.exit(f"{name} did not keep exactly one file of every content")
            kept[name] = paths
    ours_median = statistics.median(times["brindle (ours)"])
    print("\n| tool | median seconds (3 runs) | ratio to ours | same survivors as ours |")
    print("|---|---|---|---|")
    for name in tools:
        median = statistics.median(times[name])
        same = "yes" if kept[name] == kept["brindle (ours)"] else "no (other copy kept)"
        print(f"| {name} | {median:.2f} | {median / ours_median:.2f} | {same} |")


if __name__ == "__main__":
    main()
