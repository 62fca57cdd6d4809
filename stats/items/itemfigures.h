// Figures derived from one statistics item: the texts and labels of codes, percentages,
// the classification of a connection's remote end, and the merging of connection records.
// The rules, the information dialogs and the connection table use them.
#pragma once

#include "stats/items/statitem.h"

// Object types of the OBJECT table (the map icon of the object).
enum : DWORD {
  kObjPostOffice = 0,
  kObjRouterQueue = 1,
  kObjOwnGateway = 2,  // 2 to 8: the gateway kinds of the mail system
  kObjMobileUser = 20,
  kObjExternalQueue = 30,  // a remote end not yet classified
  kObjX400Gateway = 31,
  kObjSchedulingAgent = 32,
  kObjSMTPGateway = 33,
  kObjUUCPGateway = 34,
};

// The name of status 0, 1 or 2 from the string table ("Normal", "Warning", "Error"); an
// empty string for any other value.
CString LoadStatusName(int status);
// The string id of an object type's label; 160 ("???") for an unknown type.
UINT ObjectTypeLabelId(DWORD type);

// TRUE when the post office's message file should be reclaimed: it is over 100000 bytes
// and either its free-space table is long or, a week after the last reclaim, at least a
// sixth of it is not in use. Reads the clock.
BOOL PONeedsReclaim(const CPOItem& po);
// The percentage of the post office's disk in use (files and mailboxes against files,
// mailboxes and free space, in thousands of bytes); 0 when all of these are 0.
DWORD poDiskUsagePercent(const CPOItem& po);

// The object type of the connection's remote end: mobile user, external queue, the
// gateway kind of the protocol, or what its address or name tells; else a router queue.
DWORD nodeTypeOf(const CConnItem& conn);
// Looks for the marks of a gateway or agent in name, without regard to case; TRUE with
// *type set when one is found.
BOOL classifyGatewayName(LPCSTR name, DWORD* type);

// The string id of the connection error's text: 63 + connerror (63 itself is empty).
inline UINT ConnErrorTextId(const CConnItem& conn) { return 63u + conn.m_connerror; }
// The packet size in bytes; with no packet size the whole transfer counts as one packet.
DWORD connPacketSize(const CConnItem& conn);
// Packets refused against packets sent and refused, as a percentage from 0 to 100.
DWORD ConnErrorPercent(const CConnItem& conn);
// Messages not sent or received against all messages, as a percentage; 0 without traffic.
DWORD ConnFailurePercent(const CConnItem& conn);

// The connection-record merge. A merged record carries, besides the item, the number of
// records merged into it and the opdate of the last of them.
struct ConnMerge {
  CConnItem item;
  DWORD numRecords = 1;
  STATTIME endDate = 0;
};
// TRUE when item must begin a new merged record instead of being added to merged: rules
// fired for it, it carries an error, it lies more than granularityMinutes after the merged
// record's start, merged holds over 1000 records, its kind of link differs, or a sum
// would grow past what the table stores.
BOOL connMustSplit(const ConnMerge& merged, const CConnItem& item, DWORD granularityMinutes,
                   BOOL distinguishRouters, BOOL rulesFired);
// Adds item into merged. REQUIRES: connMustSplit answered FALSE for them.
void addConnTotals(ConnMerge& merged, const CConnItem& item);

// String ids of the directory-synchronisation error and warning texts.
inline UINT KYVErrorTextId(UINT n) { return 260u + n; }
inline UINT KYVWarningTextId(UINT n) { return 264u + n; }
// Marks in text the positions of the permissions the item does not grant (the first two
// positions: the ones it grants) with mark.
void KYVPermissionMarks(const CKYVItem& kyv, char mark, CString& text);
