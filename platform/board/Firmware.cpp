#include "platform/board/Firmware.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>

#include "platform/board/DspHostRegisters.h"
#include "platform/board/DspProgram.h"
#include "platform/board/MediaFileSource.h"
#include "platform/board/TestPatternSource.h"
#include "platform/sys/Paths.h"

namespace qv::board {

namespace {

// Bytes of the host, taken as little-endian 32-bit words.
// An empty vector's data may be null, which memcpy must never be given, even for no bytes.
std::vector<uint32_t> WordsOf(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> words(bytes.size() / 4);
  if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

std::vector<uint8_t> BytesOf(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  if (!bytes.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

std::mutex g_hookMutex;
std::function<void()> g_downloadCommandHook;  // guarded by g_hookMutex

bool ChangesFirmware(char letter) { return letter == 'G' || letter == 'd' || letter == 'W' || letter == 'S'; }

// 'r', 'w' and 'F' name a memory as type << 24 | address; a type byte of 0 is X memory.
uint32_t MemoryTypeOf(uint32_t word) {
  const uint32_t type = word >> 24;
  return type == 0 ? 'x' : type;
}

}  // namespace

// The letter table. Each handler checks the length of its data and fills the acknowledge.
const Firmware::Letter Firmware::kLetters[] = {
    {'P', &Firmware::PutParameters},
    {'p', &Firmware::GetParameters},
    {'C', &Firmware::PutControls},
    {'c', &Firmware::GetControls},
    {'b', &Firmware::Standby},
    {'i', &Firmware::Information},
    {'I', &Firmware::Identity},
    {'E', &Firmware::ErrorWord},
    {'X', &Firmware::RealParameters},
    {'D', &Firmware::VideoDummy},
    {'Y', &Firmware::AudioDummy},
    {'V', &Firmware::PutVideo},
    {'a', &Firmware::PutAudio},
    {'R', &Firmware::PutRaw},
    {'A', &Firmware::PostRead},
    {'N', &Firmware::SetEntryPoints},
    {'n', &Firmware::GetEntryPoints},
    {'d', &Firmware::DownloadBlock},
    {'W', &Firmware::MemoryWrite},
    {'S', &Firmware::SendToVdsp},
    {'G', &Firmware::JtagBlockWrite},
    {'g', &Firmware::JtagByteRead},
    {'F', &Firmware::Checksum},
    {'e', &Firmware::ErrorPeek},
    {'r', &Firmware::DebugRead},
    {'w', &Firmware::DebugWrite},
    {'f', &Firmware::Counter},
    {'U', &Firmware::SetUserRegister},
    {'u', &Firmware::GetUserRegister},
    {'L', &Firmware::ListUserRegisters},
    {'x', &Firmware::ExtendedIdentity},
    {'t', &Firmware::SelfTest},
};

Firmware::Firmware(const BoardConfig& config, FaultKnobs& faults, BoardStateFile stateFile)
    : m_config(config), m_faults(faults), m_stateFile(std::move(stateFile)), m_loaded(m_stateFile.Load()) {
  m_settings = DecodeEncoderSettings(m_parameters, m_controls);
  m_jtag.Restore(m_loaded.fpga);
}

// ---- Packets -----------------------------------------------------------------------------------------------

void Firmware::TakeWord(uint32_t word, FirmwareOutput* out) {
  switch (m_phase) {
    case Phase::kHeader:
      // Anything but a header between packets is dropped: the firmware looks for the next header.
      if (!IsPacketHeader(word)) {
        ++m_discardedWords;
        return;
      }
      m_command = Command{LetterOf(word), 0, {}, false};
      m_phase = Phase::kLength;
      return;
    case Phase::kLength:
      m_command.length = word;
      m_command.tooLong = word > kMaxPacketBytes;
      m_wordsLeft = word / 4;
      if (!m_command.tooLong) m_command.data.reserve(m_wordsLeft);
      break;
    case Phase::kData:
      if (!m_command.tooLong) m_command.data.push_back(word);
      --m_wordsLeft;
      break;
  }
  if (m_wordsLeft > 0) {
    m_phase = Phase::kData;
    return;
  }
  m_phase = Phase::kHeader;
  const Command command = std::move(m_command);
  m_command = {};
  Execute(command, out);
}

void Firmware::SetDownloadCommandHook(std::function<void()> hook) {
  std::lock_guard lock(g_hookMutex);
  g_downloadCommandHook = std::move(hook);
}

void Firmware::Execute(const Command& command, FirmwareOutput* out) {
  if (ChangesFirmware(command.letter)) {
    std::function<void()> hook;
    {
      std::lock_guard lock(g_hookMutex);
      hook = g_downloadCommandHook;
    }
    if (hook) hook();
  }
  Acknowledge ack;
  ack.letter = command.letter;
  const Letter* entry = std::find_if(std::begin(kLetters), std::end(kLetters),
                                     [&](const Letter& l) { return l.letter == command.letter; });
  if (m_faults.errorStatusCommands > 0) {
    // The fault knob: the command is refused and not carried out.
    --m_faults.errorStatusCommands;
    ack.status = m_faults.errorStatus;
  } else if (entry == std::end(kLetters)) {
    ack.status = kBoardErrUnknownLetter;
  } else if (command.tooLong) {
    ack.status = kBoardErrLength;
  } else {
    (this->*entry->handler)(command, ack, out);
  }
  if (ack.status != kBoardOk) {
    ++m_refused;
    ack.data.clear();
  }
  // A raw frame the coder has no room for yet is taken, but its acknowledge waits until there is room: the
  // host's write returns when the board has taken the data. Acknowledges after it wait too, to stay in order.
  // Under manual pacing no one would release it: the coder is waited for instead (EncodeEngine::AddVideo).
  if (!m_deferredAcks.empty() ||
      (command.letter == 'V' && m_config.pacing != Pacing::kManual && !m_engine.RoomForFrame())) {
    m_deferredAcks.push_back(std::move(ack));
    return;
  }
  out->acks.push_back(std::move(ack));
}

void Firmware::ReleaseDeferredAcks(FirmwareOutput* out, bool all) {
  if (m_deferredAcks.empty() || (!all && !m_engine.RoomForFrame())) return;
  for (Acknowledge& ack : m_deferredAcks) out->acks.push_back(std::move(ack));
  m_deferredAcks.clear();
}

Acknowledge Firmware::StrayAcknowledge(char letter, std::vector<uint32_t> data) {
  Acknowledge ack;
  ack.letter = letter;
  ack.data = std::move(data);
  return ack;
}

BoardStatus Firmware::TakeList(const Command& command, size_t headWords, DmaList* list) {
  const BoardStatus status = DmaList::Parse(command.data, headWords, list);
  if (status != kBoardOk) return status;
  if (m_faults.unmappedDmaLists > 0) {
    --m_faults.unmappedDmaLists;
    list->Misdirect();
  }
  return kBoardOk;
}

void Firmware::Fail(uint32_t errorWord, FirmwareOutput* out) {
  m_errorWord = errorWord;
  // The host gives every posted buffer back when it sees the failure; the DSP writes into none of them again, and
  // takes no new one until the host has read the error word, so that a host with no read posted at the failure
  // still learns of it from the next.
  m_reads.clear();
  out->failure = true;
}

// ---- Host commands -------------------------------------------------------------------------------------------

void Firmware::HostCommand(uint32_t command, FirmwareOutput* out) {
  switch (command) {
    case kHostWakeUp:
      m_awake = true;
      m_adspDownload.Clear();
      break;
    case kHostStart:
      // No acknowledge answers a host command: a start without firmware fails the DSP, and the host learns why
      // from the error word.
      if (!FirmwareReady()) {
        Fail(kBoardErrNoFirmware, out);
        break;
      }
      m_settings = DecodeEncoderSettings(m_parameters, m_controls);
      // Settings the encoder cannot honour, and a live source that cannot be read, refuse the start as missing
      // firmware does.
      if (const BoardStatus status = StartEngine(); status != kBoardOk) {
        Fail(status, out);
        break;
      }
      m_blocksThisEncode = 0;
      break;
    case kHostStop:
      m_engine.Stop();
      break;
    case kHostAbort:
      m_engine.Abort();
      m_reads.clear();
      ReleaseDeferredAcks(out, true);
      break;
    case kHostNmiReset:
      Reset();
      m_deferredAcks.clear();
      break;
    default:
      break;
  }
}

BoardStatus Firmware::StartEngine() {
  m_refusal.clear();
  std::unique_ptr<LiveSource> source;
  if (!m_settings.control.offline) {
    CodingPlan plan;
    if (const BoardStatus status = PlanCoding(m_settings, &plan, &m_refusal); status != kBoardOk) return status;
    const VideoPlan& picture = plan.picture;
    const SourceTimeCode timeCode = LiveTimeCode();
    // A time code the source could never show is a source that cannot be read.
    if (timeCode.first && !timeCode.numbering.Exists(*timeCode.first)) {
      const TimeCode& tc = *timeCode.first;
      m_refusal = "the live time code " + std::to_string(tc.hours) + ":" + std::to_string(tc.minutes) + ":" +
                  std::to_string(tc.seconds) + ":" + std::to_string(tc.frames) + " does not exist at the job's rate" +
                  (timeCode.numbering.dropFrame ? " in drop-frame numbering" : "");
      return kBoardErrLiveSource;
    }
    if (m_config.liveSource.empty()) {
      source = std::make_unique<TestPatternSource>(picture.width, picture.height, picture.rateNum, picture.rateDen,
                                                   timeCode.first, timeCode.numbering.dropFrame);
    } else {
      std::string path = m_config.liveSource;
      if (path.front() != '/') path = sys::Root() + "/" + path;
      source = MediaFileSource::Open(path, picture.width, picture.height, picture.rateNum, picture.rateDen,
                                     &m_refusal, timeCode.first, timeCode.numbering.dropFrame);
      if (!source) return kBoardErrLiveSource;
    }
  }
  m_engine.SetInputGain(InputGain());
  return m_engine.Start(m_settings, std::move(source), m_entries, &m_refusal);
}

SourceTimeCode Firmware::LiveTimeCode() const {
  const ControlSettings& control = m_settings.control;
  SourceTimeCode timeCode;
  timeCode.numbering = TimeCodeNumbering::For(m_settings.FrameRateNumerator(), m_settings.FrameRateDenominator(),
                                              m_config.liveDropFrame.value_or(!control.nonDropFrame));
  if (!m_config.liveHasTimeCode) {
    timeCode.first.reset();
  } else if (m_config.liveTimeCode) {
    timeCode.first = *m_config.liveTimeCode;
  } else {
    timeCode.first = control.startMethod == EncodeEngine::kStartByTimeCode ? control.start : TimeCode{};
  }
  return timeCode;
}

uint32_t Firmware::LiveWarning() const {
  const SourceTimeCode timeCode = LiveTimeCode();
  const bool jobDrop = TimeCodeNumbering::For(m_settings.FrameRateNumerator(), m_settings.FrameRateDenominator(),
                                              !m_settings.control.nonDropFrame)
                           .dropFrame;
  return (timeCode.first ? 0 : EncodeEngine::kWarnNoTimeCode) |
         (timeCode.numbering.dropFrame != jobDrop ? EncodeEngine::kWarnDropFrameMismatch : 0);
}

double Firmware::InputGain() const {
  // Parameter word 17's low byte is the gain slider's position; each step is half a decibel from the position of
  // 0 dB, which is 171 on a board whose type code has bit value 4, else 174. 0: the sound as it comes.
  const uint32_t position = m_parameters[17] & 0xFF;
  if (position == 0) return 1.0;
  const int zero = (m_config.typeCode & 4) != 0 ? 171 : 174;
  return std::pow(10.0, (static_cast<int>(position) - zero) / 2.0 / 20.0);
}

void Firmware::Reset() {
  // The program downloaded since the wake-up is the one the DSP runs from now on; one that did not arrive intact
  // leaves the DSP without a program it can run.
  if (m_awake && !m_adspDownload.Empty()) {
    std::string identity;
    if (m_adspDownload.Check(&identity) != ProgramCheck::kGood) identity.clear();
    UpdateLoaded(&LoadedFirmware::adsp, std::move(identity));
  }
  m_awake = false;
  m_adspDownload.Clear();
  m_phase = Phase::kHeader;
  m_command = {};
  m_engine.Abort();
  m_reads.clear();
  m_errorWord = 0;
}

void Firmware::UpdateLoaded(std::string LoadedFirmware::*field, std::string identity) {
  // Another process may have changed the board since this one looked; change only this field.
  m_loaded = m_stateFile.Load();
  m_loaded.*field = std::move(identity);
  m_lastSaveError = m_stateFile.Save(m_loaded);
}

LoadedFirmware Firmware::Loaded() {
  m_loaded = m_stateFile.Load();
  return m_loaded;
}

bool Firmware::FirmwareReady() {
  // Only an intact program or configuration is given an identity.
  const LoadedFirmware loaded = Loaded();
  return !loaded.adsp.empty() && !loaded.vdsp.empty() && !loaded.fpga.empty();
}

// ---- Encode --------------------------------------------------------------------------------------------------

uint64_t Firmware::FramePeriodMicroseconds() const {
  if (m_engine.GetState() == EncodeEngine::State::kIdle) return 0;
  return 1'000'000ull * m_settings.FrameRateDenominator() / m_settings.FrameRateNumerator();
}

EncodeStep Firmware::AdvanceEncode(FirmwareOutput* out) {
  if (m_engine.GetState() == EncodeEngine::State::kIdle) {
    ReleaseDeferredAcks(out, true);
    return EncodeStep::kIdle;
  }
  m_engine.Tick(m_config.pacing == Pacing::kManual);
  ReleaseDeferredAcks(out, false);
  return WriteBlock(out);
}

EncodeStep Firmware::DeliverEncode(FirmwareOutput* out) {
  if (m_engine.GetState() == EncodeEngine::State::kIdle) {
    ReleaseDeferredAcks(out, true);
    return EncodeStep::kIdle;
  }
  m_engine.Gather();
  ReleaseDeferredAcks(out, false);
  // While the coder is at work, a block waits until it would be half full: the host's reads are fewer than the
  // pictures, and a host whose reads run out holds its input back. Unpaced, a block gathers frame periods the
  // same way (WantsPeriod), so small pictures come many to a block as a paced board's do: a host that reads one
  // medium ahead of the other (a multiplexer holding back audio not yet due) is not starved of blocks.
  if (!m_reads.empty() && m_engine.GetState() == EncodeEngine::State::kEncoding &&
      (m_engine.CoderBusy() || GathersPeriods()) && m_engine.PendingBytes() < m_reads.front().TotalBytes() / 2) {
    return EncodeStep::kNoRead;
  }
  return WriteBlock(out);
}

bool Firmware::Coding() const {
  const EncodeEngine::State state = m_engine.GetState();
  return state == EncodeEngine::State::kEncoding || state == EncodeEngine::State::kStopping ||
         state == EncodeEngine::State::kDraining || state == EncodeEngine::State::kWaiting;
}

bool Firmware::GathersPeriods() const { return m_config.pacing == Pacing::kUnpaced && !m_engine.Offline(); }

bool Firmware::WantsPeriod() const {
  if (m_engine.CoderBusy()) return false;
  if (!m_engine.BlockDue()) return true;
  // A block gathers periods up to half the host's next read; without a read the input is held back.
  return GathersPeriods() && m_engine.GetState() == EncodeEngine::State::kEncoding && !m_reads.empty() &&
         m_engine.PendingBytes() < m_reads.front().TotalBytes() / 2;
}

EncodeStep Firmware::WriteBlock(FirmwareOutput* out) {
  if (const BoardStatus error = m_engine.TakeError(); error != kBoardOk) {
    Fail(error, out);
    return EncodeStep::kFailed;
  }
  if (!m_engine.BlockDue()) return EncodeStep::kNoRead;
  if (m_reads.empty()) return EncodeStep::kNoRead;
  const DmaList read = std::move(m_reads.front());
  m_reads.pop_front();
  if (read.TotalBytes() < EncodeEngine::kHeaderBytes) {
    Fail(kBoardErrReadTooSmall, out);
    return EncodeStep::kFailed;
  }
  const std::vector<uint8_t> block = m_engine.TakeBlock(read.TotalBytes());
  if (!read.Write(0, block.data(), block.size())) {
    Fail(kBoardErrDmaFault, out);
    return EncodeStep::kFailed;
  }
  ++m_blocksWritten;
  ++out->blocksWritten;
  ++m_blocksThisEncode;
  // The fault knobs that wait for a number of blocks of the encode.
  const auto due = [&](uint32_t& after) {
    if (after == 0 || m_blocksThisEncode < after) return false;
    after = 0;
    return true;
  };
  if (due(m_faults.resetRequestAfterBlocks)) out->resetRequest = true;
  if (due(m_faults.failureAfterBlocks)) Fail(kBoardErrInjected, out);
  if (due(m_faults.stormAfterBlocks)) out->stormInterrupts = m_faults.stormInterrupts;
  if (due(m_faults.stuckLineAfterBlocks)) out->stuckLine = true;
  if (due(m_faults.strayAckAfterBlocks)) out->stray = StrayAcknowledge('?', {});
  return EncodeStep::kBlockWritten;
}

std::vector<uint32_t> Firmware::ReadMemory(uint32_t memoryType, uint32_t address, size_t count) const {
  if (DspMemory::CheckRange(memoryType, address, count) != kBoardOk) return {};
  return m_memory.Read(memoryType, address, count);
}

// ---- Letters: settings and actions ---------------------------------------------------------------------------

void Firmware::PutParameters(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != sizeof(ParameterBlock)) {
    ack.status = kBoardErrLength;
    return;
  }
  std::copy(c.data.begin(), c.data.end(), m_parameters.begin());
  m_settings = DecodeEncoderSettings(m_parameters, m_controls);
}

void Firmware::GetParameters(const Command&, Acknowledge& ack, FirmwareOutput*) {
  ack.data.assign(m_parameters.begin(), m_parameters.end());
}

void Firmware::PutControls(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != sizeof(ControlBlock)) {
    ack.status = kBoardErrLength;
    return;
  }
  std::copy(c.data.begin(), c.data.end(), m_controls.begin());
  m_settings = DecodeEncoderSettings(m_parameters, m_controls);
}

void Firmware::GetControls(const Command&, Acknowledge& ack, FirmwareOutput*) {
  ack.data.assign(m_controls.begin(), m_controls.end());
}

void Firmware::Standby(const Command& c, Acknowledge& ack, FirmwareOutput* out) {
  if (c.length != 0) {
    ack.status = kBoardErrLength;
    return;
  }
  if (!FirmwareReady()) {
    ack.status = kBoardErrNoFirmware;
    return;
  }
  // The host never starts a job that starts by time code: its standby is the wait for the start time code, after
  // which the board begins by itself. A start refused fails the DSP as the start command's does.
  if (!m_settings.control.offline && m_settings.control.startMethod == EncodeEngine::kStartByTimeCode) {
    if (const BoardStatus status = StartEngine(); status != kBoardOk) {
      Fail(status, out);
      return;
    }
    m_blocksThisEncode = 0;
    return;
  }
  m_engine.Standby(LiveWarning());
}

void Firmware::Information(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 0) {
    ack.status = kBoardErrLength;
    return;
  }
  const LoadedFirmware loaded = Loaded();
  std::array<uint32_t, 48> info{};
  const auto putTimeCode = [&](size_t word, TimeCode tc) {
    info[word] = tc.hours;
    info[word + 1] = tc.minutes;
    info[word + 2] = tc.seconds;
    info[word + 3] = tc.frames;
  };
  putTimeCode(0, m_engine.StartTimeCode());
  putTimeCode(5, m_engine.StopTimeCode());
  // Versions, minor then major: the video DSP's program (C50), the control and audio coder programs (both the
  // ADSP program) and the host-interface code in the DSP's boot ROM (PCI), which is always there.
  const auto putVersion = [&](size_t word, bool present) {
    info[word] = present ? kVersionMinor : 0;
    info[word + 1] = present ? kVersionMajor : 0;
  };
  putVersion(10, !loaded.vdsp.empty());
  putVersion(12, !loaded.adsp.empty());
  putVersion(14, !loaded.adsp.empty());
  putVersion(16, true);
  putTimeCode(18, m_engine.CurrentTimeCode());
  info[22] = (m_config.sramBanks - 1) << 1 | (m_engine.InputHasTimeCode() ? 1 : 0);
  info[23] = m_config.receiveBufferKBytes & 0xFF;
  info[32] = m_engine.AudioStatus();
  info[33] = m_engine.AudioFrames() & 0xFFFF;
  info[34] = (m_engine.AudioFrames() >> 16) & 0xFFFF;
  info[35] = m_config.audioDevices & 7;
  info[36] = (m_settings.audio.sampleRate & 3) | (m_settings.audio.emphasis & 3) << 2;
  info[40] = static_cast<uint32_t>(m_engine.GetState());
  info[42] = m_engine.VideoFrames() & 0xFFFF;
  info[43] = (m_engine.VideoFrames() >> 16) & 0xFFFF;
  info[44] = (m_config.videoDevices & 0x3F) | (m_config.aifRevision & 3) << 6;
  ack.data.assign(info.begin(), info.end());
}

void Firmware::Identity(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 0) {
    ack.status = kBoardErrLength;
    return;
  }
  ack.data = {m_config.serialNumber, m_config.typeCode};
}

void Firmware::ErrorWord(const Command&, Acknowledge& ack, FirmwareOutput*) {
  ack.data = {m_errorWord};
  m_errorWord = 0;
}

void Firmware::RealParameters(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length == 4) {
    // The gain as the parameter block carries it: word 16 offset by 128, word 17 the low byte.
    const auto gain = static_cast<int32_t>(c.data[0]);
    m_parameters[16] = static_cast<uint32_t>(gain + 128) & 0xFF;
    m_parameters[17] = static_cast<uint32_t>(gain) & 0xFF;
    m_settings.audio.inputGain = static_cast<int8_t>(gain & 0xFF);
    m_engine.SetInputGain(InputGain());
    return;
  }
  if (c.length != 44) {
    ack.status = kBoardErrLength;
    return;
  }
  // wAudioVolume | wPacketType << 16, video bit rate, audio bit-rate code, system bit rate, two fillers, then
  // the video, audio, second audio and PMT PIDs. A running encode keeps the rates it started with: a coded
  // stream's rates are fixed in its headers.
  VideoSettings& video = m_settings.video;
  video.bitRate = c.data[1];
  m_settings.audio.bitRate = c.data[2];
  video.systemBitRate = c.data[3];
  video.videoPid = c.data[6];
  video.audio1Pid = c.data[7];
  video.audio2Pid = c.data[8];
  video.pmtPid = c.data[9];
}

void Firmware::VideoDummy(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 4) {
    ack.status = kBoardErrLength;
    return;
  }
  ++m_dummyVideoFields;
}

void Firmware::AudioDummy(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 0) {
    ack.status = kBoardErrLength;
    return;
  }
  ++m_dummyAudioFrames;
}

// ---- Letters: DMA --------------------------------------------------------------------------------------------

namespace {

// Reads a whole list's buffer from the host.
BoardStatus ReadAll(const DmaList& list, std::vector<uint8_t>* bytes) {
  bytes->resize(list.TotalBytes());
  return list.Read(0, bytes->data(), bytes->size()) ? kBoardOk : kBoardErrDmaFault;
}

}  // namespace

void Firmware::PutVideo(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  DmaList list;
  std::vector<uint8_t> bytes;
  if ((ack.status = TakeList(c, 1, &list)) != kBoardOk || (ack.status = ReadAll(list, &bytes)) != kBoardOk) return;
  m_videoBytesIn += bytes.size();
  ack.status = m_engine.AddVideo(std::move(bytes), m_config.pacing == Pacing::kManual);
}

void Firmware::PutAudio(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  DmaList list;
  std::vector<uint8_t> bytes;
  if ((ack.status = TakeList(c, 1, &list)) != kBoardOk || (ack.status = ReadAll(list, &bytes)) != kBoardOk) return;
  m_audioBytesIn += bytes.size();
  ack.status = m_engine.AddAudio(std::move(bytes));
}

void Firmware::PutRaw(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  DmaList list;
  std::vector<uint8_t> bytes;
  if ((ack.status = TakeList(c, 1, &list)) != kBoardOk || (ack.status = ReadAll(list, &bytes)) != kBoardOk) return;
  m_rawBytesIn += bytes.size();
}

void Firmware::PostRead(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  DmaList list;
  if ((ack.status = TakeList(c, 1, &list)) != kBoardOk) return;
  if (m_errorWord != 0) {
    ack.status = m_errorWord;
    return;
  }
  if (m_reads.size() >= kMaxHeldReads) {
    ack.status = kBoardErrReadsFull;
    return;
  }
  m_reads.push_back(std::move(list));
}

void Firmware::SetEntryPoints(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  DmaList list;
  std::vector<uint8_t> bytes;
  if ((ack.status = TakeList(c, 1, &list)) != kBoardOk || (ack.status = ReadAll(list, &bytes)) != kBoardOk) return;
  const std::vector<uint32_t> words = WordsOf(bytes);
  if (words.empty()) {
    ack.status = kBoardErrLength;
    return;
  }
  const uint32_t count = words[0];
  if (count > kMaxEntries) {
    ack.status = kBoardErrValue;
    return;
  }
  if (words.size() < 1 + 2 * static_cast<size_t>(count)) {
    ack.status = kBoardErrLength;
    return;
  }
  m_entries.assign(words.begin() + 1, words.begin() + 1 + 2 * count);
}

void Firmware::GetEntryPoints(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  DmaList list;
  if ((ack.status = TakeList(c, 1, &list)) != kBoardOk) return;
  if (list.TotalBytes() < 4) {
    ack.status = kBoardErrLength;
    return;
  }
  // The count of all the board holds, then as many entries as the buffer has room for.
  const size_t room = (list.TotalBytes() - 4) / 8;
  std::vector<uint32_t> words{static_cast<uint32_t>(m_entries.size() / 2)};
  words.insert(words.end(), m_entries.begin(), m_entries.begin() + 2 * std::min(room, m_entries.size() / 2));
  const std::vector<uint8_t> bytes = BytesOf(words);
  if (!list.Write(0, bytes.data(), bytes.size())) ack.status = kBoardErrDmaFault;
}

// ---- Letters: downloads --------------------------------------------------------------------------------------

void Firmware::DownloadBlock(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length < 8 || c.length % 4 != 0) {
    ack.status = kBoardErrLength;
    return;
  }
  if (!m_awake) {
    ack.status = kBoardErrAsleep;
    return;
  }
  const uint32_t type = c.data[0];
  const uint32_t address = c.data[1];
  const size_t count = c.data.size() - 2;
  if ((ack.status = DspMemory::CheckRange(type, address, count)) != kBoardOk) return;
  m_memory.Write(type, address, c.data.data() + 2, count);
  m_adspDownload.Take(type, address, std::span(c.data).subspan(2));
  // The host learns of a damaged program from the block that shows it, not only at the reset that would run it;
  // the words already overwrote the program the DSP held.
  if (m_adspDownload.Broken()) {
    ack.status = kBoardErrBadProgram;
    UpdateLoaded(&LoadedFirmware::adsp, std::string());
  }
}

void Firmware::MemoryWrite(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  DmaList list;
  if ((ack.status = TakeList(c, 3, &list)) != kBoardOk) return;
  if (!m_awake) {
    ack.status = kBoardErrAsleep;
    return;
  }
  const uint32_t type = c.data[1];
  const uint32_t address = c.data[2];
  if (list.TotalBytes() % 4 != 0) {
    ack.status = kBoardErrLength;
    return;
  }
  const uint32_t count = list.TotalBytes() / 4;
  if ((ack.status = DspMemory::CheckRange(type, address, count)) != kBoardOk) return;
  std::vector<uint8_t> bytes;
  if ((ack.status = ReadAll(list, &bytes)) != kBoardOk) return;
  const std::vector<uint32_t> words = WordsOf(bytes);
  m_memory.Write(type, address, words.data(), words.size());
  m_staged = Staged{type, address, count};
}

void Firmware::SendToVdsp(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 0) {
    ack.status = kBoardErrLength;
    return;
  }
  if (!m_awake) {
    ack.status = kBoardErrAsleep;
    return;
  }
  if (!m_staged) {
    ack.status = kBoardErrNothingStaged;
    return;
  }
  // The video DSP takes what was staged; a program that did not arrive intact leaves it without one it can run.
  std::string identity;
  const std::vector<uint32_t> program = m_memory.Read(m_staged->memoryType, m_staged->address, m_staged->count);
  const bool intact = DspProgram::CheckVdsp(program, &identity) == ProgramCheck::kGood;
  if (!intact) identity.clear();
  UpdateLoaded(&LoadedFirmware::vdsp, std::move(identity));
  m_staged.reset();
  if (!intact) ack.status = kBoardErrBadProgram;
}

// The FPGA's JTAG port: one clock per byte, the bytes packed four to a word from the lowest. Loading the configure
// instruction clears the FPGA and a good configuration sets it up again, so the loaded state follows the port
// after every block.
void Firmware::JtagBlockWrite(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length < 4 || c.data[0] > c.length - 4) {
    ack.status = kBoardErrLength;
    return;
  }
  const uint32_t count = c.data[0];
  for (uint32_t i = 0; i < count; ++i) {
    m_jtag.Clock(static_cast<uint8_t>(c.data[1 + i / 4] >> (8 * (i % 4))));
  }
  std::string identity = m_jtag.ConfigurationIdentity();
  if (identity != m_loaded.fpga) UpdateLoaded(&LoadedFirmware::fpga, std::move(identity));
}

void Firmware::JtagByteRead(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 0) {
    ack.status = kBoardErrLength;
    return;
  }
  ack.data = {m_jtag.SampledByte()};
}

// ---- Letters of the firmware's own ---------------------------------------------------------------------------

void Firmware::Checksum(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 8) {
    ack.status = kBoardErrLength;
    return;
  }
  const uint32_t type = MemoryTypeOf(c.data[0]);
  const uint32_t address = c.data[0] & DspMemory::kWordMask;
  if ((ack.status = DspMemory::CheckRange(type, address, c.data[1])) != kBoardOk) return;
  uint32_t sum = 0;
  for (uint32_t word : m_memory.Read(type, address, c.data[1])) sum = (sum + word) & DspMemory::kWordMask;
  ack.data = {sum};
}

void Firmware::ErrorPeek(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 0) {
    ack.status = kBoardErrLength;
    return;
  }
  ack.data = {m_errorWord, m_refused};
}

void Firmware::DebugRead(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 4) {
    ack.status = kBoardErrLength;
    return;
  }
  const uint32_t type = MemoryTypeOf(c.data[0]);
  const uint32_t address = c.data[0] & DspMemory::kWordMask;
  if ((ack.status = DspMemory::CheckRange(type, address, 1)) != kBoardOk) return;
  ack.data = m_memory.Read(type, address, 1);
}

void Firmware::DebugWrite(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 8) {
    ack.status = kBoardErrLength;
    return;
  }
  const uint32_t type = MemoryTypeOf(c.data[0]);
  const uint32_t address = c.data[0] & DspMemory::kWordMask;
  if ((ack.status = DspMemory::CheckRange(type, address, 1)) != kBoardOk) return;
  m_memory.Write(type, address, &c.data[1], 1);
  ack.data = m_memory.Read(type, address, 1);
}

void Firmware::Counter(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 4) {
    ack.status = kBoardErrLength;
    return;
  }
  const uint64_t counters[] = {m_engine.VideoFrames(), m_engine.AudioFrames(), m_blocksWritten,   m_videoBytesIn,
                               m_audioBytesIn,         m_rawBytesIn,           m_dummyVideoFields, m_dummyAudioFrames};
  if (c.data[0] >= std::size(counters)) {
    ack.status = kBoardErrValue;
    return;
  }
  ack.data = {static_cast<uint32_t>(counters[c.data[0]])};
}

void Firmware::SetUserRegister(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 4) {
    ack.status = kBoardErrLength;
    return;
  }
  const uint32_t index = c.data[0] >> 24;
  if (index >= kUserRegisters) {
    ack.status = kBoardErrValue;
    return;
  }
  m_userRegisters[index] = c.data[0] & DspMemory::kWordMask;
  ack.data = {m_userRegisters[index]};
}

void Firmware::GetUserRegister(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 4) {
    ack.status = kBoardErrLength;
    return;
  }
  if (c.data[0] >= kUserRegisters) {
    ack.status = kBoardErrValue;
    return;
  }
  ack.data = {m_userRegisters[c.data[0]]};
}

void Firmware::ListUserRegisters(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 0) {
    ack.status = kBoardErrLength;
    return;
  }
  ack.data.assign(m_userRegisters.begin(), m_userRegisters.end());
}

void Firmware::ExtendedIdentity(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 0) {
    ack.status = kBoardErrLength;
    return;
  }
  ack.data = {m_config.serialNumber, m_config.typeCode, m_config.audioDevices & 7,
              (m_config.videoDevices & 0x3F) | (m_config.aifRevision & 3) << 6};
}

void Firmware::SelfTest(const Command& c, Acknowledge& ack, FirmwareOutput*) {
  if (c.length != 0) {
    ack.status = kBoardErrLength;
    return;
  }
  const LoadedFirmware loaded = Loaded();
  ack.data = {(loaded.fpga.empty() ? 1u : 0u) | (loaded.adsp.empty() ? 2u : 0u) | (loaded.vdsp.empty() ? 4u : 0u)};
}

}  // namespace qv::board
