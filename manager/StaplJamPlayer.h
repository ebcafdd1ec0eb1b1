#pragma once
// The STAPL player of platform/stapl behind the manager's JamPlayer: the player the FPGA configuration runs when
// no other was named with SetJamPlayer.

#include "manager/JamPlayer.h"

namespace qv::manager {

class StaplJamPlayer final : public JamPlayer {
 public:
  [[nodiscard]] JamCrcResult CheckCrc(std::span<const uint8_t> image) override;
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> NoteFields(std::span<const uint8_t> image) override;
  [[nodiscard]] JamRunResult Execute(std::span<const uint8_t> image, const std::vector<std::string>& initList,
                                     JamHostFunctions& host) override;

  /// The one instance, for SetJamPlayer's default.
  static StaplJamPlayer& Instance();
};

}  // namespace qv::manager
