#!/usr/bin/env python3
"""Project files (".vel") as an outside writer and reader make them, with `struct`, from the format's tables.

usage: project_file.py make VERSION OUT EXPECTED [--product N] [--type T] [--standard NTSC|PAL] [--format F]
                                                  [--seed S]
           writes a well-formed project of VERSION (100, 200, 300, 310, 350, 355 or 400) whose records are filled
           with seeded random bytes (the output format F when given), with its size field and checksum, to OUT; and
           to EXPECTED the 812 + 2168 bytes of the main and user settings records that a reader must make of it on
           a board of type code T (default: the product N)
       project_file.py read FILE
           checks a version 400 project (length, magic, version, size field, checksum) and prints its header and
           main settings as "field=value" lines and the user settings as "ui=<hex>"; exits 1 on the first fault
"""
import random
import struct
import sys

MAGIC = b'KR540/760 Project-File  '
CTRL_SIZE = 812
UI_SIZE = 2168
IMAGE_SIZE = 3048

# version: (file bytes, size field, header bytes, main record at, settings block at, settings bytes, checksum at,
#           first byte the checksum covers besides the product word)
VERSIONS = {
    '100': (1304, 1266, 36, 36, 848, 452, 1300, 36),
    '200': (2340, 2302, 36, 36, 848, 1488, 2336, 36),
    '300': (2744, 2686, 56, 56, 868, 1872, 2740, 56),
    '310': (2752, 2706, 60, 60, 872, 1872, 2744, 40),
    '350': (2824, 2778, 60, 60, 872, 1944, 2816, 40),
    '355': (3048, 3002, 60, 60, 872, 2168, 3040, 40),
    '400': (3048, 3002, 60, 60, 872, 2168, 3040, 40),
}

# new user-settings offset <- old settings-block offset, length
MOVES_100 = [(0, 0, 260), (260, 260, 12), (276, 272, 6), (292, 280, 28), (608, 308, 2), (620, 312, 4),
             (612, 316, 8), (624, 324, 14), (640, 340, 14), (656, 356, 12), (672, 368, 2), (676, 372, 6),
             (684, 380, 4), (1892, 384, 4), (1908, 388, 10), (1920, 400, 48), (2164, 448, 2)]
MOVES = {
    '100': MOVES_100,
    '200': MOVES_100[:13] + [(688, 384, 4), (692, 388, 6), (698, 394, 1024), (1892, 1420, 4), (1908, 1424, 10),
                             (1920, 1436, 48), (2164, 1484, 2)],
    '300': [(0, 0, 608), (608, 312, 2), (612, 316, 1552), (2164, 1868, 2)],
    '310': [(0, 0, 282), (292, 284, 28), (608, 312, 2), (612, 316, 1552), (2164, 1868, 2)],
    '350': [(0, 0, 282), (292, 284, 28), (320, 312, 72), (608, 384, 2), (612, 388, 1552), (2164, 1940, 2)],
    '355': [(0, 0, 610), (612, 612, 1552), (2164, 2164, 2)],
}

# Factory values of the two groups that conversions reset: (offset, struct code, value).
PROGRAM_STREAM_GROUP = (320, 392, [(324, '<I', 12000000), (328, '<i', -1), (332, '<i', -1), (336, '<I', 224),
                                   (340, '<I', 192), (352, '<H', 2048), (356, '<I', 1)])
TRANSPORT_GROUP = (392, 608, [(520, '<I', 1), (532, '<I', 1), (540, '<I', 4000000), (544, '<I', 133),
                              (548, '<I', 134), (552, '<I', 135), (560, '<I', 64), (580, '<I', 90000)])

CTRL_FIELDS = [  # (name, struct code)
    ('uwFrameType', 'H'), ('szInputFile', '260s'), ('uwOutputFormat', 'H'), ('szVideoFile', '260s'),
    ('szAudioFile', '260s'), ('uwStartMode', 'H'), ('tcStart', '4s'), ('uwStopSelect', 'H'), ('tcStop', '4s'),
    ('uwStopMode', 'H'), ('uwPreference', 'H'), ('uwResolution', 'H'), ('uwRateMode', 'H'), ('udwBitRate', 'I'),
    ('uwAudioFormat', 'H'), ('uwReserved', 'H'),
]
CTRL_FORMAT = '<' + ''.join(code for _, code in CTRL_FIELDS)
assert struct.calcsize(CTRL_FORMAT) == CTRL_SIZE


def checksum(data, first, end):
    total = struct.unpack_from('<H', data, 32)[0]
    total += sum(struct.unpack_from('<%db' % (end - first), data, first))
    return total % 2**32


def digital_audio(type_code):
    return type_code in (3, 4, 8, 9)


def convert(version, data, type_code):
    """The two records a reader makes of an old file: moves and defaults over the raw image of the file."""
    _, _, _, ctrl_at, block_at, block_size, _, _ = VERSIONS[version]
    raw = (bytes(data) + bytes(IMAGE_SIZE))[:IMAGE_SIZE]
    ctrl = bytearray(data[ctrl_at:ctrl_at + CTRL_SIZE])
    fmt = struct.unpack_from('<H', ctrl, 262)[0]
    if version == '350' and fmt in (5, 6):
        struct.pack_into('<H', ctrl, 262, fmt + 10)
    if version == '355' and fmt == 4:
        struct.pack_into('<H', ctrl, 262, 5)
    ui = bytearray(raw[872:872 + UI_SIZE])
    block = data[block_at:block_at + block_size]
    for to, frm, length in MOVES[version]:
        ui[to:to + length] = block[frm:frm + length]
    if version in ('100', '200'):
        for off, code, value in [(272, '<I', 0), (1968, '<I', 0), (2040, '<H', 2), (2042, '<H', 0), (2044, '<H', 8),
                                 (2048, '<I', 1), (2052, '<I', 0), (2056, '<I', 1), (2060, '<I', 1),
                                 (2064, '<H', 3 if digital_audio(type_code) else 0), (2068, '<I', 0),
                                 (2072, '<H', 0)]:
            struct.pack_into(code, ui, off, value)
    if version == '100':
        struct.pack_into('<IIH', ui, 688, 0, 0, 0)
        ui[698:1722] = bytes(1722 - 698)
    if version in ('310', '350'):
        struct.pack_into('<I', ui, 284, 0)
    groups = []
    if version in ('100', '200', '300', '310'):
        groups.append(PROGRAM_STREAM_GROUP)
    if version in ('310', '350'):
        groups.append(TRANSPORT_GROUP)
    for first, end, values in groups:
        ui[first:end] = bytes(end - first)
        for off, code, value in values:
            struct.pack_into(code, ui, off, value)
    return bytes(ctrl) + bytes(ui)


def make(args):
    version, out, expected = args[0], args[1], args[2]
    options = dict(zip(args[3::2], args[4::2]))
    product = int(options.get('--product', '0'))
    type_code = int(options.get('--type', str(product)))
    standard = options.get('--standard', 'NTSC')
    rng = random.Random(int(options.get('--seed', '1')))
    size, size_field, header, ctrl_at, block_at, block_size, sum_at, sum_from = VERSIONS[version]
    data = bytearray(rng.randbytes(size))
    data[0:24] = MAGIC
    data[24:27] = version.encode()
    data[27] = 0
    struct.pack_into('<IH', data, 28, size_field, product)
    data[34:header] = bytes(header - 34)
    if header >= 56:
        struct.pack_into('<QQ', data, 40, rng.randrange(2**40), rng.randrange(2**32))
    if header >= 60:
        data[56:60] = b'NTSC' if standard == 'NTSC' else b'PAL '
    if '--format' in options:
        struct.pack_into('<H', data, ctrl_at + 262, int(options['--format']))
    struct.pack_into('<I', data, sum_at, checksum(data, sum_from, sum_at))
    data[sum_at + 4:] = bytes(size - sum_at - 4)
    with open(out, 'wb') as f:
        f.write(data)
    if version == '400':
        records = bytes(data[60:60 + CTRL_SIZE + UI_SIZE])
    else:
        records = convert(version, data, type_code)
    with open(expected, 'wb') as f:
        f.write(records)


def fail(text):
    print(text)
    sys.exit(1)


def read(path):
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) != IMAGE_SIZE:
        fail('length %d' % len(data))
    if data[0:24] != MAGIC:
        fail('magic %r' % data[0:24])
    if data[24:27] != b'400':
        fail('version %r' % data[24:27])
    size_field, product = struct.unpack_from('<IH', data, 28)
    if size_field != 3002:
        fail('size field %d' % size_field)
    stored = struct.unpack_from('<I', data, 3040)[0]
    if stored != checksum(data, 40, 3040):
        fail('checksum %08x, computed %08x' % (stored, checksum(data, 40, 3040)))
    video, audio = struct.unpack_from('<QQ', data, 40)
    print('product=%d' % product)
    print('video=%d' % video)
    print('audio=%d' % audio)
    print('standard=%s' % data[56:60].decode('latin-1'))
    print('reserved=%s' % (data[27:28] + data[34:40] + data[3044:3048]).hex())
    for (name, code), value in zip(CTRL_FIELDS, struct.unpack_from(CTRL_FORMAT, data, 60)):
        if code == '4s':
            value = '%02d:%02d:%02d:%02d' % tuple(value)
        elif code.endswith('s'):
            value = value.split(b'\0', 1)[0].decode('latin-1')
        print('%s=%s' % (name, value))
    print('ui=%s' % data[872:3040].hex())


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == 'make' and sys.argv[2] in VERSIONS:
        make(sys.argv[2:])
    elif len(sys.argv) == 3 and sys.argv[1] == 'read':
        read(sys.argv[2])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == '__main__':
    main()
