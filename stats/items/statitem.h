// The statistics items: the values of one parsed statistics record, and the operations
// through which the record routing completes, checks, resolves and evaluates it.
//
// Every record object of the statistics tables embeds one item, which the line parser
// fills field by field and which is reused for every record of its type. The routing
// calls, for each record: Prepare; the record's own name resolution; Validate; when that
// answers TRUE, ResolveObjects and ResolveConnection; when both answer TRUE,
// EvaluateRules. A FALSE from Validate or either Resolve drops the record silently
// (Validate may have logged why).
//
// Problems found in a record go to the status log as "Warning: ..." lines ending in
// "-- record skipped", "-- using default" or "-- corrected". The items write them to the
// log function set with SetStatItemLog (the statistics database connects LogStatus).
#pragma once

#include <cstdint>

#include "afx.h"

class CStatDatabase;
class CObjectCache;
class CConnectionCache;
class PendingAlerts;
class CObjectItem;

// A point in time: seconds since 1970-01-01 00:00 UTC, read in local time; 0 is no time.
typedef DWORD STATTIME;

// A message count followed by the bytes of those messages.
struct StatCount {
  DWORD msgs = 0;
  DWORD bytes = 0;
};

// A router list id, written a.b in the statistics message.
struct RouterListId {
  WORD list = 0;
  WORD sublist = 0;
  bool operator==(const RouterListId& o) const { return list == o.list && sublist == o.sublist; }
  bool operator!=(const RouterListId& o) const { return !(*this == o); }
};

// Where the items' warnings go: text and emphasis, the shape of LogStatus. nullptr (the
// default) drops them.
typedef void (*StatLogFn)(LPCSTR text, BOOL emphasis);
void SetStatItemLog(StatLogFn fn);
// Writes one warning line, emphasised, to the log function.
void StatItemWarning(LPCSTR text);

// The base of every item. It holds no data; the base operations accept everything and
// fire no rule.
class CStatItem {
 public:
  CStatItem() = default;
  virtual ~CStatItem() = default;
  // Looks the item's connection up (adding it when missing) and updates it; FALSE keeps
  // the record out of its table.
  virtual BOOL ResolveConnection(CStatDatabase* db, CConnectionCache* cache, PendingAlerts* alerts);
  // Looks the item's objects up (adding them when missing) and updates them; FALSE keeps
  // the record out of its table.
  virtual BOOL ResolveObjects(CStatDatabase* db, CObjectCache* cache, PendingAlerts* alerts);
  // Completes values that the record leaves implicit.
  virtual void Prepare();
  // Checks the values: FALSE drops the record; values out of range are corrected.
  virtual BOOL Validate();
  // Runs the rules of the item's kind; TRUE when one fired (its alerts are in alerts).
  virtual BOOL EvaluateRules(PendingAlerts* alerts);
};

// A router queue between two post offices (record type 52).
class CQueueItem : public CStatItem {
 public:
  STATTIME m_opdate = 0;
  CString m_local;   // the reporting post office
  CString m_remote;  // the post office or queue at the other end
  STATTIME m_lastconn = 0;
  StatCount m_quemsgs;     // all messages waiting
  StatCount m_queurgmsgs;  // urgent ones
  StatCount m_quelowmsgs;  // low-priority ones
  STATTIME m_quedate = 0;
  DWORD m_localId = 0;   // set by the record's name resolution
  DWORD m_remoteId = 0;

  // Skips a record without both ends, or with the same post office at both; clamps
  // message counts that do not fit the table.
  BOOL Validate() override;
  // Records the queue count and dates of the reporting direction in the connection
  // (added when missing). FALSE for a queue that was empty and still is.
  BOOL ResolveConnection(CStatDatabase* db, CConnectionCache* cache, PendingAlerts* alerts) override;
  BOOL EvaluateRules(PendingAlerts* alerts) override;
};

// The state of one post office (record type 51).
class CPOItem : public CStatItem {
 public:
  RouterListId m_list;
  STATTIME m_opdate = 0;
  CString m_local;
  CString m_adminname;
  CString m_adminpo;
  DWORD m_maxmsgno = 0;
  StatCount m_strdmsgs;   // stored messages and their bytes
  DWORD m_frspctbl = 0;   // entries of the free-space table
  DWORD m_dirents = 0;    // directory entries
  DWORD m_locmbused = 0;  // local mailboxes used
  DWORD m_locmbalwd = 0;  // and allowed
  DWORD m_dirhsize = 0;   // bytes of the directory data file
  DWORD m_msghsize = 0;   // bytes of the message data file
  DWORD m_nftlogsize = 0;
  STATTIME m_nftlogdate = 0;
  DWORD m_unusedspc = 0;  // free bytes
  STATTIME m_recldate = 0;  // the last reclaim
  CString m_remote;

  // A record reported on behalf of another post office is filed under that one.
  void Prepare() override;
  // Updates the post office's last date, administrator and type. FALSE for a record
  // within the granularity interval after the last one stored.
  BOOL ResolveObjects(CStatDatabase* db, CObjectCache* cache, PendingAlerts* alerts) override;
  BOOL EvaluateRules(PendingAlerts* alerts) override;
};

// One direction of a router connection (record type 50).
class CConnItem : public CStatItem {
 public:
  RouterListId m_list;
  CString m_local;
  CString m_remote;
  CString m_remaddr;
  BYTE m_remstatus = 0;
  STATTIME m_opdate = 0;
  DWORD m_opcomp = 0;
  BYTE m_oporig = 0;
  BYTE m_conntype = 0;
  BYTE m_priority = 0;
  StatCount m_sndmsgs, m_rcvmsgs;
  StatCount m_sndurgmsgs, m_sndlowmsgs, m_sndkyvmsgs, m_sndbbmsgs;
  StatCount m_rcvurgmsgs, m_rcvlowmsgs, m_rcvkyvmsgs, m_rcvbbmsgs;
  BYTE m_transport = 0;
  BYTE m_protocol = 0;
  BYTE m_datarate = 0;
  BYTE m_datatype = 0;
  BYTE m_pktsize = 0;
  DWORD m_naksent = 0;
  DWORD m_nakrecv = 0;
  DWORD m_pktretr = 0;
  StatCount m_usndmsgs;   // messages that could not be sent
  DWORD m_usnderror = 0;  // bit field
  StatCount m_urcvmsgs;   // and received
  DWORD m_urcverror = 0;
  DWORD m_sndalert = 0;
  DWORD m_rcvalert = 0;
  BYTE m_connerror = 0;  // code of the connection error, 0 none
  DWORD m_localId = 0;   // set by the record's name resolution
  DWORD m_remoteId = 0;

  // An unnamed remote end becomes "[Unknown]".
  void Prepare() override;
  // The remote end's name as Prepare leaves it.
  CString PreparedRemote() const { return m_remote.IsEmpty() ? CString("[Unknown]") : m_remote; }
  // Skips a record with the same post office at both ends; replaces codes out of range
  // by their defaults, masks bit fields and clamps numbers too wide for the table.
  BOOL Validate() override;
  // Classifies a remote end that is not a post office by what the record reports.
  BOOL ResolveObjects(CStatDatabase* db, CObjectCache* cache, PendingAlerts* alerts) override;
  // Marks the reporting direction of the connection (added when missing) as seen by
  // router connection records.
  BOOL ResolveConnection(CStatDatabase* db, CConnectionCache* cache, PendingAlerts* alerts) override;
  BOOL EvaluateRules(PendingAlerts* alerts) override;
};

// The count pairs of a connection item that merged records add up, with their names.
struct ConnCountField {
  StatCount CConnItem::*field;
  LPCSTR name;
};
extern const ConnCountField kConnCountFields[12];

// One directory-synchronisation operation (record types 10, 20, 21, 30, 31, 40).
class CKYVItem : public CStatItem {
 public:
  enum { kPaired = 1, kHidden = 2 };  // bits of m_flags

  DWORD m_msgid = 0;
  DWORD m_origin = 0;
  DWORD m_optype = 0;
  DWORD m_objtype = 0;
  BYTE m_duplnames = 0;
  DWORD m_objperm = 0;
  DWORD m_operror = 0;
  DWORD m_opalert = 0;
  STATTIME m_opdate = 0;
  DWORD m_opcomp = 0;
  CString m_srcname, m_srcpo, m_destname, m_destpo;
  STATTIME m_msgdate = 0;
  CString m_msgsubj;
  DWORD m_optotal = 0, m_objadd = 0, m_objdel = 0, m_objchg = 0, m_objunchg = 0, m_objdis = 0;
  BYTE m_flags = 0;
  DWORD m_srcpoId = 0;   // set by the record's name resolution
  DWORD m_destId = 0;

  // Skips a record without both post offices, or with the same one at both; masks the
  // bit fields and clamps numbers too wide for the table.
  BOOL Validate() override;
  // Counts the message at the destination object, pairs it with the other side's record,
  // and runs the count rules when a count changed.
  BOOL ResolveObjects(CStatDatabase* db, CObjectCache* cache, PendingAlerts* alerts) override;
  // Records the propagation flags in the direction of the message's sender.
  BOOL ResolveConnection(CStatDatabase* db, CConnectionCache* cache, PendingAlerts* alerts) override;
  BOOL EvaluateRules(PendingAlerts* alerts) override;

 private:
  // The destination's sent, applied and error counts; TRUE when one changed.
  BOOL UpdateKYVCounts(CStatDatabase* db, CObjectItem& dest);
};
