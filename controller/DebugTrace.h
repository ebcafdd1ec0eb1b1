#pragma once
// The controller's debug trace: "KrDebug.tmp" in the user's private temporary folder, one line a call. Start-up and
// every encode start it anew, so it shows how far the last encode came.

#include <string>
#include <string_view>

namespace qv::controller {

class DebugTraceFile {
 public:
  static constexpr char kName[] = "KrDebug.tmp";
  /// Longest line written, its line end included.
  static constexpr size_t kMaxLine = 127;

  /// The trace in `folder`; by default sys::TempDir(), which no other user can plant a link in.
  explicit DebugTraceFile(std::string folder);
  DebugTraceFile();

  /// The next line creates the file anew.
  void Restart() { m_fresh = true; }
  /// Appends `text` and a line end, cut to kMaxLine characters with the line end. The file is opened without
  /// following a link; one that cannot be opened is skipped without a word.
  void Write(std::string_view text);
  /// The file's path (empty when the temporary folder was refused).
  std::string Path() const;

 private:
  std::string m_folder;
  bool m_fresh = true;
};

}  // namespace qv::controller
