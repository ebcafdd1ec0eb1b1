#pragma once
// The off-line encode dialog "Off-Line Encoding" (template 152): encodes the AVI or WAV file the encode start has
// examined, one video frame or one block of audio samples at a time in the order the encoder asks for, on the
// board the encode start has opened. Its whole feed runs in the first tick of its timer and dispatches the
// pending events before every step, so Stop, repaints and remote requests are served meanwhile.
//
// Stop (the button or a remote request) only asks: the feed ends the encode once, after the pump in which the
// request came, never from inside it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/CEncodeErrorDlg.h"
#include "controller/EncodeDialogs.h"
#include "controller/EncodeReport.h"
#include "controller/EncoderManager.h"
#include "controller/MediaReader.h"
#include "platform/ui/DialogModel.h"
#include "platform/ui/EventPump.h"
#include "platform/ui/UiServices.h"

namespace qv::controller {

/// Controls of the dialog.
enum OffLineControl : int {
  kOffProgress = 1161,
  kOffStatusLine = 1050,
  kOffFirstSize = 1070,
  kOffSecondSize = 1071,
  kOffFirstLabel = 1082,
  kOffSecondLabel = 1083,
  kOffHidden1 = 1051,
  kOffHidden2 = 1130,
  kOffOk = 1,    // IDOK
  kOffStop = 2,  // IDCANCEL
};

/// What the dialog reaches: each borrowed for its life.
struct OffLineServices {
  EncoderManager& manager;
  MediaReaderFactory& readers;
  ui::EventPump& pump;
  ui::UiServices ui;
  /// Asked to close the controller after a fatal error message.
  std::function<void()> closeMainWindow;
};

class COffLineEncodeDlg final : public ui::DialogModel {
 public:
  /// The dialog's states.
  enum State : uint16_t { kBeforeFeed = 0, kFeeding = 1, kDone = 2 };

  /// `in` is the encode start's hand-over (borrowed: its output records must outlive the encode).
  COffLineEncodeDlg(const OfflineHandOver& in, OffLineServices services);
  ~COffLineEncodeDlg() override;

  /// Creates the encoder object, sets the labels and arms the 500 ms timer.
  void OnInitDialog() override;
  /// Stop: while the feed runs it only asks; otherwise the encode ends at once.
  void OnCancel() override;
  /// The main window passes on a remote client's stop request.
  void RemoteStop() { m_stopRequest = true; }
  /// The timer's tick: the first runs the feed; the one after the feed shows the completion.
  void OnTimer();

  [[nodiscard]] bool StoppedByUser() const { return m_stoppedByUser; }
  [[nodiscard]] State GetState() const { return m_state; }
  /// "/ENCDLG-OFF": the dialog is never seen.
  [[nodiscard]] bool Hidden() const;
  [[nodiscard]] uint16_t LastWarning() const { return m_report.Inputs().lastWarning; }

  /// Progress in percent of `done` out of `total`; with nothing to count, 100.
  [[nodiscard]] static int Progress(uint64_t done, uint64_t total);

 private:
  bool RemoteMode() const;
  void Feed();
  /// Opens the next stream of `type` from `*next` on; false after a failure it has handled.
  bool OpenMedium(uint32_t type, uint32_t* next, int64_t* stream, SMediaStreamInfo* info);
  void ShowProgress();
  /// The encode ends with an error: the report in error form, the error dialog, then as a stop without its flag.
  void Fail(int32_t code, uint32_t module, int32_t detail);
  /// Ends the encoder object with the report in normal form, releases every stream and closes the file.
  void EndEncode(ReportStopMode mode);
  void ReleaseStreams();
  void StopNow();
  void Complete();

  const OfflineHandOver& m_in;
  OffLineServices m_services;
  CEncodeErrorDlg m_errorDlg;
  EncodeReport m_report;
  std::unique_ptr<ui::Timer> m_timer;
  std::unique_ptr<MediaReader> m_reader;
  HEOBJ m_object = nullptr;
  State m_state = kBeforeFeed;
  bool m_stopAsked = false;     // Stop was pressed while the feed ran
  bool m_stopRequest = false;   // a remote client asked to stop
  bool m_stoppedByUser = false;
  bool m_ended = false;         // the dialog has been told to end
  uint32_t m_samplesPerPacket = 0;
  std::vector<uint8_t> m_audioBuffer;
  int64_t m_audioStream = -1;
  int64_t m_videoStream = -1;
  uint32_t m_audioPackets = 0;
  uint32_t m_videoFrames = 0;
  uint32_t m_bitsPerPixel = 24;
  SMediaStreamInfo m_audioInfo{};
  SMediaStreamInfo m_videoInfo{};
  SqvStatus m_status{};
  uint32_t m_encoding = 0;
};

}  // namespace qv::controller
