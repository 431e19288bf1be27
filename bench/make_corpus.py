#!/usr/bin/env python3
"""Makes a folder tree of image-like files for the duplicate benchmarks.

make_corpus.py OUT FILES [--small]

Sizes spread like real images (log-normal around 200 KB, from 20 KB to 3 MB); 10% of the files
are exact copies of another file elsewhere in the tree, and 5% have the size of another file but
content of their own. With --small every file is 1 to 4 KB, so that most files share a size.
"""

import argparse
import math
import os
import random


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("files", type=int)
    parser.add_argument("--small", action="store_true")
    args = parser.parse_args()
    rng = random.Random(20261215)

    folders = [os.path.join(args.out, f"d{a:02}", f"e{b:02}") for a in range(20) for b in range(10)]
    folders += [os.path.join(args.out, f"d{a:02}") for a in range(20)]
    for folder in folders:
        os.makedirs(folder, exist_ok=True)

    def size():
        if args.small:
            return rng.randint(1024, 4096)
        return int(min(3_000_000, max(20_000, rng.lognormvariate(math.log(200_000), 1.0))))

    written = []  # (path, size)
    for i in range(args.files):
        path = os.path.join(rng.choice(folders), f"{i:06}.jpg")
        roll = rng.random()
        if written and roll < 0.10:
            source = rng.choice(written)[0]
            with open(source, "rb") as f:
                data = f.read()
        elif written and roll < 0.15:
            data = rng.randbytes(rng.choice(written)[1])
        else:
            data = rng.randbytes(size())
        with open(path, "wb") as f:
            f.write(data)
        written.append((path, len(data)))


if __name__ == "__main__":
    main()
