#pragma once
// The File menu's list of the five most recently opened or saved projects, kept in the controller's INI file
// ([History-File] Recent-Cnt and Recent00 .. Recent04). The list is held oldest first; the menu shows the most
// recent entry first, numbered with the highest digit.

#include <array>
#include <cstdint>
#include <string>

namespace qv::controller {

class ControllerIni;

/// The most entries the list keeps, and the command of its first entry (entry i is kRecentCommand + i).
constexpr int kRecentMax = 5;
constexpr int kRecentCommand = 10000;
/// The longest path an entry keeps.
constexpr size_t kRecentPathMax = 259;

/// The File menu as the list edits it, by position.
class RecentMenu {
 public:
  virtual ~RecentMenu() = default;
  /// Removes the command `id`, when the menu has it.
  virtual void RemoveCommand(int id) = 0;
  virtual void InsertSeparator(int position) = 0;
  virtual void InsertCommand(int position, int id, const std::string& text) = 0;
};

class RecentFiles {
 public:
  /// Start-up: reads Recent-Cnt (at most 5) and that many entries (missing ones "C:").
  void LoadRecentList(const ControllerIni& ini);
  /// Exit: writes the count and the entries; nothing when the list is empty.
  void SaveRecentList(const ControllerIni& ini) const;
  /// `path` becomes the most recent entry: an entry equal to it ignoring case moves there; otherwise it is
  /// appended, and with five entries the oldest goes.
  void AddRecent(const std::string& path);
  /// Replaces the menu's entries by the list's: the separator in front of them once, then each entry as
  /// "&<i>. <path>" with command kRecentCommand + i, the most recent first.
  void BuildRecentMenu(RecentMenu& menu);

  /// The file name without its folder ("\" or "/") and from its last "." on.
  [[nodiscard]] static std::string TitleFromPath(const std::string& path);

  [[nodiscard]] int Count() const { return m_nRecent; }
  /// Entry i (0 the oldest).
  [[nodiscard]] const std::string& Entry(int i) const { return m_recent[static_cast<size_t>(i)]; }

 private:
  std::array<std::string, kRecentMax> m_recent;
  int m_nRecent = 0;
  bool m_bRecentSeparator = false;  // the menu still needs the separator in front of the list
};

}  // namespace qv::controller
