#!/usr/bin/env python3
"""Decodes a plug-in's property list section (as objcopy --dump-section writes it) with struct, independently of
the C++ reader, and prints one line per field.

usage: property_list.py <section file>
"""
import struct
import sys


def fourcc(value):
    return struct.pack('>I', value).decode('latin-1')


def main(path):
    data = open(path, 'rb').read()
    rtype, rid, lang, length = struct.unpack_from('<IHHI', data, 0)
    print(f'resource {fourcc(rtype)} {rid} {lang} {length}')
    if 12 + length != len(data):
        print(f'length mismatch: section {len(data)}')
        return 1
    version, reserved, count = struct.unpack_from('<HII', data, 12)
    print(f'list {version} {reserved} {count}')
    at = 22
    for _ in range(count):
        vendor, key, pid, size = struct.unpack_from('<IIII', data, at)
        at += 16
        raw = data[at:at + size]
        padded = (size + 3) // 4 * 4
        if any(data[at + size:at + padded]):
            print('padding not zero')
        at += padded
        key = fourcc(key)
        if key == 'kind':
            value = fourcc(struct.unpack('<I', raw)[0])
        elif key in ('name', 'eMNA'):
            value = repr(raw[1:1 + raw[0]].decode('latin-1')) + f' zeros={len(raw) - 1 - raw[0]}'
            if any(raw[1 + raw[0]:]):
                value += ' (not zero-padded)'
        elif key == 'ePVR':
            value = '%d.%d' % struct.unpack('<HH', raw)
        else:
            value = '0x%08X' % struct.unpack('<I', raw)[0]
        print(f'{fourcc(vendor)} {key} {pid} {size} {value}')
    if at != len(data):
        print(f'trailing bytes: {len(data) - at}')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
