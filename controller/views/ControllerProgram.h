#pragma once
// The program QvMpgCtrl: the application's start, the main window and its message loop, and the end.

namespace qv::controller {

/// The exit code of a start that did not get as far as the main window: another instance runs, the command line
/// was refused or the encoder manager did not start.
constexpr int kExitStartFailed = 1;

/// Runs the program; its exit code.
int RunControllerProgram(int argc, char** argv);

}  // namespace qv::controller
