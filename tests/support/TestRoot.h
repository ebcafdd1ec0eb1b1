#pragma once
// Gives each test its own QV_ROOT and XDG_RUNTIME_DIR, removed afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv::test {

class TempRoot {
 public:
  TempRoot() {
    // A child process of a cross-process test shares its parent's root.
    if (const char* child = std::getenv("QV_TEST_CHILD"); child && *child && std::getenv("QV_ROOT")) {
      m_root = std::getenv("QV_ROOT");
      m_runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
      m_dir = std::filesystem::path(m_root).parent_path();
      m_borrowed = true;
      return;
    }
    char tmpl[] = "/tmp/qvtest-XXXXXX";
    m_dir = ::mkdtemp(tmpl);
    m_root = m_dir + "/root";
    m_runtime = m_dir + "/run";
    std::filesystem::create_directories(m_root);
    std::filesystem::create_directories(m_runtime);
    std::filesystem::permissions(m_runtime, std::filesystem::perms::owner_all);
    ::setenv("QV_ROOT", m_root.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
  }
  ~TempRoot() {
    if (m_borrowed) return;
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& dir() const { return m_dir; }
  const std::string& root() const { return m_root; }
  const std::string& runtime() const { return m_runtime; }

  /// Simulates a restart: a new, empty runtime directory.
  void Restart() {
    std::error_code ec;
    std::filesystem::remove_all(m_runtime, ec);
    m_runtime = m_dir + "/run" + std::to_string(++m_restarts);
    std::filesystem::create_directories(m_runtime);
    ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
  }

 private:
  std::string m_dir, m_root, m_runtime;
  int m_restarts = 0;
  bool m_borrowed = false;
};

/// A fixture whose every case runs in its own root.
class RootedTest : public ::testing::Test {
 protected:
  TempRoot m_root;
};

}  // namespace qv::test
