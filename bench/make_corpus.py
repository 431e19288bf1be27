#!/usr/bin/env python3
"""Makes a folder tree of image-like files for the duplicate benchmarks.

make_corpus.py OUT FILES [--kind mixed|download|small|tiny]

mixed     sizes spread like real images (log-normal around 200 KB, from 20 KB to 3 MB) in 220
          folders; 10% of the files are exact copies of another file, and 5% have the size of
          another file but content of their own.
download  like a real download folder: 50 KB to 3 MB in 20 folders, most files sharing their size
          with others and all sharing their first 16 KiB (one JPEG-like header), differing only
          later; 15% exact copies.
small     1 to 8 KB in a tree 6 levels deep; 10% exact copies.
tiny      16 B to 64 KiB, sizes spread evenly on a log scale (so most files share their size with
          many others), in 1,000 folders (40 in each of 25); 10% exact copies.
"""

import argparse
import math
import os
import random

HEADER = b"\xff\xd8\xff\xe0" + bytes(range(256)) * 63 + b"JFIF" * 4  # 16 KiB


def folders_for(out, kind, rng):
    if kind == "small":
        folders = []
        for a in range(10):
            for b in range(10):
                folders.append(os.path.join(out, f"a{a}", f"b{b}", "c", "d", "e", f"f{rng.randrange(4)}"))
        return folders
    if kind == "download":
        return [os.path.join(out, f"thread{a:02}") for a in range(20)]
    if kind == "tiny":
        return [os.path.join(out, f"g{a:02}", f"h{b:02}") for a in range(25) for b in range(40)]
    folders = [os.path.join(out, f"d{a:02}", f"e{b:02}") for a in range(20) for b in range(10)]
    return folders + [os.path.join(out, f"d{a:02}") for a in range(20)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("files", type=int)
    parser.add_argument("--kind", choices=["mixed", "download", "small", "tiny"], default="mixed")
    args = parser.parse_args()
    rng = random.Random(20261215)
    folders = folders_for(args.out, args.kind, rng)
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
    # Download folders hold few distinct sizes: a board resizes to a handful of formats.
    shared_sizes = [int(math.exp(rng.uniform(math.log(50_000), math.log(3_000_000))))
                    for _ in range(max(1, args.files // 50))]
    copy_share = {"mixed": 0.10, "download": 0.15, "small": 0.10, "tiny": 0.10}[args.kind]
    # Six digits as ever, so that the older corpora keep their names (and so their order); more
    # for a million files.
    digits = max(6, len(str(args.files - 1)))

    def new_content():
        if args.kind == "small":
            return rng.randbytes(rng.randint(1024, 8192))
        if args.kind == "tiny":
            return rng.randbytes(int(math.exp(rng.uniform(math.log(16), math.log(65536 + 1)))))
        if args.kind == "download":
            size = rng.choice(shared_sizes)
            return HEADER + rng.randbytes(size - len(HEADER))
        size = int(min(3_000_000, max(20_000, rng.lognormvariate(math.log(200_000), 1.0))))
        return rng.randbytes(size)

    written = []  # (path, size)
    for i in range(args.files):
        path = os.path.join(rng.choice(folders), f"{i:0{digits}}.jpg")
        roll = rng.random()
        if written and roll < copy_share:
            with open(rng.choice(written)[0], "rb") as f:
                data = f.read()
        elif args.kind == "mixed" and written and roll < copy_share + 0.05:
            data = rng.randbytes(rng.choice(written)[1])
        else:
            data = new_content()
        with open(path, "wb") as f:
            f.write(data)
        written.append((path, len(data)))


if __name__ == "__main__":
    main()
