#pragma once
// A tape deck behind the five callbacks, as the controller registers them: plain functions that answer what the
// test set in one process-wide record and count their calls.

#include <cstdint>

#include "QvMpgUIRecords.h"
#include "settings/DeckCallbacks.h"

namespace qv::settings::test {

struct FakeDeck {
  int32_t statusResult = 0;  // what GetStatus returns
  int32_t status = 0;        // and the status it reports
  int32_t tcResult = 0;
  uint32_t tc = 0;           // packed, hours in the low byte
  int32_t seekResult = 0;
  int32_t mciError = 0;
  int statusCalls = 0;
  int seeks = 0;
  int32_t seekArgument = 0;

  static FakeDeck& Get() {
    static FakeDeck deck;
    return deck;
  }
  /// A fresh deck, and the callbacks that reach it.
  static DeckCallbacks Reset() {
    Get() = FakeDeck{};
    DeckCallbacks callbacks;
    callbacks.Set({Seek, GetTc, GetStatus, GetTape, GetLastMciError});
    return callbacks;
  }

 private:
  static int32_t Seek(int32_t tc) {
    ++Get().seeks;
    Get().seekArgument = tc;
    return Get().seekResult;
  }
  static int32_t GetTc(int32_t* tc) {
    *tc = static_cast<int32_t>(Get().tc);
    return Get().tcResult;
  }
  static int32_t GetStatus(int32_t* status) {
    ++Get().statusCalls;
    *status = Get().status;
    return Get().statusResult;
  }
  static int32_t GetTape(int32_t* tape) {
    *tape = 1;
    return 0;
  }
  static int32_t GetLastMciError(int32_t* error) {
    *error = Get().mciError;
    return 0;
  }
};

}  // namespace qv::settings::test
