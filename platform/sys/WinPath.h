#pragma once
// Windows-style file names, as the programs keep them in records, INI files and dialogs, and where they live here.
//
// ToNativePath maps a name to a Linux path:
//   "\\.\pipe\NAME" or "//./pipe/NAME"  -> <runtime dir>/pipe/NAME, a FIFO. NAME must be non-empty, hold no '\' or
//                                          '/' and not be "." or ".."; otherwise the result is empty.
//   "\\.\OTHER" (a device name)         -> empty: devices are not files.
//   "\\?\REST"                          -> REST, mapped by these rules.
//   "X:\rest", "X:rest", "X:"           -> <root>/drives/x/rest. The drive letter is folded to lower case. The
//                                          drive directory is made when first named, and drive c comes with the
//                                          "temp" folder that defaults such as "c:\temp" expect.
//   "\rest" (root of the current drive) -> as "c:\rest".
//   "\\server\share\rest" (UNC)         -> <root>/unc/server/share/rest.
//   anything else (Linux paths, relative names) passes through with every '\' turned into '/'.
// In the Windows-style forms (drive, root, UNC) the rest is cleaned as Windows cleans it: '\' and '/' alike,
// empty and "." components dropped, ".." stops at the drive or share root, and trailing dots and blanks of each
// component removed ("clip." names the file "clip"). Letter case is kept: unlike Windows, the Linux file system
// tells "A.M2V" from "a.m2v".

#include <string>
#include <string_view>

namespace qv::sys {

std::string ToNativePath(std::string_view winName);

/// True for the local named-pipe forms "\\.\pipe\..." and "//./pipe/..." (whether or not the name is valid).
bool IsLocalPipeName(std::string_view winName);

/// Splits at the last '.' after the last '/' or '\': "d:\out\clip.m2v" gives "d:\out\clip" and "m2v". Without
/// such a dot, the whole path and an empty extension. Either output may be null.
void SplitName(std::string_view path, std::string* dirAndBase, std::string* ext);

/// The text after the last '/' or '\' (the whole path when there is none).
std::string_view FileNamePart(std::string_view path);

/// The text before the last '/' or '\'; a root keeps its separator ("c:\x" gives "c:\", "/x" gives "/").
/// Empty when the path has no separator.
std::string DirPart(std::string_view path);

}  // namespace qv::sys
