#pragma once
// Trace dumps of the records of the manager's exported interface.
//
// Each dump writes the record field by field through the logger's trace level: a header "- <type> ----------",
// then one line per field, "<name> = <value>", in record order. A nested record is introduced by its member name
// and a full stop ("system.") and then dumped with its own header. Flag words and booleans print in hexadecimal
// (16-bit "0x%04X", 32-bit "0x%08X"), counts in decimal, time codes as "hh:mm:ss:ff", byte and word tables as rows
// of 16 hexadecimal values under the table's name. Texts held in fixed arrays print up to their array's end even
// when unterminated. Nothing is written when the logger's trace level is off.

#include "QvMpgRecords.h"
#include "stream/log/CLogObject.h"

namespace qv::manager {

void DumpRecord(const SqvTimeCode& tc, CLogObject& log = g_LogObject);
void DumpRecord(const SqvInit& init, CLogObject& log = g_LogObject);
void DumpRecord(const SqvInfo& info, CLogObject& log = g_LogObject);
/// Header "- DumpSqvManagerInfo --------"; the version words print in hexadecimal.
void DumpRecord(const SqvManagerInfo& info, CLogObject& log = g_LogObject);
/// Header "- DumpSqvQVInfo --------"; the two major versions of the control and audio parts are not printed, and
/// udwVideoComponent comes before udwAIFBoardRevision.
void DumpRecord(const SqvQVInfo& info, CLogObject& log = g_LogObject);
void DumpRecord(const SqvInfoQV& info, CLogObject& log = g_LogObject);
void DumpRecord(const SqvSpecQV& desc, CLogObject& log = g_LogObject);
void DumpRecord(const SqvInitQV& init, CLogObject& log = g_LogObject);

void DumpRecord(const SqvAllParam& param, CLogObject& log = g_LogObject);
void DumpRecord(const SqvSystemParam& param, CLogObject& log = g_LogObject);
void DumpRecord(const SqvAdjustParam& param, CLogObject& log = g_LogObject);
/// Ends with the entry points: "<EntryPoint>" and one time-code block per entry that wNumData and the list named by
/// ptcIns give.
void DumpRecord(const SqvEncParam& param, CLogObject& log = g_LogObject);
void DumpRecord(const SqvVOBParam& param, CLogObject& log = g_LogObject);
void DumpRecord(const SqvMUXParam& param, CLogObject& log = g_LogObject);
void DumpRecord(const SqvQVVideoInputParam& param, CLogObject& log = g_LogObject);
void DumpRecord(const SqvQVAudioAC3Param& param, CLogObject& log = g_LogObject);
void DumpRecord(const SqvQVAudioMPEG1AParam& param, CLogObject& log = g_LogObject);
void DumpRecord(const SqvQVAudioPCMParam& param, CLogObject& log = g_LogObject);
/// Each word group of the board's parameter list is introduced by "<parameterN>", N its first word; isRateControl
/// is not printed.
void DumpRecord(const SqvQVVideoParam& param, CLogObject& log = g_LogObject);

/// The method, then the variant it selects; an unknown method prints only the method.
void DumpRecord(const SqvEncCondition& cond, CLogObject& log = g_LogObject);
void DumpRecord(const SqvEncConditionRT& cond, CLogObject& log = g_LogObject);
void DumpRecord(const SqvEncConditionOFF& cond, CLogObject& log = g_LogObject);
void DumpRecord(const SqvEncConditionMUX& cond, CLogObject& log = g_LogObject);
void DumpRecord(const SqvREncMethod& method, CLogObject& log = g_LogObject);
void DumpRecord(const SqvVideoInfo& info, CLogObject& log = g_LogObject);
/// Printed under the video record's header, "- SqvVideoInfo ----------", as the clients' traces always showed it.
void DumpRecord(const SqvAudioInfo& info, CLogObject& log = g_LogObject);
void DumpRecord(const SqvOutTarget& target, CLogObject& log = g_LogObject);
void DumpRecord(const SqvPacket& packet, CLogObject& log = g_LogObject);
/// Leaves out the two peak-hold words and the audio status bits.
void DumpRecord(const SqvStatus& status, CLogObject& log = g_LogObject);
void DumpRecord(const SqvReport& report, CLogObject& log = g_LogObject);
void DumpRecord(const SqvDynamicParam& param, CLogObject& log = g_LogObject);

}  // namespace qv::manager
