#!/usr/bin/env python3
"""The all-parameter record as an outside reader sees it: its 1130 bytes decoded with `struct` from the record's
table of offsets and types, and the parameter INI file read with `configparser`.

usage: all_param.py decode RECORD        prints "field=value" for every field, in record order
       all_param.py ini RECORD INI       checks that the INI file holds every section and key of the record in the
                                          writer's order with the record's values; prints what differs, exits 1
                                          when anything does
RECORD is a file of the record's 1130 bytes; entry points are checked by the caller.
"""
import configparser
import struct
import sys

# (field, struct code, INI form) in record order. Forms: D signed decimal, U unsigned decimal, H "0x%08X",
# S text, None for a field the INI file does not carry.
SYSTEM = [
    ('szTmpDir', '260s', 'S'), ('wNumOfTransBufInit', 'h', 'D'), ('wNumOfTransBufMax', 'h', 'D'),
    ('isPCIBS', 'I', 'D'), ('isPCIRaw', 'I', 'D'), ('uwBurstLenForRead', 'H', 'U'),
    ('uwBurstLenForWrite', 'H', 'U'), ('fuwAudioOutputQuality', 'H', 'U'), ('isAudioOutputInvalid', 'I', 'D'),
    ('isTCOutFromQV', 'I', 'D'), ('fuwAudioInputType', 'H', 'U'), ('fuwAudioClock', 'H', 'U'),
    ('fuwVideoInputType', 'H', 'U'),
]
ADJUST = [('wAudioInputADGain', 'h', 'D')]
VOB = [
    ('isUserParam', 'I', 'D'), ('udwAudioStartPTS', 'I', 'U'), ('udwVideoStartPTS', 'I', 'U'),
    ('udwVOBID', 'I', 'U'), ('udwCELLID', 'I', 'U'), ('isPCMEmphasis', 'I', 'D'), ('isPCMMute', 'I', 'D'),
    ('isDRangeCtrl', 'I', 'D'), ('wDRangeCtrlX', 'h', 'D'), ('wDRangeCtrlY', 'h', 'D'), ('isSplitFile', 'I', 'D'),
]
MUX = [
    ('isUserParam', 'I', 'D'), ('udwSystemBitRate', 'I', 'U'), ('udwAudioStartPTS', 'I', 'U'),
    ('udwVideoStartPTS', 'I', 'U'), ('udwVideoID', 'I', 'U'), ('udwAudioID', 'I', 'U'),
    ('isSystemRateControl', 'I', 'D'), ('isCopyright', 'I', 'D'), ('wPackSize', 'h', 'D'),
    ('ubReserved', '32s', None),
]
AC3 = [
    ('fuwSampleRate', 'H', 'U'), ('fuwBitRate', 'H', 'U'), ('isAutoDetectEmpasis', 'I', 'D'),
    ('fuwBitStreamMode', 'H', 'U'), ('fuwAudioCodingMode', 'H', 'U'), ('fuwCenterMixLevel', 'H', 'U'),
    ('fuwSurroundMixLevel', 'H', 'U'), ('fuwSurroundMode', 'H', 'U'), ('isLFECannelPresent', 'I', 'D'),
    ('isCopyrightProtected', 'I', 'D'), ('isOriginal', 'I', 'D'), ('isDigitalDeemphais', 'I', 'D'),
    ('isCoupling', 'I', 'D'), ('is1stTCBuried', 'I', 'D'), ('is2ndTCBuried', 'I', 'D'),
    ('isCHBWLowpassFilter', 'I', 'D'), ('isLFELowpassFilter', 'I', 'D'), ('isDCHighpassFilter', 'I', 'D'),
    ('isSurroundPhaseShift', 'I', 'D'), ('is3dBAttenuatin', 'I', 'D'), ('isProductionInfoExist', 'I', 'D'),
    ('wMixLevel', 'h', 'D'), ('fuwRoomType', 'H', 'U'), ('wDialogNormalization', 'h', 'D'),
    ('isLangCodeExist', 'I', 'D'), ('wLangCode', 'h', 'D'), ('fuwDRangeCompMode', 'H', 'U'),
    ('isDRangeCompRF', 'I', 'D'), ('isProductionInfoExist2', 'I', 'D'), ('wMixLevel2', 'h', 'D'),
    ('fuwRoomType2', 'H', 'U'), ('wDialogNormalization2', 'h', 'D'), ('isLangCodeExist2', 'I', 'D'),
    ('wLangCode2', 'h', 'D'), ('fuwDRangeCompMode2', 'H', 'U'), ('isDRangeCompRF2', 'I', 'D'),
    ('fuwLchanNum', 'H', 'D'), ('fuwRchanNum', 'H', 'D'), ('fuwCchanNum', 'H', 'D'),
]
MP2 = [
    ('fuwSampleRate', 'H', 'U'), ('fuwBitRate', 'H', 'U'), ('isAutoDetectEmpasis', 'I', 'D'),
    ('fuwCodingMode', 'H', 'U'), ('fuwJointStereoMode', 'H', 'U'), ('isLowpassFilter', 'I', 'D'),
    ('fuwInputGain', 'H', 'D'), ('isNoCRC', 'I', 'D'), ('isPrivateUse', 'I', 'D'), ('isCopyright', 'I', 'D'),
    ('isOriginal', 'I', 'D'), ('fuwEmphais', 'H', 'D'), ('fuwDRangeContMode', 'H', 'D'), ('fuwVBRMode', 'H', 'D'),
    ('fuwLchanNum', 'H', 'D'), ('fuwRchanNum', 'H', 'D'), ('fuwCchanNum', 'H', 'D'),
]
PCM = [('fuwSampleRate', 'H', 'U'), ('fuwQuantization', 'H', 'U'), ('fuwChannelConfig', 'H', 'U')]
VIDEO = [
    ('fuwHorFilterMode', 'H', 'U'), ('fuwHorResolution', 'H', 'U'), ('isClipping', 'I', 'D'), ('isHHR', 'I', 'D'),
    ('isDigitalVideoInput', 'I', 'U'), ('uwVPPFrameDelay', 'H', 'U'), ('fuwNTSCStartLine', 'H', 'U'),
    ('fuwVirResolution', 'H', 'U'), ('fuwVideoFlag', 'H', 'U'), ('fuwEncMode', 'H', 'U'),
    ('isAutoEntryPoint', 'I', 'U'), ('isFadeOutDetect', 'I', 'U'), ('isAdaptiveFilter', 'I', 'U'),
    ('is32PulldownDetect', 'I', 'U'), ('udwBitRate', 'I', 'U'), ('fuwType', 'H', 'U'), ('fuwFrame', 'H', 'U'),
    ('isPullDown', 'I', 'D'), ('isVBVLastValue', 'I', 'D'), ('isGOPEditable', 'I', 'D'), ('isWordAlign', 'I', 'D'),
    ('isRateControl', 'I', 'D'), ('isPictureIntOn', 'I', 'D'), ('isBottomFieldFirst', 'I', 'U'),
    ('fuwAspectRatio', 'H', 'U'), ('isIgnoreVBVBufErr', 'I', 'D'), ('isSplicingMode', 'I', 'D'),
    ('isClosedGOP', 'I', 'D'), ('isAdaptiveQuantization', 'I', 'D'), ('fuwScanType', 'H', 'U'),
    ('isQCodeNonLinear', 'I', 'D'), ('isNonDefaultIntraQMat', 'I', 'D'), ('isNonDefaultNIntraQMat', 'I', 'D'),
    ('isPESMode', 'I', 'D'), ('isNonDropFrameMode', 'I', 'D'), ('isVBVDelayFFFFMode', 'I', 'D'),
    ('isNoSequenceEndMode', 'I', 'D'), ('isPrivateDataMode', 'I', 'D'), ('isUserDebugMode', 'I', 'D'),
    ('isMPEG1Mode', 'I', 'D'), ('isNoFieldMC', 'I', 'D'), ('wEffectiveAreaH', 'h', 'D'),
    ('wEffectiveAreaV', 'h', 'D'), ('wNumOfMBH', 'h', 'D'), ('wNumOfMBV', 'h', 'D'), ('wNumOfN', 'h', 'D'),
    ('wNumOfM', 'h', 'D'), ('isStartWithI', 'I', 'D'), ('wSequenceHeaderInterval', 'h', 'D'),
    ('wAQParam', 'h', 'D'), ('wIntraDCPrec', 'h', 'D'), ('udwVBVSize', 'I', 'U'), ('udwVBVInit', 'I', 'U'),
    ('udwVBVLast', 'I', 'U'), ('wQInit', 'h', 'D'), ('wBitAllocParamPI', 'h', 'D'), ('wBitAllocParamBI', 'h', 'D'),
] + [('ubQMatrix4Intra[%d]' % i, 'B', 'H') for i in range(64)] + [
    ('ubMatrix4NonIntra[%d]' % i, 'B', 'H') for i in range(64)] + [
    ('fuwSWMode', 'H', 'U'), ('fuwTestMode', 'H', 'U'), ('wMinQ', 'h', 'D'), ('uwEditableGOPInterval', 'H', 'D'),
] + [('wReserved1[%d]' % i, 'h', 'D') for i in range(12)] + [
    ('udwInputVideoFieldSize', 'I', 'D'), ('udwSystemBitRate', 'I', 'D'), ('udwVideoPID', 'I', 'D'),
    ('udwAudio1PID', 'I', 'D'), ('udwAudio2PID', 'I', 'D'), ('udwCCPID', 'I', 'D'), ('udwPMTPID', 'I', 'D'),
    ('udwD1PID', 'I', 'D'), ('udwD2PID', 'I', 'D'), ('udwD3PID', 'I', 'D'), ('udwPESLength', 'I', 'D'),
    ('udwPATCycle', 'I', 'D'), ('isCopyright', 'I', 'D'), ('isOriginalOrCopy', 'I', 'D'), ('udwPCRInit', 'I', 'D'),
    ('udwAudioDTSInit', 'I', 'D'),
] + [('wReserved2[%d]' % i, 'h', 'D') for i in range(2)]

# (record path prefix, INI section, fields) in record order; the encode part's own words sit between blocks.
BLOCKS = [
    ('system', 'SqvSystemParam', SYSTEM),
    ('adjust', 'SqvAdjustParam', ADJUST),
    ('defEnc', 'SqvEncParam', [('isDeleteSequenceEnd', 'I', 'D')]),
    ('defEnc.vobParam', 'SqvVOBParam', VOB),
    ('defEnc.muxParam', 'muxParam', MUX),
    ('defEnc', 'SqvEncParam', [('isOutTcGenerate', 'I', 'D'), ('fuwOutTcMode', 'H', 'U')]),
    ('defEnc.tcOutTcInit', 'tcOutTcInit', [('bHour', 'B', 'D'), ('bMinute', 'B', 'D'), ('bSecond', 'B', 'D'),
                                           ('bFrame', 'B', 'D')]),
    ('defEnc', 'SqvEncParam', [('isAudioOutput', 'I', 'D')]),
    ('defEnc.vinputParam', 'vinputParam', [('ubParam[%d]' % i, 'H', 'H') for i in range(64)]),
    ('defEnc.ac3Param', 'ac3Param', AC3),
    ('defEnc.mp2Param', 'mp2Param', MP2),
    ('defEnc.pcmParam', 'pcmParam', PCM),
    ('defEnc.videoParam', 'videoParam', VIDEO),
    ('defEnc', 'IFrameIns', [('wNumData', 'h', 'D'), ('ptcIns', 'I', None)]),
]
# The order of the sections in the file.
SECTIONS = ['SqvSystemParam', 'SqvAdjustParam', 'SqvEncParam', 'SqvVOBParam', 'tcOutTcInit', 'muxParam',
            'vinputParam', 'ac3Param', 'mp2Param', 'pcmParam', 'videoParam', 'IFrameIns']
RECORD_SIZE = 1130


def fields():
    """(path, INI section, key, struct code, form) of every field in record order."""
    for prefix, section, block in BLOCKS:
        for name, code, form in block:
            yield prefix + '.' + name, section, name, code, form


def decode(data):
    """[(path, section, key, value, form)] of the record's bytes."""
    layout = list(fields())
    fmt = '<' + ''.join(code for _, _, _, code, _ in layout)
    if struct.calcsize(fmt) != RECORD_SIZE or len(data) != RECORD_SIZE:
        raise SystemExit('layout %d bytes, record %d bytes' % (struct.calcsize(fmt), len(data)))
    values = struct.unpack(fmt, data)
    out = []
    for (path, section, key, code, form), value in zip(layout, values):
        if isinstance(value, bytes):
            value = value.split(b'\0', 1)[0].decode('latin-1') if form == 'S' else value.hex()
        out.append((path, section, key, value, form))
    return out


def ini_text(value, form):
    if form == 'S':
        return value
    if form == 'H':
        return '0x%08X' % value
    if form == 'U':
        return '%u' % (value & 0xFFFFFFFF)
    # D: the field's value as a signed 32-bit number.
    return '%d' % (value - (1 << 32) if value >= 1 << 31 else value)


def check_ini(data, path):
    parser = configparser.ConfigParser(interpolation=None, strict=False, delimiters=('=',))
    parser.optionxform = str  # keys keep their case
    with open(path, encoding='latin-1') as f:
        parser.read_file(f)
    problems = []
    if parser.sections()[:len(SECTIONS)] != SECTIONS:
        problems.append('sections %s' % parser.sections())
    expected = {}
    for _, section, key, value, form in decode(data):
        if form is not None:
            expected.setdefault(section, []).append((key, ini_text(value, form)))
    for section, pairs in expected.items():
        if not parser.has_section(section):
            problems.append('[%s] missing' % section)
            continue
        keys = list(parser[section].keys())
        wanted = [k for k, _ in pairs]
        if keys[:len(wanted)] != wanted:
            problems.append('[%s] keys %s' % (section, keys))
        for key, text in pairs:
            got = parser[section].get(key)
            if got != text:
                problems.append('[%s] %s=%r, expected %r' % (section, key, got, text))
    for line in problems:
        print(line)
    return 1 if problems else 0


def main(argv):
    if len(argv) == 3 and argv[1] == 'decode':
        with open(argv[2], 'rb') as f:
            for path, _, _, value, _ in decode(f.read()):
                print('%s=%s' % (path, value))
        return 0
    if len(argv) == 4 and argv[1] == 'ini':
        with open(argv[2], 'rb') as f:
            return check_ini(f.read(), argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
