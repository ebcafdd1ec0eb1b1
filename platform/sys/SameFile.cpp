#include "platform/sys/SameFile.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/sys/WinPath.h"

namespace qv::sys {

bool SameFile(std::string_view a, std::string_view b) {
  const std::string pathA = ToNativePath(a), pathB = ToNativePath(b);
  if (pathA.empty() || pathB.empty()) return false;
  struct stat stA{}, stB{};
  const bool hasA = ::stat(pathA.c_str(), &stA) == 0, hasB = ::stat(pathB.c_str(), &stB) == 0;
  if (hasA && hasB) return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
  if (hasA != hasB) return false;
  std::error_code ecA, ecB;
  const auto canonA = std::filesystem::weakly_canonical(std::filesystem::absolute(pathA, ecA), ecA);
  const auto canonB = std::filesystem::weakly_canonical(std::filesystem::absolute(pathB, ecB), ecB);
  return !ecA && !ecB && canonA == canonB;
}

}  // namespace qv::sys
