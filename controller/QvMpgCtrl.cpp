// The encoder controller program.
#include "controller/views/ControllerProgram.h"

int main(int argc, char** argv) { return qv::controller::RunControllerProgram(argc, argv); }
