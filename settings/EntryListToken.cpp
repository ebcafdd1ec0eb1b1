#include "settings/EntryListToken.h"

#include <iterator>

#include "manager/EntryPointRegistry.h"

namespace qv::settings {

uint32_t EntryListToken(const SqvUiParam& param) {
  const SqvTimeCode* entries = param.avParam.entryPoint.tcEntry;
  return qvRegisterEntryPoints(entries, std::size(param.avParam.entryPoint.tcEntry));
}

}  // namespace qv::settings
