#pragma once
// Open and save file dialogs and a folder chooser, as the programs ask for them. The Qt implementation shows
// QFileDialog; tests use ScriptedFileDialogs, which records each request and answers from a queue.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ui {

/// One entry of a file filter: what the list shows and the name patterns it selects.
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
};

struct FileRequest {
  std::string title;            // empty: the dialog's own ("Open", "Save As")
  std::vector<FileFilter> filters;
  std::string defaultExtension;  // without the dot; added to a chosen name that has no extension
  std::string initialPath;       // a folder or a file name to start from
  bool overwritePrompt = true;   // save only: ask before a chosen file that exists is replaced
};

/// Modal, on the calling (GUI) thread. Each returns the chosen path, or none when the user cancelled.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  [[nodiscard]] virtual std::optional<std::string> OpenFile(const FileRequest& request) = 0;
  /// The path comes back with the default extension added; a file that exists was confirmed by the user when the
  /// request asked for the prompt.
  [[nodiscard]] virtual std::optional<std::string> SaveFile(const FileRequest& request) = 0;
  [[nodiscard]] virtual std::optional<std::string> ChooseFolder(const std::string& title,
                                                                const std::string& initialFolder) = 0;
};

/// Reads a filter written the Windows way, "Text files (*.txt)|*.txt;*.log|All files|*.*||": description and
/// patterns alternate between bars, patterns are separated by semicolons, blanks around them do not count, and an
/// empty description ends the list. "*.*" selects every file, with or without a dot.
[[nodiscard]] std::vector<FileFilter> ParseWindowsFilter(std::string_view filter);

/// `path` with ".ext" added when its file name has no extension and `ext` is not empty.
[[nodiscard]] std::string WithDefaultExtension(const std::string& path, std::string_view ext);

}  // namespace qv::ui
