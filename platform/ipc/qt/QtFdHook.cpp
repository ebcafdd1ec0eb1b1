#include "platform/ipc/qt/QtFdHook.h"

#include <QObject>
#include <QSocketNotifier>

namespace qv::ipc {

struct QtFdHook::Entry {
  std::unique_ptr<QSocketNotifier> read, write;
  std::shared_ptr<Ready> ready;  // shared, so a call in progress outlives a Watch or Unwatch made from inside it
};

QtFdHook::QtFdHook() : m_installed(*this) {}

QtFdHook::~QtFdHook() {
  for (auto& [fd, entry] : m_entries) Dispose(std::move(entry));
}

void QtFdHook::Watch(int fd, unsigned events, Ready ready) {
  auto& entry = m_entries[fd];
  if (!entry) {
    entry = std::make_unique<Entry>();
    entry->read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    entry->write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    // The entry lives while its notifiers are enabled; they are disabled before it goes.
    Entry* e = entry.get();
    auto call = [e](unsigned what) {
      std::shared_ptr<Ready> keep = e->ready;
      if (keep && *keep) (*keep)(what);
    };
    QObject::connect(entry->read.get(), &QSocketNotifier::activated, [call] { call(kFdReadable); });
    QObject::connect(entry->write.get(), &QSocketNotifier::activated, [call] { call(kFdWritable); });
  }
  entry->ready = std::make_shared<Ready>(std::move(ready));
  entry->read->setEnabled((events & kFdReadable) != 0);
  entry->write->setEnabled((events & kFdWritable) != 0);
}

void QtFdHook::Unwatch(int fd) {
  auto it = m_entries.find(fd);
  if (it == m_entries.end()) return;
  Dispose(std::move(it->second));
  m_entries.erase(it);
}

void QtFdHook::Dispose(std::unique_ptr<Entry> entry) {
  // The notifiers may be in the middle of their own signal: disable them now and delete them from the event loop.
  for (auto* notifier : {entry->read.release(), entry->write.release()}) {
    notifier->setEnabled(false);
    notifier->deleteLater();
  }
}

}  // namespace qv::ipc
