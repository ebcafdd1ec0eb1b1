#include "settings/DeckCallbacks.h"

#include "settings/timecode/CTimeCode.h"

namespace qv::settings {

DeckCallbacks DeckCallbacks::WithSeek(QvUiVtrSeekCallBack seek) const {
  DeckCallbacks copy = *this;
  copy.m_callbacks.Seek = seek;
  return copy;
}

int32_t DeckCallbacks::Seek(const SqvTimeCode& tc) const {
  if (!m_callbacks.Seek) return kQvVtrNotConnected;
  return m_callbacks.Seek(static_cast<int32_t>(CTimeCode::Pack(tc)));
}

int32_t DeckCallbacks::GetTc(SqvTimeCode* tc) const {
  if (!m_callbacks.GetTc) return kQvVtrNotConnected;
  int32_t word = 0;
  const int32_t result = m_callbacks.GetTc(&word);
  // The word is the deck's only when the call succeeded.
  if (result == 0) *tc = CTimeCode::Unpack(static_cast<uint32_t>(word));
  return result;
}

int32_t DeckCallbacks::GetStatus(int32_t* status) const {
  if (!m_callbacks.GetStatus) {
    *status = kQvVtrStatusDisconnected;
    return 0;
  }
  return m_callbacks.GetStatus(status);
}

int32_t DeckCallbacks::GetTape(int32_t* tape) const {
  if (!m_callbacks.GetTape) return kQvVtrNotConnected;
  return m_callbacks.GetTape(tape);
}

int32_t DeckCallbacks::GetLastMciError(int32_t* error) const {
  if (!m_callbacks.GetLastMciError) return kQvVtrNotConnected;
  return m_callbacks.GetLastMciError(error);
}

}  // namespace qv::settings
