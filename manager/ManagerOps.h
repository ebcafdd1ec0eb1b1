#pragma once
// The operations behind the manager's exports that concern the manager itself and the boards. They reach a board
// only through the device dispatcher (BoardDevice.h).

#include <cstdint>

#include "QvMpgRecords.h"

class CBoardObject;
class CManObject;

namespace qv::manager {

constexpr const char kDriverParametersKey[] = "System\\CurrentControlSet\\Services\\QvMpg\\Parameters";

/// Creates the process's manager object over the shared record; null and the failure status when it fails.
[[nodiscard]] int32_t CreateManager(CManObject** out);
void DestroyManager(CManObject* manager);

/// The number of installed boards, from the driver's "NumOfCard"; -31660 (count untouched) when it cannot be read.
[[nodiscard]] int32_t CountBoards(uint16_t* count);

/// Describes boards 0..n-1 into desc[0..n-1]. A board that cannot be opened gets the description the shared
/// record keeps for it (written by the last open with an information record) and the warning.
[[nodiscard]] int32_t ScanBoards(CManObject* manager, int n, SqvSpecQV* desc);

/// Opens a board: device, board object, download; with pInfo, reads and records its description.
[[nodiscard]] int32_t OpenBoard(CManObject* manager, const SqvInitQV* init, SqvInfoQV* pInfo, CBoardObject** out);
/// Closes the board's device, then unregisters and destroys the board object. NULL gives 0.
[[nodiscard]] int32_t CloseBoard(CManObject* manager, CBoardObject* board);

/// Brings the board to `mode` from the mode the registry records for it, and records the result.
[[nodiscard]] int32_t DownloadModeStep(CBoardObject* board, const char* mode);

/// Sends a whole all-parameter record to the board (qvSetAllParam).
[[nodiscard]] int32_t SendAllParam(CBoardObject* board, const SqvAllParam* param);
/// Reads the board's parameters and controls back into `out`.
[[nodiscard]] int32_t ReadBackAllParam(CBoardObject* board, SqvAllParam* out);

/// pInfo[0] the manager's version record, pInfo[1] the driver's (emptied when it cannot be read).
[[nodiscard]] int32_t ReadDriverInfo(CManObject* manager, SqvManagerInfo pInfo[2]);

}  // namespace qv::manager
