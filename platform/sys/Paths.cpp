/*
 * Builds directory paths from environment variables and tries to create each directory before
 * returning its path. Nothing is cached, so every call touches the file system again.
 * ExecutableDir alone asks the kernel instead and creates nothing.
 */
#include "platform/sys/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::sys {
namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::string Ensure(const std::string& dir) {
  MakeDirs(dir, 0700);
  return dir;
}

}  // namespace

bool MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.find_last_of('/');
  // Parents come first: for /a/b/c with only /a present, the recursion makes /a/b, then mkdir
  // makes /a/b/c.
  if (slash != std::string::npos && slash > 0) MakeDirs(path.substr(0, slash), mode);
  // EEXIST counts as success because another process may create the directory after the stat
  // above.
  if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return true;
  return false;
}

std::string Root() {
  if (const char* r = std::getenv("QV_ROOT"); r && *r) return Ensure(r);
  std::string home = EnvOr("HOME", "/tmp");
  return Ensure(EnvOr("XDG_DATA_HOME", home + "/.local/share") + "/qvmpg");
}

std::string RuntimeDir() {
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) return Ensure(std::string(x) + "/qvmpg");
  std::string dir = "/tmp/qvmpg-" + std::to_string(::getuid());
  Ensure(dir);
  // A directory in /tmp could have been made by someone else: use it only when it is ours and private.
  struct stat st{};
  // lstat judges the entry itself, so a symbolic link fails the S_ISDIR test.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) std::abort();
  // Mode 0755 gives 0755 & 077 = 055, so it is narrowed to 0700.
  if ((st.st_mode & 077) != 0) ::chmod(dir.c_str(), 0700);
  return dir;
}

std::string WindowsDir() { return Ensure(Root() + "/windows"); }
std::string ProgramDir() { return Ensure(Root() + "/program"); }

std::string ExecutableDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return {};
  return exe.parent_path().string();
}

}  // namespace qv::sys
