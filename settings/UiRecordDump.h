#pragma once
// Text dumps of the settings library's records, for traces and for comparing records in tests.
//
// A dump is a header "- <type> ----------" and one line per field, "<name> = <value>", in record order; a nested
// record is introduced by its member name and a full stop ("IoParam.") and then dumped with its own header. Flag
// and choice words (is..., fuw...) print in hexadecimal (16-bit "0x%04X", 32-bit "0x%08X"), counts, rates and
// identifiers in decimal, time codes as "hh:mm:ss:ff", texts up to their array's end even when unterminated, and
// bytes no field names as rows of 16 hexadecimal bytes under their member name, so that nothing the record holds
// is left out. Entry points print as many as their count names (at most 256).

#include <string>

#include "QvMpgUIRecords.h"

namespace qv::settings {

[[nodiscard]] std::string DumpRecord(const SqvUiInit& init);
[[nodiscard]] std::string DumpRecord(const SqvUiCustom& request);
[[nodiscard]] std::string DumpRecord(const SqvUiResult& result);
[[nodiscard]] std::string DumpRecord(const SqvUiClientParam& client);
[[nodiscard]] std::string DumpRecord(const SqvUiParam& param);
[[nodiscard]] std::string DumpRecord(const SqvUiIoParam& param);
[[nodiscard]] std::string DumpRecord(const SqvUiAvParam& param);

}  // namespace qv::settings
