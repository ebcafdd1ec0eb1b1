#pragma once
// A stand-in for the Dynamic Data Exchange Management Library over the layer's local transport, with the calls,
// names and semantics the controller's command server and the scheduler's client are written against.
//
// - An instance (DdeInitialize) belongs to the thread that made it: only that thread may use it, and its callback
//   runs on that thread only, from the thread's hook (FdHook.h: a PollLoop, or the Qt attachment from whatever
//   event loop runs), so calls arrive inside modal loops too. A thread needs a hook before it makes an instance.
// - Service, topic and item names compare without regard to letter case. Only this user's processes connect.
// - Server: DdeNameService registers a service; the callback accepts or refuses each connect (XTYP_CONNECT, then
//   XTYP_CONNECT_CONFIRM), answers XTYP_EXECUTE with DDE_FACK or DDE_FNOTPROCESSED, XTYP_REQUEST with data or
//   none, XTYP_ADVSTART and XTYP_ADVSTOP with TRUE or FALSE. A link exists once XTYP_ADVSTART has accepted it, so a
//   DdePostAdvise from inside that callback reaches no one. DdePostAdvise has the callback build the data
//   (XTYP_ADVREQ) once for each live link, before it returns, and queues it to each client without waiting; a
//   client whose queue passes the transport's bound loses its conversation, and the server never blocks.
// - Client: DdeClientTransaction is synchronous with the caller's time-out. While it waits, advise data for the
//   instance's conversation reaches the callback (XTYP_ADVDATA) inside the wait and nothing else of the thread
//   runs; a transaction started from such a callback fails with DMLERR_REENTRANCY.
// - A disconnect by either side, or a peer that dies, ends the conversation and its links, and the other side's
//   callback gets XTYP_DISCONNECT; a client's later transactions on it fail with DMLERR_SERVER_DIED.
// - DdeGetLastError gives the instance's last error and clears it.

#include <cstdint>

namespace qv::ipc {

struct HCONV__;
struct HSZ__;
struct HDDEDATA__;
using HCONV = HCONV__*;
using HSZ = HSZ__*;
using HDDEDATA = HDDEDATA__*;

using PFNCALLBACK = HDDEDATA (*)(uint32_t uType, uint32_t uFmt, HCONV hconv, HSZ hsz1, HSZ hsz2, HDDEDATA hdata,
                                 uintptr_t dwData1, uintptr_t dwData2);

// Transaction classes and flags.
inline constexpr uint32_t XCLASS_BOOL = 0x1000;
inline constexpr uint32_t XCLASS_DATA = 0x2000;
inline constexpr uint32_t XCLASS_FLAGS = 0x4000;
inline constexpr uint32_t XCLASS_NOTIFICATION = 0x8000;
inline constexpr uint32_t XTYPF_NOBLOCK = 0x0002;
inline constexpr uint32_t XTYPF_NODATA = 0x0004;
inline constexpr uint32_t XTYPF_ACKREQ = 0x0008;

// Transactions.
inline constexpr uint32_t XTYP_ERROR = 0x0000 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;
inline constexpr uint32_t XTYP_ADVDATA = 0x0010 | XCLASS_FLAGS;
inline constexpr uint32_t XTYP_ADVREQ = 0x0020 | XCLASS_DATA | XTYPF_NOBLOCK;
inline constexpr uint32_t XTYP_ADVSTART = 0x0030 | XCLASS_BOOL;
inline constexpr uint32_t XTYP_ADVSTOP = 0x0040 | XCLASS_NOTIFICATION;
inline constexpr uint32_t XTYP_EXECUTE = 0x0050 | XCLASS_FLAGS;
inline constexpr uint32_t XTYP_CONNECT = 0x0060 | XCLASS_BOOL | XTYPF_NOBLOCK;
inline constexpr uint32_t XTYP_CONNECT_CONFIRM = 0x0070 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;
inline constexpr uint32_t XTYP_REQUEST = 0x00B0 | XCLASS_DATA;
inline constexpr uint32_t XTYP_DISCONNECT = 0x00C0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;
inline constexpr uint32_t XTYP_MASK = 0x00F0;

// Acknowledgement flags of XTYP_EXECUTE and XTYP_ADVDATA.
inline constexpr uint32_t DDE_FACK = 0x8000;
inline constexpr uint32_t DDE_FBUSY = 0x4000;
inline constexpr uint32_t DDE_FNOTPROCESSED = 0x0000;

// Initialisation flags, name-service commands, code pages, formats, data-handle flags.
inline constexpr uint32_t APPCMD_CLIENTONLY = 0x00000010;
inline constexpr uint32_t CBF_SKIP_REGISTRATIONS = 0x00080000;
inline constexpr uint32_t DNS_REGISTER = 0x0001;
inline constexpr uint32_t DNS_UNREGISTER = 0x0002;
inline constexpr int CP_WINANSI = 1004;
inline constexpr uint32_t CF_TEXT = 1;
inline constexpr uint32_t HDATA_APPOWNED = 0x0001;
inline constexpr uint32_t TIMEOUT_ASYNC = 0xFFFFFFFF;

// Errors (DdeInitialize's result and DdeGetLastError).
inline constexpr uint32_t DMLERR_NO_ERROR = 0;
inline constexpr uint32_t DMLERR_ADVACKTIMEOUT = 0x4000;
inline constexpr uint32_t DMLERR_BUSY = 0x4001;
inline constexpr uint32_t DMLERR_DATAACKTIMEOUT = 0x4002;
inline constexpr uint32_t DMLERR_DLL_NOT_INITIALIZED = 0x4003;
inline constexpr uint32_t DMLERR_DLL_USAGE = 0x4004;
inline constexpr uint32_t DMLERR_EXECACKTIMEOUT = 0x4005;
inline constexpr uint32_t DMLERR_INVALIDPARAMETER = 0x4006;
inline constexpr uint32_t DMLERR_MEMORY_ERROR = 0x4008;
inline constexpr uint32_t DMLERR_NOTPROCESSED = 0x4009;
inline constexpr uint32_t DMLERR_NO_CONV_ESTABLISHED = 0x400a;
inline constexpr uint32_t DMLERR_REENTRANCY = 0x400d;
inline constexpr uint32_t DMLERR_SERVER_DIED = 0x400e;
inline constexpr uint32_t DMLERR_SYS_ERROR = 0x400f;
inline constexpr uint32_t DMLERR_UNADVACKTIMEOUT = 0x4010;

/// The name of a DMLERR_ value ("DMLERR_REENTRANCY"), or null for an unknown one.
const char* DdeErrorName(uint32_t error);

/// Makes an instance for the calling thread when *pidInst is 0 (*pidInst gets its id); the thread must have a hook
/// (DMLERR_DLL_USAGE otherwise). afCmd: CBF_ flags are accepted (this layer sends no registrations), and
/// APPCMD_CLIENTONLY keeps the instance from registering services.
uint32_t DdeInitialize(uint32_t* pidInst, PFNCALLBACK pfnCallback, uint32_t afCmd, uint32_t ulRes);
/// Ends the instance: its conversations (each peer is told), its services, string and data handles. TRUE/FALSE.
int DdeUninitialize(uint32_t idInst);
uint32_t DdeGetLastError(uint32_t idInst);

HSZ DdeCreateStringHandleA(uint32_t idInst, const char* psz, int iCodePage);
int DdeFreeStringHandle(uint32_t idInst, HSZ hsz);
int DdeKeepStringHandle(uint32_t idInst, HSZ hsz);
/// The text of `hsz` into `psz` (at most cchMax characters with the zero); its length without the zero.
uint32_t DdeQueryStringA(uint32_t idInst, HSZ hsz, char* psz, uint32_t cchMax, int iCodePage);
/// 0 when both name the same text without regard to letter case; -1 or 1 otherwise.
int DdeCmpStringHandles(HSZ hsz1, HSZ hsz2);

HDDEDATA DdeCreateDataHandle(uint32_t idInst, const uint8_t* pSrc, uint32_t cb, uint32_t cbOff, HSZ hszItem,
                             uint32_t wFmt, uint32_t afCmd);
/// Copies at most cbMax bytes from offset cbOff into pDst and gives their count; with pDst null, the data's size.
uint32_t DdeGetData(HDDEDATA hData, uint8_t* pDst, uint32_t cbMax, uint32_t cbOff);
uint8_t* DdeAccessData(HDDEDATA hData, uint32_t* pcbDataSize);
int DdeUnaccessData(HDDEDATA hData);
int DdeFreeDataHandle(HDDEDATA hData);

/// DNS_REGISTER registers the service `hsz1` of this instance; a name that a running endpoint holds already fails
/// (DMLERR_SYS_ERROR), as does a socket folder that is not private to this user. DNS_UNREGISTER ends `hsz1`, or
/// every service of the instance when it is null. Nonzero on success.
HDDEDATA DdeNameService(uint32_t idInst, HSZ hsz1, HSZ hsz2, uint32_t afCmd);

/// Connects to a server of `hszService` and `hszTopic` (pCC is not used); null with DMLERR_NO_CONV_ESTABLISHED when
/// no server runs or its callback refuses.
HCONV DdeConnect(uint32_t idInst, HSZ hszService, HSZ hszTopic, const void* pCC);
/// Ends a conversation; the peer's callback gets XTYP_DISCONNECT. TRUE, or FALSE for an unknown handle.
int DdeDisconnect(HCONV hConv);

/// XTYP_EXECUTE (pData/cbData: the command, CF_TEXT with its zero), XTYP_REQUEST, XTYP_ADVSTART and XTYP_ADVSTOP
/// on `hszItem` in `wFmt`, waiting at most dwTimeout ms. pData may be a data handle with cbData 0xFFFFFFFF (it is
/// freed). Result: TRUE for an acknowledged execute or advise, the data handle of a request (the caller frees it),
/// or null with the last error set: DMLERR_NOTPROCESSED (refused, or no data), DMLERR_EXECACKTIMEOUT,
/// DMLERR_DATAACKTIMEOUT, DMLERR_ADVACKTIMEOUT, DMLERR_UNADVACKTIMEOUT, DMLERR_SERVER_DIED, DMLERR_REENTRANCY,
/// DMLERR_INVALIDPARAMETER. *pdwResult (may be null) gets the acknowledgement flags of an execute.
HDDEDATA DdeClientTransaction(const uint8_t* pData, uint32_t cbData, HCONV hConv, HSZ hszItem, uint32_t wFmt,
                              uint32_t wType, uint32_t dwTimeout, uint32_t* pdwResult);

/// Has the callback build the data of every live link on `hszTopic` and `hszItem` and queues it to each client.
/// TRUE, or FALSE for bad arguments.
int DdePostAdvise(uint32_t idInst, HSZ hszTopic, HSZ hszItem);

}  // namespace qv::ipc
