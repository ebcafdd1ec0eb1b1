#pragma once
// A QApplication for the length of a modal dialog. A library whose exports show dialogs may be called from a
// program without one (a plug-in host, a console program); the export holds a ModalApplication while its dialog
// runs, which makes the application when the process has none and removes it again afterwards.

namespace qv::ui {

class ModalApplication {
 public:
  /// Makes a QApplication when the process has no application object. Makes none, and is not Available, when the
  /// process has a non-widget application object, or when there is no screen to show on: no display and no
  /// QT_QPA_PLATFORM naming a platform without one (Qt would end the process instead).
  ModalApplication();
  ~ModalApplication();
  ModalApplication(const ModalApplication&) = delete;
  ModalApplication& operator=(const ModalApplication&) = delete;

  /// A widget application exists on this thread for the life of this object.
  [[nodiscard]] bool Available() const { return m_available; }
  /// It was made by this object.
  [[nodiscard]] bool Owned() const { return m_owned; }

 private:
  bool m_available = false;
  bool m_owned = false;
};

}  // namespace qv::ui
