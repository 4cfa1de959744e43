#!/usr/bin/env python3
"""Tells whether two Windows programs are the same program apart from Authenticode signing.

    same-program.py A B

Either file may be signed. Each is read as Authenticode reads it: without its checksum,
without the certificate table's directory entry and without the certificate table; a
signer pads the file to a multiple of 8 bytes before the table, so the longer may end in
up to 7 zero bytes more. Exits 0 when the rest is identical, 1 when it differs, 2 when a
file is no PE file.
"""
import struct
import sys


def content(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if len(data) < 0x40 or data[:2] != b"MZ":
        raise ValueError(f"{path}: no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    if optional + 2 > len(data) or data[pe:pe + 4] != b"PE\0\0":
        raise ValueError(f"{path}: no PE header")
    magic = struct.unpack_from("<H", data, optional)[0]
    fixed = {0x10B: 96, 0x20B: 112}  # PE32, PE32+: the optional header before its data directories
    if magic not in fixed:
        raise ValueError(f"{path}: unknown optional header {magic:#x}")
    security = optional + fixed[magic] + 4 * 8  # IMAGE_DIRECTORY_ENTRY_SECURITY
    if security + 8 > len(data):
        raise ValueError(f"{path}: header cut short")
    table, size = struct.unpack_from("<II", data, security)
    data[optional + 64:optional + 68] = bytes(4)  # CheckSum
    data[security:security + 8] = bytes(8)
    if size:
        if table + size != len(data):
            raise ValueError(f"{path}: the certificate table is not at the end")
        del data[table:]
    return bytes(data)


def main():
    try:
        a, b = content(sys.argv[1]), content(sys.argv[2])
    except (OSError, ValueError) as e:
        print(f"same-program: {e}", file=sys.stderr)
        return 2
    short, long_ = sorted((a, b), key=len)
    rest = long_[len(short):]
    same = long_.startswith(short) and len(rest) < 8 and not any(rest)
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
