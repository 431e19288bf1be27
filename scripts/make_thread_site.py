#!/usr/bin/env python3
"""Writes one thread of the board /nat/ as the test board server (or nginx) serves it.

make_thread_site.py SITE HOST THREAD COUNT MIN_BYTES MAX_BYTES
    [--seed N] [--name-base N] [--slow-from I] [--duplicate-at I]

SITE/HOST/chan/nat/res/THREAD.html links COUNT images SITE/i.HOST/chan/nat/src/NAME.jpg of
MIN_BYTES to MAX_BYTES random bytes behind a JPEG signature, named NAME-BASE + 1, + 2, ...
SITE/urls-THREAD.txt lists their addresses. --slow-from I makes images I and later trickle in
(4 KiB every 50 ms, through SITE/_routes.json); --duplicate-at I links a copy of the first image
at position I.
"""

import argparse
import json
import os
import random

JPEG_SIGNATURE = b"\xff\xd8\xff\xe0"


def main():
    parser = argparse.ArgumentParser()
    for name in ("site", "host", "thread"):
        parser.add_argument(name)
    for name in ("count", "min_bytes", "max_bytes"):
        parser.add_argument(name, type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--name-base", type=int, default=0)
    parser.add_argument("--slow-from", type=int, default=0)
    parser.add_argument("--duplicate-at", type=int, default=0)
    args = parser.parse_args()
    rng = random.Random(args.seed)

    src = os.path.join(args.site, "i." + args.host, "chan", "nat", "src")
    os.makedirs(src, exist_ok=True)
    routes_path = os.path.join(args.site, "_routes.json")
    routes = json.load(open(routes_path)) if os.path.exists(routes_path) else {}
    links, total, first = [], 0, None
    for i in range(1, args.count + 1):
        name = f"{args.name_base + i}.jpg"
        size = rng.randint(args.min_bytes, args.max_bytes)
        data = JPEG_SIGNATURE + rng.randbytes(max(0, size - len(JPEG_SIGNATURE)))
        first = first or data
        total += len(data)
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)
        links.append(f"i.{args.host}/chan/nat/src/{name}")
        if args.slow_from and i >= args.slow_from:
            routes[links[-1]] = {"chunk": 4096, "delay": 0.05}
    if args.duplicate_at:
        name = f"{args.name_base + args.count + 9999}.jpg"
        with open(os.path.join(src, name), "wb") as f:
            f.write(first)
        links.insert(args.duplicate_at - 1, f"i.{args.host}/chan/nat/src/{name}")

    pages = os.path.join(args.site, args.host, "chan", "nat", "res")
    os.makedirs(pages, exist_ok=True)
    with open(os.path.join(pages, args.thread + ".html"), "w") as f:
        f.write("".join(f"<a href='http://{link}'>{link}</a>\n" for link in links))
    with open(os.path.join(args.site, f"urls-{args.thread}.txt"), "w") as f:
        f.write("\n".join(links) + "\n")
    with open(routes_path, "w") as f:
        json.dump(routes, f)
    print(f"thread {args.thread}: {len(links)} images, {total / 1e6:.1f} MB")


if __name__ == "__main__":
    main()
