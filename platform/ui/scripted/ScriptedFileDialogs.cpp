/*
 * Open, save and folder dialogs share one log and one answer queue, so a test must queue its
 * answers in the order the dialogs will be asked for, whatever their kind.
 */
#include "platform/ui/scripted/ScriptedFileDialogs.h"

namespace qv::ui {

std::optional<std::string> ScriptedFileDialogs::Next() {
  if (m_answers.empty()) {
    // Counts only an empty queue. A queued nullopt is a cancel the test asked for and is returned
    // below without being counted.
    ++m_unanswered;
    return std::nullopt;
  }
  std::optional<std::string> answer = std::move(m_answers.front());
  m_answers.pop_front();
  return answer;
}

std::optional<std::string> ScriptedFileDialogs::OpenFile(const FileRequest& request) {
  m_asked.push_back({Kind::kOpen, request});
  return Next();
}

std::optional<std::string> ScriptedFileDialogs::SaveFile(const FileRequest& request) {
  m_asked.push_back({Kind::kSave, request});
  std::optional<std::string> path = Next();
  if (path) *path = WithDefaultExtension(*path, request.defaultExtension);
  return path;
}

std::optional<std::string> ScriptedFileDialogs::ChooseFolder(const std::string& title,
                                                             const std::string& initialFolder) {
  FileRequest request;
  request.title = title;
  request.initialPath = initialFolder;
  m_asked.push_back({Kind::kFolder, request});
  return Next();
}

}  // namespace qv::ui
