#pragma once
// A small editing host: lists the compile modules of a folder, loads one and drives its entry with records of its
// own, and prints every record field, result and memory count as lines. The program qvhost is this class behind a
// command line; tests drive it directly as well.

#include <functional>
#include <string>
#include <vector>

#include "platform/host/HostMemory.h"

namespace qv::host {

class HostSession {
 public:
  using Output = std::function<void(const std::string& line)>;
  explicit HostSession(Output output);

  /// Makes the n-th allocation of the host's memory table fail (1 the first), counted from the next command.
  void FailAllocation(int n) { m_failAllocation = n; }
  /// With selector 3 the host gives a block for the audio formats itself.
  void GiveAudioFormats(bool give) { m_giveFormats = give; }

  /// Every library of `folder` that carries a property list: "plug-in <file> <name>" for a compile module,
  /// "other <file> <kind>" for another kind, "damaged <file> <reason>" for a list or file that cannot be read.
  /// Files without a list are passed over. 0, or 1 when the folder cannot be read.
  int List(const std::string& folder);

  /// Selector 0, then 2 and 3 for indexes 0, 1... until a result other than 0, then 1; unloads; prints every field,
  /// result and memory count. 0, or 1 when the plug-in cannot be loaded.
  int Info(const std::string& plugIn);

  /// Runs the selectors given as "N" (index 0 in param2), "N:I" (index I) or "N:null" (param1 null), in order,
  /// then unloads. 0, 1 when the plug-in cannot be loaded, 2 for a bad token.
  int Run(const std::string& plugIn, const std::vector<std::string>& selectors);

  /// A plug-in named without a folder lies beside the program (sys::ExecutableDir()).
  static std::string Resolve(const std::string& plugIn);

 private:
  void Say(const std::string& line) { m_output(line); }
  Output m_output;
  int m_failAllocation = 0;
  bool m_giveFormats = false;
};

}  // namespace qv::host
