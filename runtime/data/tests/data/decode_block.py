#!/usr/bin/env python3
"""Decodes a captured data communication block, written from the protocol's
tables alone (not from the C++ code), so that the tests check the bytes the
client and the hosts exchange against an independent reader.

    decode_block.py cols FILE          one "name type" line per column
    decode_block.py row FILE KIND...   one line per column of a row reply;
                                       KIND: i int32, s string, b blob (hex)
"""
import mmap
import struct
import sys


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        block = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    written, overflow = struct.unpack_from("<ii", block, 0)
    if overflow & 0xFF:
        raise SystemExit("reply continues in an overflow block")
    pos = 8

    def int32():
        nonlocal pos
        (v,) = struct.unpack_from("<i", block, pos)
        pos += 4
        return v

    def string():
        nonlocal pos
        n = int32()
        if n < 0 or pos + n > len(block):
            raise SystemExit("string outside the block")
        s = bytes(block[pos:pos + n])
        pos += n
        return s.decode("utf-8")

    if mode == "cols":
        for _ in range(int32()):
            tags = {}
            while True:
                tag = string()
                if not tag:
                    break
                tags[tag[0]] = string()
            print(tags.get("N", ""), tags.get("T", ""))
    elif mode == "row":
        end_flag = block[pos]
        pos += 1
        if end_flag:
            print("EOF")
            return
        size = int32()
        row = pos
        for column, kind in enumerate(sys.argv[3:]):
            value_at, _text_at = struct.unpack_from("<ii", block, row + 8 * column)
            if value_at < 0:
                print("null")
                continue
            at = row + value_at
            if kind == "i":
                print(struct.unpack_from("<i", block, at)[0])
            else:
                (n,) = struct.unpack_from("<i", block, at)
                if value_at + 4 + n > size:
                    raise SystemExit("value outside the row")
                data = bytes(block[at + 4:at + 4 + n])
                print(data.decode("utf-8") if kind == "s" else data.hex())
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
