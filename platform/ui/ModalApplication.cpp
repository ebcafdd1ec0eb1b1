/*
 * Borrows an application object that is already there or, given a screen, makes one. The
 * destructor deletes only one made here, so the widgets must be gone before this object is.
 */
#include "platform/ui/ModalApplication.h"

#include <QApplication>
#include <cstdlib>

namespace qv::ui {
namespace {

bool HasScreen() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    if (value && *value) return true;
  }
  return false;
}

// QApplication keeps references to its arguments for its whole life.
int g_argc = 1;
char g_name[] = "QvMpg";
char* g_argv[] = {g_name, nullptr};

}  // namespace

ModalApplication::ModalApplication() {
  if (QCoreApplication::instance()) {
    m_available = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    return;
  }
  if (!HasScreen()) return;
  new QApplication(g_argc, g_argv);
  m_available = true;
  m_owned = true;
}

ModalApplication::~ModalApplication() {
  if (m_owned) delete QCoreApplication::instance();
}

}  // namespace qv::ui
