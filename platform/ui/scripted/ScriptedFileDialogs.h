#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/FileDialogs.h"

namespace qv::ui {

/// File dialogs for tests: records each request and answers from one queue of paths (none: the user cancelled).
/// A dialog with no answer queued is cancelled and counted in Unanswered(). A save answer gets the default
/// extension, as the real dialog adds it.
class ScriptedFileDialogs final : public FileDialogs {
 public:
  enum class Kind { kOpen, kSave, kFolder };
  struct Asked {
    Kind kind;
    FileRequest request;  // for a folder: title and initialPath
  };

  void Answer(std::optional<std::string> path) { m_answers.push_back(std::move(path)); }

  [[nodiscard]] std::optional<std::string> OpenFile(const FileRequest& request) override;
  [[nodiscard]] std::optional<std::string> SaveFile(const FileRequest& request) override;
  [[nodiscard]] std::optional<std::string> ChooseFolder(const std::string& title,
                                                        const std::string& initialFolder) override;

  [[nodiscard]] const std::vector<Asked>& Requests() const { return m_asked; }
  [[nodiscard]] size_t Unanswered() const { return m_unanswered; }

 private:
  std::optional<std::string> Next();

  std::deque<std::optional<std::string>> m_answers;
  std::vector<Asked> m_asked;
  size_t m_unanswered = 0;
};

}  // namespace qv::ui
