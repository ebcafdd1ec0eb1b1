/*
 * Declares the encoder calls as an abstract class and implements them in a final class that goes
 * straight to the library. Callers work through the base class and carry the handles themselves:
 * OpenQV fills in the board handle that CreateEncObject and CloseQV take, and CreateEncObject
 * fills in the object handle that the encode calls take. Results come back as return codes, with
 * further data written through the pointer arguments.
 */
#pragma once
// The encoder manager's exports that the encode start and the encode dialogs call, behind an interface so that
// tests can record the calls and play status sequences.

#include <cstdint>

#include "QvMpgRecords.h"

namespace qv::controller {

class EncoderManager {
 public:
  // Virtual, so that deleting an implementation through a base pointer runs its own destructor.
  virtual ~EncoderManager() = default;
  [[nodiscard]] virtual int32_t OpenQV(SqvInitQV* init, SqvInfoQV* info, HQV* board) = 0;
  [[nodiscard]] virtual int32_t CloseQV(HQV board) = 0;
  [[nodiscard]] virtual int32_t CreateEncObject(HQV board, SqvEncCondition* condition, HEOBJ* object) = 0;
  [[nodiscard]] virtual int32_t StartRTEnc(HEOBJ object) = 0;
  [[nodiscard]] virtual int32_t SetAdjustParam(HEOBJ object, SqvAdjustParam* in, SqvAdjustParam* out) = 0;
  [[nodiscard]] virtual int32_t AddPacketOFFEnc(HEOBJ object, SqvPacket* packet, uint16_t* request,
                                                SqvStatus* status, uint32_t* isEncoding) = 0;
  [[nodiscard]] virtual int32_t ReadEncStatus(HEOBJ object, SqvStatus* status, uint32_t* isEncoding) = 0;
  [[nodiscard]] virtual int32_t ResetEncStatus(HEOBJ object) = 0;
  [[nodiscard]] virtual int32_t EndEnc(HEOBJ object, SqvStatus* status) = 0;
};

/// The manager library's exports themselves.
class QvMpgManager final : public EncoderManager {
 public:
  // The overrides do not inherit [[nodiscard]], so a dropped result draws the warning only in
  // calls made through EncoderManager.
  int32_t OpenQV(SqvInitQV* init, SqvInfoQV* info, HQV* board) override;
  int32_t CloseQV(HQV board) override;
  int32_t CreateEncObject(HQV board, SqvEncCondition* condition, HEOBJ* object) override;
  int32_t StartRTEnc(HEOBJ object) override;
  int32_t SetAdjustParam(HEOBJ object, SqvAdjustParam* in, SqvAdjustParam* out) override;
  int32_t AddPacketOFFEnc(HEOBJ object, SqvPacket* packet, uint16_t* request, SqvStatus* status,
                          uint32_t* isEncoding) override;
  int32_t ReadEncStatus(HEOBJ object, SqvStatus* status, uint32_t* isEncoding) override;
  int32_t ResetEncStatus(HEOBJ object) override;
  int32_t EndEnc(HEOBJ object, SqvStatus* status) override;
};

}  // namespace qv::controller
