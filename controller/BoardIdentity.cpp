#include "controller/BoardIdentity.h"

namespace qv::controller {
namespace {

// Model index by the board's audio device, video device and component mode.
struct DeviceRow {
  uint32_t audio, video, component;
  uint16_t index;
};
constexpr DeviceRow kDeviceRows[] = {
    {1, 1, 1, 0},  // NN
    {0, 0, 0, 1},  // SA
    {0, 0, 1, 2},  // CA
    {1, 0, 1, 3},  // CD
    {1, 1, 0, 4},  // DD
};

constexpr OptionWords kOptionWords[] = {
    {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 0},
    {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 0},
};

constexpr const char* kSuffixes[] = {"NN", "SA", "CA", "CD", "DD"};

}  // namespace

BoardIdentity BoardIdentity::FromScan(SqvSpecQV* scanned) {
  BoardIdentity id;
  id.m_boardId = scanned->udwBoardID;
  id.m_funcId = scanned->fudwFuncID;
  SqvQVInfo& info = scanned->qvinfo;
  if ((id.m_funcId & 0x4u) && info.udwVideoDevConnect == 0) info.udwVideoComponentMode = (id.m_funcId >> 3) & 1u;
  for (const DeviceRow& row : kDeviceRows) {
    if (info.udwAudioDevConnect == row.audio && info.udwVideoDevConnect == row.video &&
        info.udwVideoComponentMode == row.component) {
      id.m_typeCode = static_cast<uint16_t>(row.index + (id.Series() ? 5 : 0));
      break;
    }
  }
  if (id.m_funcId & 0x2u) id.m_aif = (id.m_funcId & 0x4u) ? 3u : 1u;
  if (id.m_funcId & 0x20u) {
    id.m_audioOption = 2;
  } else if (id.m_funcId & 0x10u) {
    id.m_audioOption = 1;
  }
  return id;
}

OptionWords BoardIdentity::OptionWordsOf(uint16_t typeCode) {
  return typeCode <= 9 ? kOptionWords[typeCode] : OptionWords{0, 0, 2};
}

const char* BoardIdentity::ModelSuffix(uint16_t typeCode) { return typeCode <= 9 ? kSuffixes[typeCode % 5] : "??"; }

std::string BoardIdentity::ModelName(uint16_t typeCode) {
  if (typeCode > 9) return "--------";
  const std::string name = typeCode < 5 ? "KR-540" : "KR-760";
  return typeCode % 5 == 0 ? name : name + kSuffixes[typeCode % 5];
}

int BoardIdentity::ModelNumber(uint16_t typeCode, uint32_t revision) {
  if (typeCode < 5) return revision == 1 ? 570 : 540;
  return revision == 1 ? 790 : 760;
}

}  // namespace qv::controller
