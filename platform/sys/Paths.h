#pragma once
// Where the system keeps its files on Linux.
//
// Root(): the persistent root named by QV_ROOT, by default $XDG_DATA_HOME/qvmpg (or ~/.local/share/qvmpg).
//   It holds the registry hives, the "Windows directory" and the files kept "beside the program".
// RuntimeDir(): the per-user volatile directory ($XDG_RUNTIME_DIR/qvmpg, or a 0700 /tmp/qvmpg-<uid>). It holds
//   volatile registry keys, locks, FIFOs and sockets; it vanishes when the machine restarts.
// Both are read from the environment on every call, so a test can point them at its own directories.

#include <string>

namespace qv::sys {

std::string Root();
std::string RuntimeDir();

/// The Windows directory the programs read and write (firmware list, profiles, vtr.ini): <root>/windows.
std::string WindowsDir();
/// The directory "beside the program", which holds its INI, log and project-default files: <root>/program.
/// It is data under the root, the same for every program of the installation, and is never where a program's
/// binary lies: for that see ExecutableDir().
std::string ProgramDir();

/// The folder that holds the running program's binary, where its sibling programs and shared libraries lie
/// (build/bin in the build tree). Found from the process itself (/proc/self/exe, links resolved), never from the
/// working folder, argv[0] or PATH. Empty when the process cannot name its binary.
std::string ExecutableDir();

/// Creates the directory and its parents when missing, each new one with `mode`. True when it exists afterwards.
bool MakeDirs(const std::string& path, unsigned mode = 0700);

}  // namespace qv::sys
