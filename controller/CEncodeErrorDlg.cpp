#include "controller/CEncodeErrorDlg.h"

#include "controller/Messages.h"
#include "platform/ui/NumberedMessages.h"

namespace qv::controller {
namespace {

constexpr ui::MessageIcon kError = ui::MessageIcon::kError;
constexpr ui::MessageIcon kWarning = ui::MessageIcon::kWarning;

ErrorMessageChoice One(uint32_t number, ui::MessageIcon icon) { return {number, icon, 1}; }

// Board video, audio and time-code errors: the lowest byte of the detail first, then the second and the third
// byte, each replacing the choice before it.
ErrorMessageChoice BoardSignalError(uint32_t detail) {
  ErrorMessageChoice choice = One(2000, kError);  // no bit of the three bytes set: "Invalid Error (G)"
  if (const uint32_t low = detail & 0xFFu) {
    constexpr struct {
      uint32_t bit, number;
      ui::MessageIcon icon;
    } kLow[] = {{0x01, 2001, kWarning}, {0x02, 2002, kWarning}, {0x04, 2004, kWarning}, {0x08, 2008, kWarning},
                {0x10, 2016, kError}};
    for (const auto& row : kLow) {
      if (low & row.bit) {
        choice = One(row.number, row.icon);
        break;
      }
    }
  }
  if (const uint32_t audio = (detail >> 8) & 0xFFu) {
    choice = (audio & 0x01u) ? One(3001, kWarning) : (audio & 0x02u) ? One(3002, kError) : One(3000, kError);
  }
  if (const uint32_t video = (detail >> 16) & 0xFFu) {
    for (uint32_t bit = 0; bit < 8; ++bit) {
      if (video & (1u << bit)) {
        choice = One(4000 + (1u << bit), bit == 6 ? kWarning : kError);
        break;
      }
    }
  }
  return choice;
}

ErrorMessageChoice DeckError(uint32_t detail) {
  switch (detail >> 16) {
    case 0x101: case 0x102: case 0x201: case 0x202: case 0x211: case 0x401: case 0x402: case 0x801: case 0x8000:
      return One(40002, kWarning);
    default:
      break;
  }
  if (detail == 12) return One(40012, kWarning);
  if (detail == 7) return One(40007, kWarning);
  return One(40000, kWarning);
}

ErrorMessageChoice ReaderError(uint32_t detail) {
  switch (detail) {
    case 0x100: case 0x200: return One(51100, kError);
    case 0x201: case 0x202: case 0x203: case 0x204: case 0x20F: return One(51201, kWarning);
    case 0x211: case 0x212: return One(51211, kWarning);
    case 0x400: return One(51400, kWarning);
    case 0x800: return One(51800, kWarning);
    case 0x801: return One(51801, kWarning);
    case 0x811: return One(51811, kWarning);
    case 0x81F: return One(51812, kWarning);
    case 0x8000: return One(51880, kWarning);
    case 0x8001: return One(51881, kWarning);
    case 0x8002: return One(51882, kWarning);
    default: return One(51000, kError);
  }
}

}  // namespace

ErrorMessageChoice ChooseErrorMessage(int32_t code, int32_t detail) {
  const uint32_t d = static_cast<uint32_t>(detail);
  switch (code / -1000) {
    case 11:
      if (code <= -11410 && code >= -11414) return One(static_cast<uint32_t>(-code), kWarning);
      if (code == -11204 || code == -11203) return One(11203, kError);
      return One(11000, kError);
    case 13:
      return One(13450, kWarning);
    case 15:
      return BoardSignalError(d);
    case 16:
      if (code == -16224) return One(16224, kError);
      if (code == -16400) return One(16400, kWarning);
      if (d == 0x10011 || d == 0x1001A) return One(16001, kWarning);
      if (d == 0x100E0) return One(16002, kError);
      return {16000, kError, 2};
    case 21:
      return One(21000, kWarning);
    case 22:
      return One(22000, kWarning);
    case 31:
      if (code == -31656) return One(31656, kWarning);
      if (code == -31642) return One(31642, kWarning);
      return {31000, kError, 2};
    case 40:
      return DeckError(d);
    case 51:
      return ReaderError(d);
    default:
      return One(11000, kError);
  }
}

std::string FormatErrorMessage(const ErrorMessageChoice& choice, int32_t detail) {
  const std::string format = Message(choice.number);
  // The table's texts take the detail in at most two integer conversions.
  if (choice.detailArguments == 2) return ui::NumberedMessages::Format(format, detail, detail);
  return ui::NumberedMessages::Format(format, detail);
}

void CEncodeErrorDlg::DoModal(int32_t code, uint32_t /*module*/, int32_t detail) {
  const ErrorMessageChoice choice = ChooseErrorMessage(code, detail);
  const uint32_t caption = choice.icon == kError ? kMesErrorCaption : kMesWarningCaption;
  (void)m_output.Show(choice.number, FormatErrorMessage(choice, detail), caption, choice.icon);
  if (choice.icon == kError && m_closeMainWindow) m_closeMainWindow();
}

}  // namespace qv::controller
