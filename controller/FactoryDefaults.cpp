/*
 * Builds the two settings records by clearing them and then writing their defaults. ResetUiParam
 * works in layers: the zeroed record, the table kFixed by byte offset, then the few values that
 * follow from the board. Since kFixed addresses raw offsets, it depends on the exact layout of
 * SqvUiParam, and a field moved there needs its entry moved here.
 */
#include "controller/FactoryDefaults.h"

#include <cstring>

namespace qv::controller {
namespace {

// Most of the defaults are set by offset: several of them have no name of their own in the record.
void PutU16(SqvUiParam* p, size_t offset, uint16_t value) {
  // memcpy rather than a typed store: it needs no alignment at `offset` and breaks no aliasing
  // rule.
  std::memcpy(reinterpret_cast<uint8_t*>(p) + offset, &value, sizeof value);
}
void PutU32(SqvUiParam* p, size_t offset, uint32_t value) {
  std::memcpy(reinterpret_cast<uint8_t*>(p) + offset, &value, sizeof value);
}

struct Default {
  uint16_t offset;
  uint8_t width;  // 2 or 4
  uint32_t value;
};

// The values that do not depend on the board.
constexpr Default kFixed[] = {
    {276, 4, 1},          {280, 2, 1},
    {308, 4, 0xFFFFFFFF}, {312, 4, 0xFFFFFFFF},
    {324, 4, 12000000},   {328, 4, 0xFFFFFFFF}, {332, 4, 0xFFFFFFFF},
    {336, 4, 0xE0},       {340, 4, 0xC0},       {352, 2, 2048},         {356, 4, 1},
    {520, 4, 1},          {532, 4, 1},          {540, 4, 4000000},
    {544, 4, 133},        {548, 4, 134},        {552, 4, 135},          {560, 4, 64},         {580, 4, 90000},
    {612, 2, 1},          {616, 4, 4000000},    {636, 2, 1},
    {676, 4, 0x8002CCCC}, {684, 4, 0x8002CCCC},
    {1892, 4, 1},         {1908, 2, 1},         {1914, 2, 10},          {1916, 2, 1},
    {1920, 4, 1},         {1924, 4, 1},         {1928, 4, 1},           {1932, 4, 1},
    {1940, 4, 1},         {1944, 4, 1},
    {1952, 2, 25},        {1954, 2, 2},         {1960, 2, 25},          {1962, 2, 2},
    {1964, 2, 26},        {1966, 2, 26},
    {2040, 2, 2},         {2044, 2, 8},         {2048, 4, 1},           {2056, 4, 1},         {2060, 4, 1},
};

// ProjectFile.cpp tests the same four codes when it converts old projects, so the two lists have
// to agree.
bool HasDigitalAudio(uint16_t typeCode) { return typeCode == 3 || typeCode == 4 || typeCode == 8 || typeCode == 9; }

}  // namespace

void ResetCtrlParam(SqvCtrlParam* param) {
  std::memset(param, 0, sizeof *param);
  param->uwOutputFormat = 1;
  param->tcStart = SqvTimeCode{1, 0, 0, 0};
  param->tcStop = SqvTimeCode{1, 0, 0, 0};
  param->uwPreference = 1;
  param->udwBitRate = 40;
}

void ResetUiParam(SqvUiParam* param, const DefaultsBoard& board) {
  std::memset(param, 0, sizeof *param);
  // Four characters without a terminator; the cleared bytes behind them end the text.
  std::memcpy(param->IoParam.szOutputEsVideoExtension, ".vbs", 4);
  for (const Default& d : kFixed) {
    if (d.width == 2) {
      PutU16(param, d.offset, static_cast<uint16_t>(d.value));
    } else {
      PutU32(param, d.offset, d.value);
    }
  }
  param->IoParam.fuwInComponent = (board.aif != 0 || board.setupLevelB) ? 0 : 1;
  const uint16_t t = board.typeCode;
  // aif 3 with type 2 gives 1; aif 1 with type 2, or aif 3 with type 4, gives 0.
  PutU32(param, 284, (board.aif == 3 && (t == 2 || t == 3 || t == 7 || t == 8)) ? 1 : 0);
  param->avParam.tcOutInit = SqvTimeCode{1, 0, 0, 0};
  param->avParam.fuwDigitalDeempasis = HasDigitalAudio(t) ? 2 : 0;
  param->avParam.fuwMaEmphasisItem = HasDigitalAudio(t) ? 3 : 0;
  // Bit 2 decides alone: funcId 0x6 gives 171, 0x3 gives 174.
  param->uwAudioInputGain = (board.funcId & 0x4u) ? 171 : 174;
}

}  // namespace qv::controller
