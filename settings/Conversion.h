#pragma once
// qvUiConvert: the user's settings and the caller's output format become the encoder's all-parameter record. This
// is the one place where choices in the user's terms become register values: the board model's video-input
// register table, the encoder constants, the dialog indexes mapped to encoder codes and the picture geometry.

#include <cstdint>
#include <string>

#include "QvMpgUIRecords.h"

namespace qv::settings {

/// What the conversion takes from the library state and the call besides the two records.
struct ConversionContext {
  uint32_t modeCode = 0;            // kQvUiModeLive converts for the board's live inputs; others for files
  uint32_t modelIndex = 0;          // 0-10, as qvUiInitialize found it
  uint32_t hardwareGeneration = 0;  // 0, 1 or 3
};

/// The number of the register table ("Table-%d") of the settings profile for the board model, its hardware
/// generation, the video system of `client` and the inputs chosen in `io`; 0 for none ("NoRead").
[[nodiscard]] uint32_t RegisterTable(const ConversionContext& context, const SqvUiClientParam& client,
                                     const SqvUiIoParam& io);

/// The section name of a register table: "Table-14", or "NoRead" for 0.
[[nodiscard]] std::string RegisterTableName(uint32_t table);

/// Clears `*out` and fills it from `param`, `client` and the settings profile (missing keys take their defaults).
/// The entry list, when `param` has it on, is registered in the process's entry-point registry and `ptcIns` holds
/// its token: `param` must stay where it is while the record is used.
void ConvertToAllParam(const ConversionContext& context, const SqvUiClientParam& client, const SqvUiParam& param,
                       SqvAllParam* out);

}  // namespace qv::settings
