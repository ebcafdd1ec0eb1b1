#pragma once

#include "platform/ui/FileDialogs.h"

namespace qv::ui {

/// QFileDialog over the active modal window. The save dialog adds the default extension and asks before it
/// replaces a file that exists.
class QtFileDialogs final : public FileDialogs {
 public:
  [[nodiscard]] std::optional<std::string> OpenFile(const FileRequest& request) override;
  [[nodiscard]] std::optional<std::string> SaveFile(const FileRequest& request) override;
  [[nodiscard]] std::optional<std::string> ChooseFolder(const std::string& title,
                                                        const std::string& initialFolder) override;
};

}  // namespace qv::ui
