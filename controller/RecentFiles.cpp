#include "controller/RecentFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "controller/ControllerIni.h"

namespace qv::controller {
namespace {

// Where the File menu takes the list: its separator, then the entries, each inserted in front of the last.
constexpr int kSeparatorPosition = 5;
constexpr int kEntryPosition = 6;

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void RecentFiles::LoadRecentList(const ControllerIni& ini) {
  m_recent.fill(std::string());
  const std::vector<std::string> entries = ini.ReadRecentList();
  m_nRecent = static_cast<int>(entries.size());
  m_bRecentSeparator = m_nRecent != 0;
  for (int i = 0; i < m_nRecent; ++i) m_recent[static_cast<size_t>(i)] = entries[static_cast<size_t>(i)];
}

void RecentFiles::SaveRecentList(const ControllerIni& ini) const {
  if (m_nRecent == 0) return;
  (void)ini.WriteRecentList(std::vector<std::string>(m_recent.begin(), m_recent.begin() + m_nRecent));
}

void RecentFiles::AddRecent(const std::string& fullPath) {
  const std::string path = fullPath.substr(0, kRecentPathMax);
  if (m_nRecent == 0) m_bRecentSeparator = true;
  for (int i = 0; i < m_nRecent; ++i) {
    if (EqualIgnoringCase(m_recent[static_cast<size_t>(i)], path)) {
      std::rotate(m_recent.begin() + i, m_recent.begin() + i + 1, m_recent.begin() + m_nRecent);
      m_recent[static_cast<size_t>(m_nRecent - 1)] = path;
      return;
    }
  }
  if (m_nRecent == kRecentMax) {
    std::rotate(m_recent.begin(), m_recent.begin() + 1, m_recent.end());
    m_recent[kRecentMax - 1] = path;
  } else {
    m_recent[static_cast<size_t>(m_nRecent++)] = path;
  }
}

void RecentFiles::BuildRecentMenu(RecentMenu& menu) {
  const int shown = std::min(m_nRecent, kRecentMax);
  for (int i = 0; i < shown; ++i) menu.RemoveCommand(kRecentCommand + i);
  for (int i = 0; i < shown; ++i) {
    if (m_bRecentSeparator) {
      menu.InsertSeparator(kSeparatorPosition);
      m_bRecentSeparator = false;
    }
    char text[kRecentPathMax + 16];
    std::snprintf(text, sizeof text, "&%d. %s", i, m_recent[static_cast<size_t>(i)].c_str());
    menu.InsertCommand(kEntryPosition, kRecentCommand + i, text);
  }
}

std::string RecentFiles::TitleFromPath(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

}  // namespace qv::controller
