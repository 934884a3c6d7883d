#!/usr/bin/env python3
"""Prints the application manifest (resource type 24, id 1) embedded in a
Windows image, read straight from its resource section; exit code 1 when the
image has none. Reads PE32 and PE32+ alike.

    pe_manifest.py IMAGE
"""
import struct
import sys

RT_MANIFEST = 24


def manifest_of(data):
    if data[:2] != b"MZ":
        raise ValueError("not an MZ image")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + {0x10B: 96, 0x20B: 112}[magic]
    resource_rva, resource_size = struct.unpack_from("<II", data, directories + 2 * 8)
    if resource_rva == 0:
        return None

    table = optional + optional_size
    spans = []
    for i in range(sections):
        virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        spans.append((rva, max(virtual_size, raw_size), raw_offset))

    def offset(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("RVA %#x in no section" % rva)

    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<12xHH", data, base + directory)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            yield name, target

    def find(directory, wanted):
        for name, target in entries(directory):
            if name == wanted and target & 0x80000000:
                return target & 0x7FFFFFFF
        return None

    types = find(0, RT_MANIFEST)
    ids = None if types is None else find(types, 1)
    if ids is None:
        return None
    for _, target in entries(ids):  # the first language
        data_rva, size = struct.unpack_from("<II", data, base + target)
        start = offset(data_rva)
        return data[start:start + size]
    return None


def main():
    with open(sys.argv[1], "rb") as image:
        found = manifest_of(image.read())
    if found is None:
        print("no manifest in %s" % sys.argv[1], file=sys.stderr)
        return 1
    sys.stdout.write(found.decode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
