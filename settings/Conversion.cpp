/*
 * Turns the user's settings, together with the board model, hardware generation and mode in
 * ConversionContext, into the one parameter record for the board. ConvertToAllParam clears the
 * record and then runs a series of steps, each filling its own part, so whatever a step leaves
 * alone goes out as 0. The video part is built by several steps in turn and corrected at the end,
 * which is why the corrections must stay last. RegisterTable picks the video input's register
 * table from model, generation and input signal, and RegisterTableName gives that choice a
 * printable name. A few values come from calls without arguments instead of the settings passed
 * in.
 */
#include "settings/Conversion.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "settings/EntryListToken.h"
#include "settings/SettingsProfile.h"

namespace qv::settings {
namespace {

// Values of fuwOutFrameSize. Anything other than these two is handled as NTSC drop frame.
constexpr uint16_t kFrameSizeNtscNonDrop = 0;
constexpr uint16_t kFrameSizePal = 2;

// Sent for every output; the settings supply only the udwVBVInit and udwVBVLast that go with it.
constexpr uint32_t kVbvSize = 229376;
/// The VBV pair of the splicing preset whose streams cannot be spliced: splicing is turned off for it.
constexpr uint32_t kUnsplicedVbvInit = 183500;
constexpr uint32_t kUnsplicedVbvLast = 160563;
/// The system rate that tells the board's transport-stream multiplexer to follow a variable video rate.
constexpr uint32_t kVbrSystemBitRate = 0xFFFFFF;
// Both are 4 but belong to different settings: this one is compared with fuwPreference, the next
// with fuwHorFilterMode.
constexpr uint16_t kAdaptivePreference = 4;
constexpr uint16_t kAdaptiveFilter = 4;

// Every value but 2 counts as NTSC here, an unknown one included.
bool IsPal(const SqvUiClientParam& client) { return client.fuwOutFrameSize == kFrameSizePal; }

bool OneOf(uint32_t value, std::initializer_list<uint32_t> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// The default intra quantiser matrix in raster order. The board takes the matrix as 16-bit words whose low byte
// is the second element of each pair, so the pairs are stored exchanged.
constexpr uint8_t kDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83,
};

// ---- Picture geometry by output size -----------------------------------------------------------------------------

struct LiveGeometry {
  // One row for each fuwOutputVideoSize in live mode. mbH and mbV count 16-pixel macroblocks: 720
  // / 16 = 45, 480 / 16 = 30, 576 / 16 = 36. A field's size is width times half the height times 2
  // bytes: 720 * 240 * 2 = 345600. The 704-pixel picture has an effectiveAreaH of 8, half of the
  // 16 pixels it lacks to 720.
  uint32_t isHHR;
  uint16_t horResolution, virResolution, frame;
  int16_t mbH, mbVNtsc, mbVPal, effectiveAreaH;
  uint32_t fieldNtsc, fieldPal;
};
// 720, 352 (half horizontal resolution, full height) and 704 pixels wide.
constexpr LiveGeometry kLiveGeometry[] = {
    {0, 0, 0, 0, 45, 30, 36, 0, 345600, 414720},
    {1, 0, 0, 1, 22, 30, 36, 0, 168960, 202752},
    {0, 0, 0, 0, 44, 30, 36, 8, 337920, 405504},
};

// One row for each fuwOutputVideoSize in file mode, with the same arithmetic as the live rows:
// 352x240 has fields of 352 * 120 * 2 = 84480 bytes. Here horResolution tells the widths apart (0
// for 720, 1 for 640, 2 for 320, 3 for 352) and virResolution is 1 for the 240/288-line pictures.
// The order of the rows is the order of the setting's values and must not change.
struct FileGeometry {
  uint16_t horResolution, virResolution, frame;
  int16_t mbH, mbVNtsc, mbVPal;
  uint32_t fieldNtsc, fieldPal;
};
// 720x480/576, 352x480/576, 352x240/288, 640x480/576, 320x480/576, 320x240/288.
constexpr FileGeometry kFileGeometry[] = {
    {0, 0, 0, 45, 30, 36, 345600, 414720}, {3, 0, 1, 22, 30, 36, 168960, 202752},
    {3, 1, 2, 22, 15, 18, 84480, 101376},  {1, 0, 0, 40, 30, 36, 307200, 368640},
    {2, 0, 1, 20, 30, 36, 153600, 184320}, {2, 1, 2, 20, 15, 18, 76800, 92160},
};

// ---- Steps ------------------------------------------------------------------------------------------------------

void VideoInputRegisters(const ConversionContext& context, uint32_t table, SqvQVVideoInputParam* out) {
  if (context.modeCode != kQvUiModeLive || table == 0) return;  // the record is cleared: all 0
  // At most the low 16 bits of a table value reach the record.
  for (uint32_t i = 0; i < 64; ++i) out->ubParam[i] = static_cast<uint16_t>(TableParameter(table, i));
}

// Fills the temporary folder, the transfer settings and the choice of inputs. Models five apart
// are treated alike (1 and 6, 2 and 7, 3 and 8, 4 and 9); model 10 stands alone.
void SystemPart(const ConversionContext& context, const SqvUiClientParam& client, const SqvUiParam& param,
                SqvSystemParam* s) {
  const std::string tmp = TempFolder();
  std::memset(s->szTmpDir, 0, sizeof(s->szTmpDir));
  // A path that is too long is cut to leave one byte, and the clearing above makes that byte the
  // terminator.
  std::memcpy(s->szTmpDir, tmp.data(), std::min(tmp.size(), sizeof(s->szTmpDir) - 1));

  const uint16_t output = client.fuwOutputType;
  s->wNumOfTransBufInit = OneOf(output, {0, 4}) ? 64 : -1;
  s->wNumOfTransBufMax = -1;
  s->isPCIBS = 1;
  s->isPCIRaw = 0;
  s->uwBurstLenForRead = 0;
  s->uwBurstLenForWrite = 0;
  s->fuwAudioOutputQuality = 1;
  s->isAudioOutputInvalid = 0;
  // Time code rides in the AC-3 stream only, and only in outputs that keep it as a file of its own.
  const bool ac3File = !OneOf(client.fuwAudioFormat, {0, 5, 6, 7, 8}) && !OneOf(output, {0, 4, 5});
  // Formats 0 and 5 to 8 are PCM and MPEG audio (see AudioFormat), which leaves 1 to 4 for AC-3.
  // Format 2 with output type 1 and the option on gives 1; with output type 4 it gives 0.
  s->isTCOutFromQV = ac3File && param.avParam.isAddTimeCode == 1 ? 1 : 0;

  const uint32_t model = context.modelIndex;
  const bool sVideo = param.IoParam.isInSVideo == 1;
  const bool clocked = OneOf(output, {0, 1});
  // Models 0 and 5, and an index not named below, keep these zeros.
  uint16_t audioInput = 0, videoInput = 0, audioClock = 0;
  // With S-Video connected, models 2 and 7 take the settings of 1 and 6, so this test must come
  // before the plain one for 2 and 7.
  if (OneOf(model, {1, 6}) || (OneOf(model, {2, 7}) && sVideo)) {
    audioClock = clocked ? 1 : 0;
  } else if (OneOf(model, {2, 7})) {
    videoInput = 3;
    audioClock = clocked ? 4 : 0;
  } else if (OneOf(model, {3, 8})) {
    audioInput = 1;
    videoInput = 3;
  } else if (OneOf(model, {4, 9})) {
    audioInput = 1;
    videoInput = 2;
  } else if (model == 10) {
    videoInput = 1;
  }
  // Has to follow the chain above, because it replaces the audio input chosen there. Model 2 of
  // generation 3 without S-Video, with balanced audio and output type 0, ends with audio input 3,
  // video input 3 and clock 4. Models 3, 4, 8, 9 and 10 keep what the chain gave them.
  if (OneOf(model, {0, 1, 2, 5, 6, 7}) && context.hardwareGeneration >= 3) {
    audioInput = param.IoParam.isInAudioBalance == 1 ? 3 : 2;
  }
  s->fuwAudioInputType = audioInput;
  s->fuwAudioClock = audioClock;
  s->fuwVideoInputType = videoInput;
}

void GeneralEncodePart(const SqvUiClientParam& client, const SqvUiParam& param, SqvEncParam* e) {
  const SqvUiIoParam& io = param.IoParam;
  const SqvUiAvParam& av = param.avParam;
  e->isDeleteSequenceEnd = av.isNoSequenceEndCode;

  SqvVOBParam& vob = e->vobParam;
  vob.isUserParam = client.fuwOutputType == 0 ? 1 : 0;
  vob.udwAudioStartPTS = io.udwAudioStartPTS;
  vob.udwVideoStartPTS = io.udwVideoStartPTS;
  vob.udwVOBID = io.udwVOBID;
  // Only the low 16 bits count, and they are sign-extended: 5 stays 5, while 0x18001 becomes
  // 0xFFFF8001.
  vob.udwCELLID = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(io.udwCELLID & 0xFFFF)));
  vob.isPCMEmphasis = io.isPCMEmphasis;
  vob.isPCMMute = io.isPCMMute;
  vob.isDRangeCtrl = io.isDRangeCtrl;
  vob.wDRangeCtrlX = io.wDRangeCtrlX;
  vob.wDRangeCtrlY = io.wDRangeCtrlY;
  // "Allow VOB file over 1GByte" keeps the VOB in one file.
  vob.isSplitFile = io.isVobSplitFlg == 1 ? 0 : 1;

  SqvMUXParam& mux = e->muxParam;
  const SqvUiPsParam& ps = io.psParam;
  mux.isUserParam = ps.isUserParam;
  mux.udwSystemBitRate = ps.udwSystemBitRate;
  mux.udwAudioStartPTS = ps.udwAudioStartPTS;
  mux.udwVideoStartPTS = ps.udwVideoStartPTS;
  mux.udwVideoID = ps.udwVideoID;
  mux.udwAudioID = ps.udwAudioID;
  mux.isCopyright = ps.isCopyright;
  mux.wPackSize = ps.wPackSize;
  // The length is that of the destination, so the settings' reserved field must be at least as
  // long.
  std::memcpy(mux.ubReserved, ps.ubReserved, sizeof(mux.ubReserved));
  // Encoding form 1 is the variable rate, the same test as in TransportStream; rate control of the
  // system stream is off for it.
  mux.isSystemRateControl = av.fuwEncodingForm == 1 ? 0 : 1;

  e->isOutTcGenerate = av.isOutTcGenerate;
  e->tcOutTcInit = av.tcOutInit;
  // 3 PAL, 4 NTSC drop frame, 5 NTSC non-drop: the generated code's own mode when it is generated, else the
  // video's.
  if (IsPal(client)) {
    e->fuwOutTcMode = 3;
  } else if (e->isOutTcGenerate == 1) {
    // Non-drop video with a generated drop-frame code gets 4 here; the same video without a
    // generated code gets 5 below.
    e->fuwOutTcMode = av.fuwOutTcMode == 0 ? 5 : 4;
  } else {
    e->fuwOutTcMode = client.fuwOutFrameSize == kFrameSizeNtscNonDrop ? 5 : 4;
  }

  // Count and token go together: without a list both are 0. The count goes into a signed 16-bit
  // field.
  if (av.entryPoint.isEntryPointList == 1) {
    e->wNumData = static_cast<int16_t>(av.entryPoint.wNumTotalEntryCnt);
    e->ptcIns = EntryListToken(param);
  } else {
    e->wNumData = 0;
    e->ptcIns = 0;
  }
}

// One setting holds both the coding and its rate: 0 is PCM, 1 to 4 are AC-3 with rate codes 0 to
// 3, 5 to 8 are MPEG audio with rate codes 0 to 3, so 7 gives MPEG audio with code 2. Any other
// value leaves the record cleared. Ac3Part and MpegAudioPart do not touch the rate codes, so they
// may run after this for every format.
void AudioFormat(const SqvUiClientParam& client, SqvEncParam* e) {
  const uint16_t format = client.fuwAudioFormat;
  if (format == 0) {
    e->isAudioOutput = 1;
    e->pcmParam.fuwSampleRate = 0;
    e->pcmParam.fuwQuantization = 1;
    e->pcmParam.fuwChannelConfig = client.fuwAudioChannelConfig;
  } else if (format >= 1 && format <= 4) {
    e->isAudioOutput = 0;
    e->ac3Param.fuwSampleRate = static_cast<uint16_t>(format - 1);
  } else if (format >= 5 && format <= 8) {
    e->isAudioOutput = 0;
    e->mp2Param.fuwSampleRate = static_cast<uint16_t>(format - 5);
  }
}

void Ac3Part(const SqvUiAvParam& av, SqvQVAudioAC3Param* a) {
  // Codes 3 to 17 pass unchanged; anything below or above becomes 18.
  a->fuwBitRate = av.fuwAc3BitRate >= 3 && av.fuwAc3BitRate <= 17 ? av.fuwAc3BitRate : 18;
  // The two flags are never both 1: automatic detection leaves the fixed setting off.
  switch (av.fuwDigitalDeempasis) {
    case 1:  // on
      a->isAutoDetectEmpasis = 0;
      a->isDigitalDeemphais = 1;
      break;
    case 2:  // auto
      a->isAutoDetectEmpasis = 1;
      a->isDigitalDeemphais = 0;
      break;
    default:
      a->isAutoDetectEmpasis = 0;
      a->isDigitalDeemphais = 0;
      break;
  }
  a->fuwBitStreamMode = av.fuwBitStreamMode;
  // The setting counts from 0 and the board's code from 1, so 0 goes out as 1. The dialogue
  // normalization below is shifted the same way.
  a->fuwAudioCodingMode = static_cast<uint16_t>(av.fuwAudioCodingMode + 1);
  a->fuwCchanNum = av.fuwAudioCodingCenterChannelMode;
  a->fuwLchanNum = 0;
  a->fuwRchanNum = 1;
  // Mix levels, LFE, coupling, buried time codes, phase shift, attenuation and language codes stay 0.
  a->fuwSurroundMode = av.fuwSurroundMode;
  a->isCopyrightProtected = av.isCopyrightProtected;
  a->isOriginal = av.isOriginal;
  a->isCHBWLowpassFilter = av.isCHBWLowpassFilter;
  a->isLFELowpassFilter = av.isLFELowpassFilter;
  a->isDCHighpassFilter = av.isDCHighpassFilter;
  a->fuwDRangeCompMode = av.fuwDRangeCompMode;
  a->isDRangeCompRF = av.isDRangeCompRF;
  // The second programme takes the first one's production information.
  a->isProductionInfoExist = a->isProductionInfoExist2 = av.isCh1ProductionInfoExist;
  a->wMixLevel = a->wMixLevel2 = static_cast<int16_t>(av.fuwCh1MixLevel);
  a->fuwRoomType = a->fuwRoomType2 = av.fuwCh1RoomType;
  a->wDialogNormalization = a->wDialogNormalization2 = static_cast<int16_t>(av.fuwCh1DialogNormalization + 1);
}

void MpegAudioPart(const SqvUiAvParam& av, SqvQVAudioMPEG1AParam* m) {
  // 0 to 10 become 3 to 13; everything from 11 up becomes 14.
  m->fuwBitRate = av.fuwMaBitRate <= 10 ? static_cast<uint16_t>(av.fuwMaBitRate + 3) : 14;
  // Item 3 asks for detection and is no emphasis code itself. Item 2 goes out as 3, since code 2
  // is reserved in MPEG audio.
  if (av.fuwMaEmphasisItem == 3) {
    m->isAutoDetectEmpasis = 1;
    m->fuwEmphais = 0;
  } else {
    m->isAutoDetectEmpasis = 0;
    m->fuwEmphais = av.fuwMaEmphasisItem == 1 ? 1 : av.fuwMaEmphasisItem == 2 ? 3 : 0;
  }
  // In 1/0 this picks the source of the single channel, in 1+1 it exchanges left and right, and in
  // 2/0 it has no effect.
  const bool otherChannel = av.fuwMaChannelSel != 0;
  if (av.fuwMaConfigration == 0) {  // 1/0
    m->fuwCodingMode = 0;
    m->fuwLchanNum = 0;
    m->fuwRchanNum = 1;
    m->fuwCchanNum = otherChannel ? 1 : 0;
  } else if (av.fuwMaConfigration == 1) {  // 1+1
    m->fuwCodingMode = 1;
    m->fuwLchanNum = otherChannel ? 1 : 0;
    m->fuwRchanNum = otherChannel ? 0 : 1;
    m->fuwCchanNum = 0;
  } else {  // 2/0
    m->fuwCodingMode = 2;
    m->fuwLchanNum = 0;
    m->fuwRchanNum = 1;
    m->fuwCchanNum = 0;
  }
  // Values above 2 are brought down to 2.
  m->fuwJointStereoMode = av.fuwMaJointStereo <= 1 ? av.fuwMaJointStereo : 2;
  m->isLowpassFilter = av.isMaBandwidthLowpass;
  // The setting says whether there is a CRC, the board's flag that there is none, hence the
  // exchange.
  m->isNoCRC = av.isMaCRC == 1 ? 0 : 1;
  m->isPrivateUse = av.isMaPrivateBit;
  m->isCopyright = av.isMaCopyrightBit;
  m->isOriginal = av.isMaOriginalBitStream;
  // These three do not come from av, so equal settings can convert differently when what the calls
  // return has changed.
  m->fuwInputGain = static_cast<uint16_t>(MpegAudioInputGain());
  m->fuwDRangeContMode = static_cast<uint16_t>(MpegAudioDRangeContMode());
  m->fuwVBRMode = static_cast<uint16_t>(MpegAudioVBRMode());
}

void VideoConstants(const ConversionContext& context, const SqvUiClientParam& client, const SqvUiAvParam& av,
                    SqvQVVideoParam* v) {
  v->udwBitRate = av.udwVideoBitRate;
  v->udwVBVInit = av.udwVBVInit;
  v->udwVBVLast = av.udwVBVLast;
  v->udwVBVSize = kVbvSize;
  v->isPullDown = 0;
  v->isIgnoreVBVBufErr = 1;
  v->isAdaptiveQuantization = 0;
  v->fuwScanType = 0;
  v->isQCodeNonLinear = 1;
  // Both flags are 0 because the matrices stored at the end of this function are MPEG-2's default
  // ones.
  v->isNonDefaultIntraQMat = 0;
  v->isNonDefaultNIntraQMat = 0;
  v->isPESMode = 0;
  v->isPrivateDataMode = 0;
  v->isUserDebugMode = 0;
  v->isMPEG1Mode = 0;
  v->isNoFieldMC = 0;
  v->wEffectiveAreaV = 0;
  v->isStartWithI = 0;
  v->wSequenceHeaderInterval = 1;
  v->wAQParam = 25;
  v->wIntraDCPrec = 8;
  v->wQInit = 5;
  v->wBitAllocParamPI = 10;
  v->wBitAllocParamBI = 14;
  v->fuwSWMode = 1;
  v->fuwTestMode = 0;
  v->isPictureIntOn = 1;
  v->isWordAlign = 0;
  v->isVBVLastValue = 0;
  v->isGOPEditable = 0;
  v->uwEditableGOPInterval = 0;

  // aspect_ratio_information: 2 is 4:3, 3 is 16:9.
  v->fuwAspectRatio = av.fuwAspectRatio == 0 ? 2 : 3;
  // Both values must match. If only one of the pair differs, the user's splicing setting is used
  // as it stands.
  const bool unsplicedVbv = av.udwVBVInit == kUnsplicedVbvInit && av.udwVBVLast == kUnsplicedVbvLast;
  v->isSplicingMode = unsplicedVbv ? 0 : av.isSplicingMode;
  v->isClosedGOP = av.isClosedGOP;
  v->isNoSequenceEndMode = av.isNoSequenceEndCode;
  v->isNonDropFrameMode = client.fuwOutFrameSize == kFrameSizeNtscNonDrop ? 1 : 0;
  // Form 1 is the variable rate, for which an MPEG-2 stream can carry a vbv_delay of 0xFFFF.
  v->isVBVDelayFFFFMode = av.fuwEncodingForm;

  // The adaptive filter is one of the setting's modes but a flag of its own for the board, so the
  // mode goes back to 0.
  if (av.fuwHorFilterMode == kAdaptiveFilter) {
    v->fuwHorFilterMode = 0;
    v->isAdaptiveFilter = 1;
  } else {
    v->fuwHorFilterMode = av.fuwHorFilterMode;
    v->isAdaptiveFilter = 0;
  }
  v->isClipping = av.isClipping;
  // 0, 1 and 2 become 1, 2 and 3; any larger value becomes 0.
  v->fuwNTSCStartLine = av.fuwNTSCStartLine <= 2 ? static_cast<uint16_t>(av.fuwNTSCStartLine + 1) : 0;
  // ConvertToAllParam may still force this to 1 after the steps have run.
  v->isAutoEntryPoint = av.isSceneChangeDetect;

  // Only the live inputs of the models without a digital input go through the analogue front end.
  const bool live = context.modeCode == kQvUiModeLive;
  if (live && !OneOf(context.modelIndex, {4, 9})) {
    v->wMinQ = 5;
    v->isDigitalVideoInput = 0;
  } else {
    v->wMinQ = 1;
    v->isDigitalVideoInput = 1;
  }

  const bool pal = IsPal(client);
  // N and M depend on PAL or NTSC as well as on the preference; rate control depends on the
  // preference alone.
  v->wNumOfN = static_cast<int16_t>(PreferenceN(av.fuwPreference, pal));
  v->wNumOfM = static_cast<int16_t>(PreferenceM(av.fuwPreference, pal));
  v->isRateControl = PreferenceRateControl(av.fuwPreference) ? 1 : 0;

  // The first row's 8, 16, 19, 22 is stored as 16, 8, 22, 19.
  for (size_t k = 0; k < 64; k += 2) {
    v->ubQMatrix4Intra[k] = kDefaultIntraMatrix[k + 1];
    v->ubQMatrix4Intra[k + 1] = kDefaultIntraMatrix[k];
  }
  // With all elements equal, exchanging the pairs would change nothing, so a plain fill is enough.
  std::memset(v->ubMatrix4NonIntra, 16, sizeof(v->ubMatrix4NonIntra));
}

// Sets the TV system and the picture's dimensions. The size setting is an index into a different
// table for each mode, so the same number can mean different pictures: 2 is 704 pixels wide when
// live and 352x240/288 from a file.
void PictureGeometry(const ConversionContext& context, const SqvUiClientParam& client, SqvQVVideoParam* v) {
  const bool live = context.modeCode == kQvUiModeLive;
  const bool pal = IsPal(client);
  v->fuwEncMode = live ? 1 : 0;
  v->fuwType = pal ? 1 : 0;
  v->fuwVideoFlag = pal ? 1 : 0;
  v->uwVPPFrameDelay = pal ? 10 : 12;

  const uint16_t size = client.fuwOutputVideoSize;
  v->udwInputVideoFieldSize = 0;
  if (live) {
    // Live mode knows sizes 0 to 2 and file mode 0 to 5. Beyond that the dimensions stay 0 from
    // the cleared record, while the TV system set above remains.
    if (size >= std::size(kLiveGeometry)) return;
    const LiveGeometry& g = kLiveGeometry[size];
    v->isHHR = g.isHHR;
    v->fuwHorResolution = g.horResolution;
    v->fuwVirResolution = g.virResolution;
    v->fuwFrame = g.frame;
    v->wNumOfMBH = g.mbH;
    // A live PAL picture of size 2 gets 44 by 36 macroblocks and fields of 704 * 288 * 2 = 405504
    // bytes.
    v->wNumOfMBV = pal ? g.mbVPal : g.mbVNtsc;
    v->wEffectiveAreaH = g.effectiveAreaH;
    v->udwInputVideoFieldSize = pal ? g.fieldPal : g.fieldNtsc;
  } else {
    if (size >= std::size(kFileGeometry)) return;
    const FileGeometry& g = kFileGeometry[size];
    // File mode expresses half width through the resolution codes alone: size 1 has horResolution
    // 3 here, but isHHR 1 and horResolution 0 when live.
    v->isHHR = 0;
    v->fuwHorResolution = g.horResolution;
    v->fuwVirResolution = g.virResolution;
    v->fuwFrame = g.frame;
    v->wNumOfMBH = g.mbH;
    v->wNumOfMBV = pal ? g.mbVPal : g.mbVNtsc;
    v->udwInputVideoFieldSize = pal ? g.fieldPal : g.fieldNtsc;
  }
}

// Runs for every output type, whether or not a transport stream is asked for.
void TransportStream(const SqvUiParam& param, SqvQVVideoParam* v) {
  const SqvUiTsParam& ts = param.IoParam.tsParam;
  v->udwSystemBitRate = param.avParam.fuwEncodingForm == 1 ? kVbrSystemBitRate : ts.udwSystemBitRate;
  v->udwVideoPID = ts.udwVideoPID;
  v->udwAudio1PID = ts.udwAudio1PID;
  // The second audio PID goes out only when both audio streams are on; the second alone gives 0.
  v->udwAudio2PID = ts.isAudio1 == 1 && ts.isAudio2 == 1 ? ts.udwAudio2PID : 0;
  v->udwCCPID = ts.udwCCPID;
  v->udwPMTPID = ts.udwPMTPID;
  v->udwD1PID = ts.udwD1PID;
  v->udwD2PID = ts.udwD2PID;
  v->udwD3PID = ts.udwD3PID;
  v->udwPESLength = ts.udwPESLength;
  v->udwPATCycle = ts.udwPATCycle;
  v->isCopyright = ts.isCopyright;
  v->isOriginalOrCopy = ts.isOriginalOrCopy;
  v->udwPCRInit = ts.udwPCRInit;
  v->udwAudioDTSInit = ts.udwAudioDTSInit;
}

}  // namespace

// Returns base plus an offset from 1 to 8, which gives tables 1 to 8, 11 to 18 and 21 to 28 for
// generations 0, 1 and 3. Generation 1, model 3 and PAL give 18; generation 3, model 2 with an
// NTSC component signal and "0" set-up gives 24. The result 0 means that there is no table, and
// VideoInputRegisters then writes nothing.
uint32_t RegisterTable(const ConversionContext& context, const SqvUiClientParam& client, const SqvUiIoParam& io) {
  const uint32_t model = context.modelIndex;
  // Model 10 has one table whatever its generation, so it is settled before the switch can turn an
  // unknown generation away.
  if (model == 10) return 10;
  uint32_t base;
  switch (context.hardwareGeneration) {
    case 0:
      base = 0;
      break;
    case 1:
      base = 10;
      break;
    case 3:
      base = 20;
      break;
    default:
      return 0;
  }
  const bool pal = IsPal(client);
  const bool setUp0 = io.fuwInSetUp == 1;  // "0" set-up, no pedestal
  // PAL has a single table here; the set-up level matters for NTSC only.
  const auto standAlone = [&] { return base + (pal ? 3 : setUp0 ? 1 : 2); };
  // S-Video on a component board goes through the same decoder as the SA boards.
  if (OneOf(model, {1, 6}) || (OneOf(model, {2, 7}) && io.isInSVideo == 1)) return standAlone();
  // Models 2 and 7 get this far only without S-Video. Offsets 4 and 5 are for component input, 6
  // and 7 for the rest, and 8 for PAL with either.
  if (OneOf(model, {2, 3, 7, 8})) {
    if (pal) return base + 8;
    if (io.fuwInComponent == 1) return base + (setUp0 ? 4 : 5);
    return base + (setUp0 ? 6 : 7);
  }
  // Models 0, 4, 5 and 9 end here, as does any index not named above.
  return 0;
}

// 0 gives "NoRead", 18 gives "Table-18".
std::string RegisterTableName(uint32_t table) {
  return table == 0 ? std::string("NoRead") : "Table-" + std::to_string(table);
}

void ConvertToAllParam(const ConversionContext& context, const SqvUiClientParam& client, const SqvUiParam& param,
                       SqvAllParam* out) {
  // The steps rely on this clearing: several return early or skip fields and expect 0 there. The
  // caller need not prepare the record.
  std::memset(out, 0, sizeof(*out));
  SqvEncParam& e = out->defEnc;
  // The table is chosen in file mode too, but VideoInputRegisters uses it in live mode only.
  VideoInputRegisters(context, RegisterTable(context, client, param.IoParam), &e.vinputParam);
  SystemPart(context, client, param, &out->system);
  out->adjust.wAudioInputADGain = static_cast<int16_t>(param.uwAudioInputGain);
  GeneralEncodePart(client, param, &e);
  AudioFormat(client, &e);
  Ac3Part(param.avParam, &e.ac3Param);
  MpegAudioPart(param.avParam, &e.mp2Param);
  VideoConstants(context, client, param.avParam, &e.videoParam);
  PictureGeometry(context, client, &e.videoParam);
  TransportStream(param, &e.videoParam);

  SqvQVVideoParam& v = e.videoParam;
  const bool live = context.modeCode == kQvUiModeLive;
  // For the adaptive preference on live 352-pixel pictures, this overrides the filter and entry
  // point choices made by VideoConstants, so it must run after that step. Automatic entry points
  // come on even when scene change detection is off in the settings.
  if (param.avParam.fuwPreference == kAdaptivePreference && client.fuwOutputVideoSize == 1 && live) {
    v.isAutoEntryPoint = 1;
    v.fuwHorFilterMode = 0;
    v.isAdaptiveFilter = 0;
  }
  v.isFadeOutDetect = FadeInOutDetect() ? 1 : 0;
  v.is32PulldownDetect = PullDownDetect() ? 1 : 0;
}

}  // namespace qv::settings
