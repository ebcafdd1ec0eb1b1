#pragma once
// The controller's client of the deck program's automation server: one method a server method. Each gives the
// server's result, or nothing when the call could not be made (the deck program is missing or has gone away).

#include <cstdint>
#include <optional>

namespace qv::controller {

/// A server result, or nothing after an automation failure.
using DeckResult = std::optional<int32_t>;

class DeckClient {
 public:
  virtual ~DeckClient() = default;
  virtual DeckResult krDeckChangeTimeFormat(int32_t format) = 0;
  virtual DeckResult krDeckGetTape(int32_t* tape) = 0;
  virtual DeckResult krDeckGetStatus(int32_t* status) = 0;
  virtual DeckResult krDeckGetTc(int32_t* tc) = 0;
  virtual DeckResult krDeckPlay() = 0;
  virtual DeckResult krDeckStop() = 0;
  virtual DeckResult krDeckSeek(int32_t tc) = 0;
  virtual DeckResult krDeckGetLastMciError(int32_t* error) = 0;
  virtual DeckResult krDeckInquire(int32_t* id, int32_t* kind, int32_t* spare) = 0;
  virtual DeckResult krDeckStopClearForInquire(int32_t value, int32_t* result) = 0;
  virtual DeckResult krDeckInitialize() = 0;
  virtual DeckResult krDeckFree() = 0;
  virtual DeckResult krDeckSeekAbout(int32_t tc) = 0;
  virtual DeckResult krDeckHide() = 0;
  virtual DeckResult krDeckAppear() = 0;
};

/// The client while no deck program can be reached: every call is an automation failure.
class MissingDeckClient final : public DeckClient {
 public:
  DeckResult krDeckChangeTimeFormat(int32_t) override { return std::nullopt; }
  DeckResult krDeckGetTape(int32_t*) override { return std::nullopt; }
  DeckResult krDeckGetStatus(int32_t*) override { return std::nullopt; }
  DeckResult krDeckGetTc(int32_t*) override { return std::nullopt; }
  DeckResult krDeckPlay() override { return std::nullopt; }
  DeckResult krDeckStop() override { return std::nullopt; }
  DeckResult krDeckSeek(int32_t) override { return std::nullopt; }
  DeckResult krDeckGetLastMciError(int32_t*) override { return std::nullopt; }
  DeckResult krDeckInquire(int32_t*, int32_t*, int32_t*) override { return std::nullopt; }
  DeckResult krDeckStopClearForInquire(int32_t, int32_t*) override { return std::nullopt; }
  DeckResult krDeckInitialize() override { return std::nullopt; }
  DeckResult krDeckFree() override { return std::nullopt; }
  DeckResult krDeckSeekAbout(int32_t) override { return std::nullopt; }
  DeckResult krDeckHide() override { return std::nullopt; }
  DeckResult krDeckAppear() override { return std::nullopt; }
};

}  // namespace qv::controller
