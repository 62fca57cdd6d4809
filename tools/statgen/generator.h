// Statistics mail for a simulated network: one message per post office and interval,
// each with one QZMSTAT attachment of records in the line format the monitor reads
//
//   [blanks or tabs] "Stat: /" name "=" value [CR] LF
//
// from "rcdbeg=<type>" to "rcdend=<type>": 51 post office (once per po-every minutes),
// 52 one queue per neighbour and gateway, 50 one connection per call made in the interval
// (neighbours, gateways, mobile users), KYV pairs (10, 20, 21, 30, 31, 40: the sender
// reports origin 1, the destination origin 2 a few intervals later, or never), and 53
// call schedules in each office's first message of a day.
//
// Alongside the texts the generator keeps a summary of what a monitor that reads them in
// delivery order should end up with: records begun per type, rows that reach the QUEUE,
// PO and KYV tables, CONN totals per direction, the objects and connections, and the
// parser and warning lines that the injected faults cause.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "civiltime.h"
#include "network.h"
#include "random.h"

namespace statgen {

struct Options {
  uint64_t seed = 1;
  int offices = 20;
  int neighbours = 3;
  CivilTime start{2026, 12, 1, 0, 0};
  int hours = 24;
  int intervalMinutes = 15;  // one message per office per interval
  int poEveryMinutes = 60;   // post-office records; the monitor's granularity must not exceed it
  bool crlf = false;         // lines end in CR LF instead of LF
  bool indent = false;       // lines start with a few blanks or tabs
  bool upperNames = false;   // field names in capitals
  bool oemNames = false;     // some object names carry OEM letters above 127
  double faultRate = 0;      // chance per record (and per message) of an injected fault
};

struct StatMessage {
  std::string office;      // name of the reporting post office (OEM bytes)
  int64_t minute = 0;      // the interval's wall-clock time, minutes from 1970
  std::string attachment;  // the QZMSTAT item, byte for byte
};

// Sums over the CONN records of one direction (reporting office to remote end).
struct ConnTotals {
  int64_t records = 0, sndmsgs = 0, sndbytes = 0, rcvmsgs = 0, rcvbytes = 0;
};

struct Summary {
  int64_t messages = 0;
  std::map<int, int64_t> recordsByType;      // every rcdbeg line, by record type
  std::map<std::string, int64_t> tableRows;  // QUEUE, PO, KYV: rows the tables should get
  int64_t connRecords = 0;                   // CONN records that reach the table (merged there)
  int64_t kyvUnpaired = 0;                   // KYV rows that should end without their partner
  std::map<std::pair<std::string, std::string>, ConnTotals> connTotals;  // (local, remote)
  std::map<std::string, std::string> objects;            // name (OEM) -> kind
  std::set<std::pair<std::string, std::string>> links;   // object pairs, smaller name first
  std::map<std::string, int64_t> faults;                 // injected faults by kind
  std::map<std::string, int64_t> logLines;               // expected STATUS.LOG lines
};

// The summary as JSON (UTF-8; names converted from OEM), with a newline at the end.
std::string SummaryJson(const Summary& summary, const Options& options);

class Generator {
 public:
  explicit Generator(const Options& options);
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;
  ~Generator();

  // The next message in delivery order; false when the span is over.
  bool Next(StatMessage* message);

  // What has been generated so far; complete once Next returned false.
  const Summary& summary() const { return m_summary; }
  const Network& network() const { return m_network; }
  const Options& options() const { return m_options; }

  struct Record;  // one record being built, with what it should do to the tables

  // A directory-exchange operation: the sender's record now, the destination's later.
  struct KyvOp {
    uint32_t msgid = 0;
    int type = 10;
    int source = 0;           // office index
    int dest = -1;            // office index, or -1 for a mobile user
    std::string mobile;       // the mobile user's name when dest is -1
    uint32_t optype = 1, objtype = 1, objperm = 0, operror = 0;
    int64_t sentMinute = 0;   // when the sender reported it
    int64_t dueMinute = 0;    // when the destination reports it
    int64_t total = 0, added = 0, changed = 0, deleted = 0, unchanged = 0, disabled = 0;
  };

 private:
  void BuildMessage(int office, StatMessage* message);
  void AddQueue(int office, size_t link, const std::string& remote, std::vector<Record>* out);
  void AddConn(int office, const std::string& remote, const std::string& kind, int remstatus,
               int protocol, std::vector<Record>* out);
  void AddKyv(const KyvOp& op, int origin, std::vector<Record>* out);
  void InjectFault(Record* record);
  void Account(const std::vector<Record>& records, bool trailingBlank, bool lastLineCut);
  std::string Render(const std::vector<Record>& records, bool trailingBlank, bool lastLineCut);

  Options m_options;
  Random m_rng;       // contents of the records
  Random m_faultRng;  // which records carry a fault, so faults leave the contents alone
  Random m_formatRng; // indentation, so layout options leave the contents alone
  Network m_network;
  Summary m_summary;
  int64_t m_startMinute, m_endMinute, m_minute;  // span and current interval
  int m_office = 0;                              // next office within the interval
  uint32_t m_nextMsgId = 0x1000;
  std::map<std::pair<std::string, std::string>, int64_t> m_queueCount;  // last count per direction
  std::set<uint32_t> m_kyvStored;                 // msgids with one stored record needing a partner
  std::vector<std::vector<int64_t>> m_queueWalk;  // per office, per queue link: messages waiting
  std::vector<std::vector<KyvOp>> m_pending;      // per office: origin-2 records to report
  std::vector<int64_t> m_scheduleDay;             // per office: day of its last schedule report
};

}  // namespace statgen
