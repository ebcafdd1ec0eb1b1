#pragma once
// Message boxes for code that runs inside the host's process (the plug-ins), in the manner of Windows' MessageBoxA:
// a text, a caption, a type made of one button flag and one icon flag, and the ID of the button pressed. The boxes
// are the host process's own: the Qt attachment (platform/host/qt, library qv_host_qt) defines
// ProcessMessageBoxes() and shows them through platform/ui, where a program's test console answers them.

#include <cstdint>
#include <string>

namespace qv::host {

// Buttons
constexpr uint32_t MB_OK = 0x00000000;
constexpr uint32_t MB_YESNOCANCEL = 0x00000003;
constexpr uint32_t MB_YESNO = 0x00000004;
constexpr uint32_t MB_TYPEMASK = 0x0000000F;
// Icons
constexpr uint32_t MB_ICONERROR = 0x00000010;
constexpr uint32_t MB_ICONQUESTION = 0x00000020;
constexpr uint32_t MB_ICONWARNING = 0x00000030;
constexpr uint32_t MB_ICONINFORMATION = 0x00000040;
constexpr uint32_t MB_ICONMASK = 0x000000F0;
// Answers
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

/// One box. The numbers say which numbered messages the text and the caption came from (0: none).
struct MessageBoxRequest {
  void* owner = nullptr;  // the owner window; our boxes are modal to the whole application
  std::string text;
  std::string caption;
  uint32_t type = MB_OK;
  uint32_t textNumber = 0;
  uint32_t captionNumber = 0;
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  /// Shows the box modally on the calling thread and returns the ID of the button pressed.
  [[nodiscard]] virtual int Show(const MessageBoxRequest& request) = 0;
};

/// The process's boxes: the test console's while it runs, else Qt's. Defined by qv_host_qt.
MessageBoxes& ProcessMessageBoxes();

}  // namespace qv::host
