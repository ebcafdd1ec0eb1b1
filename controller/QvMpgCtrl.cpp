// The encoder controller program.
#include "controller/views/ControllerProgram.h"
#include "platform/sys/Timeouts.h"

int main(int argc, char** argv) {
  qv::sys::ApplyTimeoutsFromEnvironment();
  return qv::controller::RunControllerProgram(argc, argv);
}
