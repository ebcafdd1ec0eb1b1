#pragma once
// The elementary-stream interfaces in one include, as the video elementary stream takes them; every other file
// includes the header of the class it uses.

#include "stream/es/CAudioES.h"
#include "stream/es/CAudioVOB_PES.h"
#include "stream/es/CVideoES.h"
#include "stream/es/CVideoVOB_PES.h"
#include "stream/es/PESConstants.h"
#include "stream/es/PSMuxPort.h"
