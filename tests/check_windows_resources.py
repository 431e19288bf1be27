#!/usr/bin/env python3
"""Reads the resources of a built Windows program and says what is missing or wrong.

    check_windows_resources.py --kind window|console --version 1.0.0 PROGRAM.exe

A program must carry exactly one application manifest (no elevation, UTF-8 as its code page,
long paths, Windows 10/11; the window also per-monitor DPI awareness v2 with its fallback and the
common controls 6), the program's icon as the first icon group (the one Explorer shows) with every
size from 16 to 256 pixels, 256 kept as PNG, and a version block naming the product, the team and
the version. The resources are read with wrestool (Debian's icoutils). Prints one line per
problem and exits 1 when there is any.
"""

import argparse
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_SIZES = [16, 20, 24, 32, 40, 48, 64, 256]
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
COMMON_CONTROLS = "Microsoft.Windows.Common-Controls"
MAX_RESOURCE_BYTES = 1 << 20


def list_resources(program):
    """(type, name) of each resource, names as wrestool prints them ('APPICON', '1')."""
    out = subprocess.run(["wrestool", "--list", program], check=True, capture_output=True,
                         text=True, timeout=60).stdout
    found = []
    for line in out.splitlines():
        fields = dict(part.split("=", 1) for part in line.split() if part.startswith("--"))
        if "--type" in fields and "--name" in fields:
            found.append((int(fields["--type"]), fields["--name"].strip("'")))
    return found


def raw_resource(program, kind, name):
    data = subprocess.run(["wrestool", "--extract", "--raw", f"--type={kind}", f"--name={name}",
                           program], check=True, capture_output=True, timeout=60).stdout
    return data[:MAX_RESOURCE_BYTES]


def check_manifest(program, kind, resources, problems):
    manifests = [name for (rtype, name) in resources if rtype == RT_MANIFEST]
    if len(manifests) != 1:
        problems.append(f"{len(manifests)} application manifests, not one")
        if not manifests:
            return
    try:
        root = ET.fromstring(raw_resource(program, RT_MANIFEST, manifests[0]))
    except ET.ParseError as error:
        problems.append(f"the manifest is not XML: {error}")
        return

    def texts(tag):
        """The text of each element of that local name, whatever its namespace."""
        return [(e.text or "").strip() for e in root.iter() if e.tag.split("}")[-1] == tag]

    def attributes(tag, attribute):
        return [e.get(attribute, "") for e in root.iter() if e.tag.split("}")[-1] == tag]

    wanted = {
        "requestedExecutionLevel": attributes("requestedExecutionLevel", "level") == ["asInvoker"],
        "activeCodePage UTF-8": texts("activeCodePage") == ["UTF-8"],
        "longPathAware": texts("longPathAware") == ["true"],
        "supportedOS Windows 10/11": WINDOWS_10_AND_11 in attributes("supportedOS", "Id"),
    }
    if kind == "window":
        awareness = [v.strip() for t in texts("dpiAwareness") for v in t.split(",")]
        wanted["dpiAwareness PerMonitorV2"] = awareness[:1] == ["PerMonitorV2"]
        wanted["dpiAware true/pm"] = texts("dpiAware") == ["true/pm"]
        wanted["common controls 6"] = any(
            e.get("name") == COMMON_CONTROLS and e.get("version", "").startswith("6.")
            for e in root.iter() if e.tag.split("}")[-1] == "assemblyIdentity")
    for what, ok in wanted.items():
        if not ok:
            problems.append(f"the manifest lacks {what}")


def check_icon(program, resources, problems):
    groups = sorted(name for (rtype, name) in resources if rtype == RT_GROUP_ICON)
    # Windows orders named resources by their upper-case names, before numbered ones, and shows
    # the first group as the program's icon.
    named = [g for g in groups if not g.isdigit()]
    first = named[0] if named else (groups[0] if groups else None)
    if first != "APPICON":
        problems.append(f"the first icon group is {first}, not APPICON")
        return
    group = raw_resource(program, RT_GROUP_ICON, first)
    if len(group) < 6:
        problems.append("the icon group is cut short")
        return
    _, _, count = struct.unpack_from("<HHH", group, 0)
    sizes = []
    for index in range(count):
        offset = 6 + 14 * index
        if offset + 14 > len(group):
            problems.append("the icon group is cut short")
            return
        width, height, _, _, _, _, _, image_id = struct.unpack_from("<BBBBHHIH", group, offset)
        size = width or 256
        sizes.append(size)
        if (height or 256) != size:
            problems.append(f"icon image {image_id} is not square")
        if size == 256 and not raw_resource(program, RT_ICON, image_id).startswith(b"\x89PNG"):
            problems.append("the 256 px icon image is not kept as PNG")
    if sorted(sizes) != ICON_SIZES:
        problems.append(f"icon sizes {sorted(sizes)}, not {ICON_SIZES}")


def version_strings(block):
    """The fixed version numbers and the string table of a VS_VERSIONINFO block."""
    strings = {}
    fixed = None

    def node(offset, depth):
        nonlocal fixed
        length, value_length, value_type = struct.unpack_from("<HHH", block, offset)
        end = min(offset + length, len(block))
        key_end = offset + 6
        while key_end + 1 < end and block[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = block[offset + 6:key_end].decode("utf-16-le")
        value_start = (key_end + 2 + 3) & ~3
        if value_type == 1:
            value_bytes = block[value_start:value_start + 2 * value_length]
            strings[key] = value_bytes.decode("utf-16-le").rstrip("\0")
            value_end = value_start + 2 * value_length
        else:
            if key == "VS_VERSION_INFO" and value_length >= 52:
                fixed = struct.unpack_from("<13I", block, value_start)
            value_end = value_start + value_length
        child = (value_end + 3) & ~3
        while depth < 4 and child + 6 <= end:
            child_length = struct.unpack_from("<H", block, child)[0]
            if child_length == 0:
                break
            node(child, depth + 1)
            child = (child + child_length + 3) & ~3
        return end

    node(0, 0)
    return fixed, strings


def check_version(program, version, resources, problems):
    blocks = [name for (rtype, name) in resources if rtype == RT_VERSION]
    if len(blocks) != 1:
        problems.append(f"{len(blocks)} version blocks, not one")
        if not blocks:
            return
    try:
        fixed, strings = version_strings(raw_resource(program, RT_VERSION, blocks[0]))
    except (struct.error, UnicodeDecodeError) as error:
        problems.append(f"the version block cannot be read: {error}")
        return
    numbers = [int(n) for n in version.split(".")] + [0]
    packed = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
    if fixed is None or fixed[0] != 0xFEEF04BD:
        problems.append("the version block has no fixed file information")
    elif fixed[2:4] != packed or fixed[4:6] != packed:
        problems.append(f"the fixed file and product versions are not {version}")
    name = program.replace("\\", "/").rsplit("/", 1)[-1]
    wanted = {
        "ProductName": "Brindle Image Crawler",
        "CompanyName": "The Brindle team",
        "ProductVersion": version,
        "FileVersion": version,
        "OriginalFilename": name,
        "InternalName": name.removesuffix(".exe"),
    }
    for key, value in wanted.items():
        if strings.get(key) != value:
            problems.append(f"{key} is {strings.get(key)!r}, not {value!r}")
    for key in ("FileDescription", "LegalCopyright"):
        if not strings.get(key):
            problems.append(f"{key} is missing")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kind", choices=["window", "console"], required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("program")
    args = parser.parse_args()
    problems = []
    resources = list_resources(args.program)
    check_manifest(args.program, args.kind, resources, problems)
    check_icon(args.program, resources, problems)
    check_version(args.program, args.version, resources, problems)
    for problem in problems:
        print(f"{args.program}: {problem}")
    if not problems:
        print(f"{args.program}: manifest, icon and version block as they should be")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
