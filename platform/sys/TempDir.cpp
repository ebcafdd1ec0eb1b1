#include "platform/sys/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sys/Paths.h"
#include "platform/sys/RetryAfterSignal.h"

namespace qv::sys {
namespace {

std::string Refuse(std::string* error, const std::string& path, const char* why) {
  if (error) *error = "the temporary folder " + path + " " + why;
  return {};
}

}  // namespace

std::string PrivateDir(const std::string& path, uid_t owner, std::string* error) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return Refuse(error, path, (std::string("cannot be made: ") + std::strerror(errno)).c_str());
  // lstat: a link is judged as itself, never by what it points at.
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0)
    return Refuse(error, path, (std::string("cannot be read: ") + std::strerror(errno)).c_str());
  if (S_ISLNK(st.st_mode)) return Refuse(error, path, "is a link");
  if (!S_ISDIR(st.st_mode)) return Refuse(error, path, "is not a folder");
  if (st.st_uid != owner) return Refuse(error, path, "belongs to another user");
  if ((st.st_mode & 077) != 0) return Refuse(error, path, "is open to other users");
  return path;
}

std::string TempDir(std::string* error) { return PrivateDir(RuntimeDir() + "/tmp", ::getuid(), error); }

UniqueFd OpenInPrivateDir(const std::string& dir, const std::string& name, int flags) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    errno = EINVAL;
    return UniqueFd();
  }
  const UniqueFd folder(RetryAfterSignal(
      -1, [&] { return ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
  if (!folder) return UniqueFd();
  return UniqueFd(RetryAfterSignal(
      -1, [&] { return ::openat(folder.Get(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600); }));
}

}  // namespace qv::sys
