/*
 * Forwards each call to the manager library's function of the matching name, with the arguments in
 * the same order and the result code handed back unchanged. The class keeps no state: the board
 * handle from OpenQV and the object handle from CreateEncObject stay with the caller, who passes
 * them to the later calls and is the one to close the board.
 */
#include "controller/EncoderManager.h"

#include "QvMpgMan.h"

namespace qv::controller {

int32_t QvMpgManager::OpenQV(SqvInitQV* init, SqvInfoQV* info, HQV* board) { return qvOpenQV(init, info, board); }
int32_t QvMpgManager::CloseQV(HQV board) { return qvCloseQV(board); }
int32_t QvMpgManager::CreateEncObject(HQV board, SqvEncCondition* condition, HEOBJ* object) {
  return qvCreateEncObject(board, condition, object);
}
int32_t QvMpgManager::StartRTEnc(HEOBJ object) { return qvStartRTEnc(object); }
int32_t QvMpgManager::SetAdjustParam(HEOBJ object, SqvAdjustParam* in, SqvAdjustParam* out) {
  return qvSetAdjustParam(object, in, out);
}
int32_t QvMpgManager::AddPacketOFFEnc(HEOBJ object, SqvPacket* packet, uint16_t* request, SqvStatus* status,
                                      uint32_t* isEncoding) {
  return qvAddPacketOFFEnc(object, packet, request, status, isEncoding);
}
int32_t QvMpgManager::ReadEncStatus(HEOBJ object, SqvStatus* status, uint32_t* isEncoding) {
  return qvReadEncStatus(object, status, isEncoding);
}
int32_t QvMpgManager::ResetEncStatus(HEOBJ object) { return qvResetEncStatus(object); }
int32_t QvMpgManager::EndEnc(HEOBJ object, SqvStatus* status) { return qvEndEnc(object, status); }

}  // namespace qv::controller
