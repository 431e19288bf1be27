#!/usr/bin/env python3
"""Prints the markdown table of the network mode of crawl_vs_curl.sh.

network_table.py WORK RUNS TOOLS SCENARIO...

TOOLS is "ours curl curl-N ..."; each SCENARIO is RTT-THREAD-CAP, whose runs are the lines
"seconds=S at_once=M" of WORK/times/SCENARIO.TOOL. Threads are described from
WORK/site/urls-THREAD.txt and the files it names.
"""

import os
import re
import statistics
import sys


def describe_thread(site, thread):
    links = open(os.path.join(site, f"urls-{thread}.txt")).read().split()
    total = sum(os.path.getsize(os.path.join(site, link)) for link in links)
    return f"{len(links):,} images, {total / 1e6:.0f} MB"


def read_runs(path):
    runs = [re.search(r"seconds=([0-9.]+) at_once=(\S+)", line).groups()
            for line in open(path)]
    seconds = statistics.median(float(s) for s, _ in runs)
    at_once = sorted({a for _, a in runs}, key=lambda a: int(a) if a.isdigit() else -1)
    return seconds, "/".join(at_once)


def tool_name(tool):
    return "curl, one connection" if tool == "curl" else f"`curl --parallel-max {tool[5:]}`"


def main():
    work, runs, tools, scenarios = sys.argv[1], sys.argv[2], sys.argv[3].split(), sys.argv[4:]
    curls = tools[1:]
    header = (["RTT", "cap", "thread", f"ours, median s ({runs} runs)"] +
              [f"{tool_name(t)}, s" for t in curls] +
              [f"ours / {tool_name(t)}" for t in curls] +
              ["most connections at once, in the order above"])
    print("\n| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for scenario in scenarios:
        rtt, thread, cap = scenario.split("-")
        results = {t: read_runs(os.path.join(work, "times", f"{scenario}.{t}")) for t in tools}
        ours = results["ours"][0]
        row = [f"{rtt} ms" if rtt != "0" else "0 (loopback)",
               f"{cap} Mbit/s" if cap != "0" else "none",
               describe_thread(os.path.join(work, "site"), thread),
               f"{ours:.2f}"]
        row += [f"{results[t][0]:.2f}" for t in curls]
        row += [f"{ours / results[t][0]:.2f}" for t in curls]
        row += [", ".join(results[t][1] for t in tools)]
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
