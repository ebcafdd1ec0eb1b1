#include "stream/es/SPSParams.h"

#include "stream/log/CLogObject.h"

void TraceSPSParams(const SPSParams& p) {
  g_LogObject.PrintTrace("dbSamplingRate : %d\n", p.dbSamplingRate);
  g_LogObject.PrintTrace("iNumChannel : %d\n", p.iNumChannel);
  g_LogObject.PrintTrace("iSamplingBit : %d\n", p.iSamplingBit);
  g_LogObject.PrintTrace("dbFrameRate : %d\n", p.dbFrameRate);
  g_LogObject.PrintTrace("udwVOBID : %d\n", p.udwVOBID);
  g_LogObject.PrintTrace("udwCELLID : %d\n", p.udwCELLID);
  g_LogObject.PrintTrace("udwStartPTM : %d\n", p.udwStartPTM);
  g_LogObject.PrintTrace("udwAudioBitRate : %d\n", p.udwAudioBitRate);
  g_LogObject.PrintTrace("udwVideoBitRate : %d\n", p.udwVideoBitRate);
  g_LogObject.PrintTrace("udwPlayTimeOf1AudioFrame : %d\n", p.udwPlayTimeOf1AudioFrame);
  g_LogObject.PrintTrace("udwAudioBound : %d\n", p.udwAudioBound);
}
