#pragma once
// The system's time-outs and fixed pauses, in milliseconds, in one settings object so that tests can shorten them.
// Code reads CurrentTimeouts() at the moment it waits; the defaults are the values the system runs with.
//
// A test that starts a real program as a child shortens that program's waits through the environment:
//   QV_TIMEOUTS=workerEventMs=50,threadEndMs=200
// names the fields below (as written here) with their new values in milliseconds (or counts). Every program and
// library of the process applies it when it first reads its time-outs; each program's main reads it first of all
// (ApplyTimeoutsFromEnvironment), so an unknown name or a bad value ends the program with its message at once.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::sys {

struct Timeouts {
  // Worker threads of an encoder object.
  uint32_t threadInitStepMs = 1000;       // one wait for a new worker's init event...
  uint32_t threadInitSteps = 60;          // ...repeated at most this often (a minute in all)
  uint32_t threadEndMs = 3'600'000;       // waiting for a worker thread to end: one hour
  uint32_t workerEventMs = 5000;          // receive, send and stream threads' waits on FIFO events
  uint32_t fileOutputEventMs = 1000;      // the file-output thread's wait on the output-request FIFO's event

  // Locks.
  uint32_t fifoMutexMs = 10'000;          // encode FIFO and raw FIFO mutex
  uint32_t outputFifoMutexMs = 1000;      // output-request FIFO mutex
  uint32_t logFileMutexMs = 10'000;       // the log file's named mutex, per line

  // The application's side of an encode.
  uint32_t rawFreeBlockMs = 10'000;       // adding a packet: wait for a free raw block
  uint32_t standbyPollMs = 100;           // waiting for the board's standby block: pause per pass...
  uint32_t standbyPolls = 80;             // ...passes at most
  uint32_t offlineStartSettleMs = 1000;   // pause after starting the board for an off-line job
  uint32_t lpcmOnlySendPauseMs = 1000;    // send thread of an LPCM-only job: its one pause
  uint32_t sendPacingMs = 100;            // send thread's pause while the board's output is not collected
  uint32_t statusPollMs = 100;            // polling an encoder's status

  // The board.
  uint32_t dspWakeupSettleMs = 700;       // pause after waking the download path
  uint32_t dspResetSettleMs = 2000;       // pause after resetting the DSP
  uint32_t audioDummySettleMs = 700;      // pause after the audio dummy command

  // Local DDE.
  uint32_t ddeConnectMs = 10'000;         // a client's wait for the server's callback to accept or refuse a connect

  // Local automation and program start.
  uint32_t automationStartMs = 60'000;    // a client's wait for the server it started to run its class
  uint32_t automationCallMs = 30'000;     // a client's wait for one call's answer (the servers answer within 6 s)
  uint32_t programReadyMs = 40'000;       // a started program's wait for its first idle event loop
};

/// Applies `text` ("name=value,name=value", blanks around either allowed, empty items skipped) to `timeouts`.
/// False, with the message in `error` and `timeouts` unchanged, for an unknown name or a value that is not a
/// decimal number from 0 to 4294967295.
[[nodiscard]] bool ParseTimeouts(std::string_view text, Timeouts* timeouts, std::string* error);

/// Exit code of a program whose QV_TIMEOUTS cannot be read.
constexpr int kExitBadTimeouts = 2;

/// Reads QV_TIMEOUTS into the process's time-outs unless that was done already; a bad one is printed on standard
/// error ("QV_TIMEOUTS: <why>") and ends the process with kExitBadTimeouts. Every program's main calls it first.
void ApplyTimeoutsFromEnvironment();

/// The process's time-outs: the defaults, changed by QV_TIMEOUTS on first use. Change them only while no thread reads them (tests: before starting the code under
/// test, e.g. through ScopedTimeouts).
Timeouts& CurrentTimeouts();

/// Replaces the process's time-outs for a scope and restores the previous ones on destruction.
class ScopedTimeouts {
 public:
  explicit ScopedTimeouts(const Timeouts& replacement);
  ~ScopedTimeouts();
  ScopedTimeouts(const ScopedTimeouts&) = delete;
  ScopedTimeouts& operator=(const ScopedTimeouts&) = delete;

 private:
  Timeouts m_saved;
};

}  // namespace qv::sys
