#!/usr/bin/env python3
"""Decodes a plug-in's stored settings record (3268 bytes) with struct from its table of offsets, and recomputes
its checksum independently: one "name=value" line per field, then "checksum=ok" or "checksum=bad".

usage: ui_profile.py <record file>
"""
import struct
import sys

CUSTOM = [(0, 'I', 'dwPosition'), (4, 'i', 'dwHorizon'), (8, 'i', 'dwVertical'), (12, '32s', 'szTitle'),
          (44, 'I', 'dwPage'), (48, 'I', 'dwFileType')]
FIELDS = [
    (1196, '260s', 'szOutputAudioFileName'), (1456, '8s', 'szOutputEsVideoExtension'), (1464, 'H', 'fuwInComponent'),
    (1466, 'H', 'fuwInSetUp'), (1468, 'I', 'isInSVideo'), (1472, 'I', 'udwVOBID'), (1476, 'H', 'udwCELLID'),
    (1488, 'I', 'isPCMEmphasis'), (1492, 'I', 'isPCMMute'), (1496, 'I', 'isDRangeCtrl'), (1500, 'h', 'wDRangeCtrlX'),
    (1502, 'h', 'wDRangeCtrlY'), (1504, 'I', 'udwAudioStartPTS'), (1508, 'I', 'udwVideoStartPTS'),
    (1512, 'I', 'isVobSplitFlg'), (1516, 'I', 'isUserParam'), (1520, 'I', 'udwSystemBitRate'),
    (1524, 'I', 'ps.udwAudioStartPTS'), (1528, 'I', 'ps.udwVideoStartPTS'), (1532, 'I', 'udwVideoID'),
    (1536, 'I', 'udwAudioID'), (1540, 'I', 'isSystemRateControl'), (1544, 'I', 'isCopyright'),
    (1548, 'H', 'wPackSize'), (1552, 'I', 'isAutoSystemBitRate'), (1560, 'I', 'udwSystemBitRateMPA'),
    (1564, 'I', 'udwSystemBitRateAC3'), (1584, 'I', 'ioWord388'),
    (1868, 'I', 'isCtrlGtcCheck'), (1872, 'H', 'fuwPreference'), (1874, 'H', 'fuwEncodingForm'),
    (1876, 'I', 'udwVideoBitRate'), (1880, 'I', 'isOutTcGenerate'), (1884, '4s', 'tcOutInit'),
    (1888, 'H', 'fuwOutTcMode'), (1890, 'H', 'fuwHorFilterMode'), (1892, 'H', 'fuwNTSCStartLine'),
    (1896, 'I', 'isClipping'), (1900, 'I', 'isClosedGOP'), (1904, 'I', 'isSplicingMode'),
    (1908, 'H', 'fuwStreamAttribute'), (1912, 'I', 'isNoSequenceEndCode'), (1916, 'I', 'isSceneChangeDetect'),
    (1920, 'I', 'isFadeinFadeoutDetect'), (1924, 'I', 'udwVBVInit'), (1928, 'I', 'udwVBVLast'),
    (1932, 'H', 'fuwAspectRatio'), (3032, 'I', 'isPCMAudioSynchronizedVideo'),
    (3100, 'H', 'fuwAudioCodingMode'), (3102, 'H', 'fuwAudioCodingCenterChannelMode'), (3104, 'H', 'fuwBitStreamMode'),
    (3106, 'H', 'fuwAc3BitRate'), (3108, 'H', 'fuwDRangeCompMode'), (3112, 'I', 'isDRangeCompRF'),
    (3116, 'I', 'isCHBWLowpassFilter'), (3120, 'I', 'isLFELowpassFilter'), (3124, 'I', 'isDCHighpassFilter'),
    (3128, 'H', 'fuwDigitalDeempasis'), (3130, 'H', 'fuwSurroundMode'), (3132, 'I', 'isCopyrightProtected'),
    (3136, 'I', 'isOriginal'), (3140, 'I', 'isCh1ProductionInfoExist'), (3144, 'H', 'fuwCh1MixLevel'),
    (3146, 'H', 'fuwCh1RoomType'), (3148, 'I', 'isCh2ProductionInfoExist'), (3152, 'H', 'fuwCh2MixLevel'),
    (3154, 'H', 'fuwCh2RoomType'), (3156, 'H', 'fuwCh1DialogNormalization'), (3158, 'H', 'fuwCh2DialogNormalization'),
    (3160, 'I', 'isAddTimeCode'), (3228, 'H', 'fuwMaConfigration'), (3230, 'H', 'fuwMaChannelSel'),
    (3232, 'H', 'fuwMaBitRate'), (3236, 'I', 'isMaCRC'), (3240, 'I', 'isMaPrivateBit'), (3244, 'I', 'isMaCopyrightBit'),
    (3248, 'I', 'isMaOriginalBitStream'), (3252, 'H', 'fuwMaEmphasisItem'), (3256, 'I', 'isMaBandwidthLowpass'),
    (3260, 'H', 'fuwMaJointStereo'),
]
REQUESTS = [(1132, 'main'), (1804, 'video'), (2968, 'pcm'), (3036, 'ac3'), (3164, 'mpa')]


def text(value):
    if isinstance(value, bytes):
        return value.split(b'\0', 1)[0].decode('latin-1') if value[:1] != b'\1' else value.hex()
    return str(value)


def main(path):
    data = open(path, 'rb').read()
    if len(data) != 3268:
        print('size=%d' % len(data))
        return 1
    fields = [(base + off, code, part + '.' + name) for base, part in REQUESTS for off, code, name in CUSTOM] + FIELDS
    for off, code, name in sorted(fields):
        value = struct.unpack_from('<' + code, data, off)[0]
        if name.endswith('tcOutInit'):
            value = '%d:%d:%d:%d' % tuple(value)
        print('%s=%s' % (name, text(value)))
    zero_areas = {'MainProfile': (0, 1130), 'entryPointArea': (1936, 2968)}
    for name, (start, end) in zero_areas.items():
        print('%s=%s' % (name, 'zero' if not any(data[start:end]) else 'not zero'))
    words = struct.unpack_from('<817I', data, 0)
    total = sum(words[:816]) & 0xFFFFFFFF
    print('checksum=%s' % ('ok' if total == words[816] else 'bad'))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
