#!/usr/bin/env python3
"""Where a clean-up through the window spends its time, from a profile of window-clean-bench.

clean_profile.py PERF_SCRIPT_OUTPUT

The input is `perf script -F tid,ip,sym` of a `perf record --call-graph dwarf` of one
window-clean-bench run. Samples of the process's first thread outside the run (the window's start,
the settling before the click and after the run) are left out; the others are shared out by the
first thing that their call stack holds, in this order:

  main thread   trash (GIO)            moving a duplicate to the trash (fs::MoveToTrash)
                window refresh, pump   repainting the window, the status bar, handling its events
                log                    the lines logged and their hand-over to the log view
                index, scan batches    the rest of the run: the duplicate index, the batches of the
                                       walk, reading and comparing files
  other threads walk                   the folder walk's thread (and any other, named by the
                                       function at the bottom of its stack)
"""

import collections
import sys


def read_samples(path):
    samples, current = [], None
    for line in open(path, errors="replace"):
        if not line.strip():
            if current:
                samples.append(current)
            current = None
        elif not line[0].isspace():
            current = (line.split()[0], [])
        elif current is not None:
            parts = line.split(None, 1)
            current[1].append(parts[1].strip() if len(parts) > 1 else "?")
    if current:
        samples.append(current)
    return samples


def holds(stack, *names):
    return any(name in frame for frame in stack for name in names)


def main():
    samples = read_samples(sys.argv[1])
    threads = collections.Counter(tid for tid, _ in samples)
    main_tid = min(threads, key=int)  # the process's first thread has the lowest id
    shares = collections.Counter()
    outside = 0
    for tid, stack in samples:
        if tid != main_tid:
            shares["walk thread (and other threads)"] += 1
        elif not holds(stack, "ThreadedCrawl"):
            outside += 1
        elif holds(stack, "MoveToTrash", "g_file_trash"):
            shares["main thread: trash (GIO)"] += 1
        elif holds(stack, "RepaintAndPump", "PumpMessages", "ShowProgress", "Yield",
                   "wxWindow::Update", "g_main_context", "SetStatusField"):
            shares["main thread: window refresh, pump"] += 1
        elif holds(stack, "FlushLog", "AppendLog", "FinishCrawl"):
            shares["main thread: log (lines, hand-over)"] += 1
        else:
            shares["main thread: index, scan batches"] += 1
    total = sum(shares.values())
    print(f"{total} samples in the run ({outside} of the window's start and settling left out)")
    print("\n| where | share of the run's samples |")
    print("|---|---|")
    for name, count in sorted(shares.items(), key=lambda item: -item[1]):
        print(f"| {name} | {100 * count / total:.1f}% |")


if __name__ == "__main__":
    main()
