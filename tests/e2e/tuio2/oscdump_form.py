#!/usr/bin/env python3
"""Prints recorded datagrams (hex lines) as oscdump prints them: one line per
message, "<stamp> <address> <types> <arguments>", strings quoted, floats
with six decimals, the messages of one bundle behind one stamp.

    oscdump_form.py FILE
"""
import struct
import sys


def text(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("latin-1"), (end + 4) & ~3


def message(data):
    address, at = text(data, 0)
    tags, at = text(data, at)
    args = []
    for tag in tags[1:]:
        if tag == "i":
            args.append(str(struct.unpack_from(">i", data, at)[0])); at += 4
        elif tag == "f":
            args.append("%f" % struct.unpack_from(">f", data, at)[0]); at += 4
        elif tag == "s":
            value, at = text(data, at); args.append('"%s"' % value)
        elif tag == "t":
            args.append(str(struct.unpack_from(">Q", data, at)[0])); at += 8
    return " ".join([address, tags[1:]] + args)


for stamp, line in enumerate(open(sys.argv[1])):
    data = bytes.fromhex(line.strip())
    at = 16
    while at < len(data):
        size = struct.unpack_from(">i", data, at)[0]
        print("%d.000000 %s" % (stamp, message(data[at + 4:at + 4 + size])))
        at += 4 + size
