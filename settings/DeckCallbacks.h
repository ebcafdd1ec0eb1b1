#pragma once
// The tape-deck callbacks that the encoder controller registers, as the library's dialogs call them.

#include <cstdint>

#include "QvMpgUIRecords.h"

namespace qv::settings {

/// The five callbacks of qvUiVtrCallBackSetup. A callback that was never registered is never called: it answers
/// as a deck that is not connected does, Seek, GetTc, GetTape and GetLastMciError with kQvVtrNotConnected (their
/// out-values untouched), GetStatus with success and the status kQvVtrStatusDisconnected. Called on the thread
/// that runs a dialog.
class DeckCallbacks {
 public:
  /// Replaces all five; NULL ones count as never registered.
  void Set(const SqvUiVtrCallBack& callbacks) { m_callbacks = callbacks; }
  /// These callbacks with `seek` in place of the registered seek (SetEntryPoint brings its own).
  [[nodiscard]] DeckCallbacks WithSeek(QvUiVtrSeekCallBack seek) const;

  [[nodiscard]] int32_t Seek(const SqvTimeCode& tc) const;
  [[nodiscard]] int32_t GetTc(SqvTimeCode* tc) const;
  [[nodiscard]] int32_t GetStatus(int32_t* status) const;
  [[nodiscard]] int32_t GetTape(int32_t* tape) const;
  [[nodiscard]] int32_t GetLastMciError(int32_t* error) const;

  const SqvUiVtrCallBack& Registered() const { return m_callbacks; }

 private:
  SqvUiVtrCallBack m_callbacks{};
};

}  // namespace qv::settings
