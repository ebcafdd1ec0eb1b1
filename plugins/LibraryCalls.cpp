/*
 * Fills the call table with the libraries' real functions, built once and shared by reference.
 */
#include "plugins/LibraryCalls.h"

namespace qv::plugins {

const LibraryCalls& RealLibraryCalls() {
  // Entries are matched by position, so they must follow the struct's member order.
  static const LibraryCalls calls{
      &qvInitManager,  &qvExitManager,       &qvScanQV, &qvOpenQV,        &qvCloseQV,
      &qvCreateEncObject, &qvAddPacketOFFEnc, &qvEndEnc, &qvUiInitialize,  &qvUiExit,
      &qvUiGetMes,     &qvUiGetParentH,      &qvGetParamFromIni, &qvInitIniFile, &qvSetOutputFileToIni,
      &qvSetParamToIni,
  };
  return calls;
}

}  // namespace qv::plugins
