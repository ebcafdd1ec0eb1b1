#pragma once
// The files the controller keeps beside the program: its INI file, its encode report and its user-default project.
// The program's name with its last extension replaced, in the directory beside the program (qv::sys::ProgramDir).

#include <string>

namespace qv::controller {

/// "QvMpgCtrl.ini", "QvMpgCtrl.log", "QvMpgCtrl.vel" beside the program: `extension` with its dot.
[[nodiscard]] std::string ProgramFile(const char* extension);

}  // namespace qv::controller
