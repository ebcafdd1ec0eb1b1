// Qt's libraries are not built for ThreadSanitizer: the atomics by which its pooled threads (fonts, the platform
// plugin) hand data over are invisible to it, so it takes Qt's own hand-overs for races. The program exports this
// list (ENABLE_EXPORTS), so that the sanitizer runtime finds it in place of its own empty one.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\n"
         "race:libQt6Gui.so\n"
         "race:libQt6Widgets.so\n";
}
