#pragma once
// Shell commands of the tests: the outside tools (ffmpeg, ffprobe, psreport, dvdauthor...) and what they print.

#include <string>

namespace qv::test {

/// Runs `command` through /bin/sh; its exit status, or -1 when it could not run or was ended by a signal.
int RunShell(const std::string& command);

/// What `command` writes to its standard output (its standard error is left to the test's). `status`, when not
/// null, receives the exit status as RunShell gives it.
std::string ShellOutput(const std::string& command, int* status = nullptr);

/// The standard output of `command`, or "<failed: command>" when it fails: for assertions that show the report.
std::string Capture(const std::string& command);

/// Runs ffmpeg without its console input, quiet but for errors, overwriting its outputs; true when it succeeded.
[[nodiscard]] bool Ffmpeg(const std::string& arguments);

}  // namespace qv::test
