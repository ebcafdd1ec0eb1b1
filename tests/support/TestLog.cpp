// The process logger of the stream tests, over the manager's key as in the library.
#include "stream/log/CLogObject.h"

CLogObject g_LogObject("SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99");
