// Qt's libraries are not built for ThreadSanitizer: the locks and atomics by which its helper threads (the file
// dialog's file-information gatherer, for one) hand their work back are invisible to it, so it takes Qt's own
// objects for raced ones. The programs and test binaries that show Qt widgets link this file and export its
// symbol (ENABLE_EXPORTS), so that the shared sanitizer runtime finds it in place of its own empty list.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\n"
         "race:libQt6Gui.so\n"
         "race:libQt6Widgets.so\n"
         // On an X server: Qt's X plug-in and its event-queue thread over libxcb, GLib's event loop, the session bus.
         "race:libQt6XcbQpa.so\n"
         "race:libxcb.so\n"
         "race:libglib-2.0.so\n"
         "race:libgio-2.0.so\n"
         "race:libdbus-1.so\n";
}

// On an X server, Qt's platform plug-in connects to the session bus; libdbus keeps its connection's buffers for the
// life of the process, which LeakSanitizer reports at exit.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
