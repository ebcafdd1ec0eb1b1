// FFmpeg's libraries are not built for ThreadSanitizer: the atomic reference counts by which a decoder's threads
// hand frames and buffers over are invisible to it, so it takes the buffers they free for races. Test binaries
// that decode on FFmpeg's threads list this file among their sources and export its symbol (ENABLE_EXPORTS), so
// that the shared sanitizer runtime finds it in place of its own empty list.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "race:libavutil.so\n"
         "race:libavcodec.so\n";
}
