/*
 * Simulates a network of post offices over time and writes the statistics mail that each would
 * send, along with a summary of what a reader should store and log. Next steps through the offices
 * and then through time; BuildMessage collects the records of one office, may put faults into
 * them, and gives the same list to Account, which predicts the reader's result, and to Render,
 * which writes the text. Queue lengths, pending directory updates and the summary carry over from
 * message to message. Three random streams keep content, faults and layout independent of each
 * other.
 */
#include "generator.h"

#include <algorithm>
#include <cstdio>

namespace statgen {

// What a record is, how it is written, and what it should leave in the tables when it
// is read without a fault.
struct Generator::Record {
  int type = 0;
  // Differs from type only in a record with the mismatched-end fault.
  int endType = 0;
  std::vector<std::pair<std::string, std::string>> fields;  // between rcdbeg and rcdend
  std::string fault;                                        // injected fault kind, or empty

  std::vector<std::pair<std::string, std::string>> objects;  // names it resolves, with kind
  std::string local, remote;  // the connection it reports, when it forms one
  bool link = false;
  int64_t queueCount = 0;     // type 52: messages waiting
  ConnTotals conn;            // type 50: its counters
  uint32_t msgid = 0;         // KYV
  bool needsPartner = false;  // KYV: waits for the other side's record

  void Add(const char* name, std::string value) { fields.emplace_back(name, std::move(value)); }
  void Add(const char* name, int64_t value) { Add(name, std::to_string(value)); }
  // Replaces the value in place, so the order of the fields stays as it was; a name that the
  // record lacks changes nothing.
  void Set(const std::string& name, std::string value) {
    for (auto& f : fields)
      if (f.first == name) f.second = std::move(value);
  }
  bool Has(const std::string& name) const {
    for (const auto& f : fields)
      if (f.first == name) return true;
    return false;
  }
};

namespace {

const char kProg[] = "RTRSTAT 4.1";
const char kLongName[] = "statisticsfieldnamelonger";  // 25 letters; the reader keeps 20

// Record types of directory exchange, with the share of each.
const std::vector<int> kKyvTypes = {10, 10, 20, 21, 30, 31, 40};

std::string Pair(int64_t a, int64_t b) { return std::to_string(a) + "," + std::to_string(b); }

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
  return text;
}

// When a fault shows and what it does: while the record's lines are read, when its end
// is looked for (the rest of the attachment is then abandoned), or when the stored record
// is validated (the value is corrected and the record kept).
enum class FaultPhase { kRead, kEnd, kValidate };

struct FaultEffect {
  const char* kind;
  FaultPhase phase;
  bool skipsRecord;  // read to its end but not stored; parsing goes on
  std::vector<const char*> lines;  // what the monitor logs for it
};

// InjectFault names its faults by these kinds, so a new kind needs an entry here: without one,
// EffectOf gives null and Account treats the record as read without a fault. The two faults of a
// whole attachment, a trailing blank line and a cut last line, are handled in Account itself.
const std::vector<FaultEffect>& FaultEffects() {
  static const std::vector<FaultEffect> kEffects = {
      {"bad-date", FaultPhase::kRead, true,
       {"Parser: Invalid date value while parsing -- record skipped"}},
      {"small-too-big", FaultPhase::kRead, true, {"Parser: Small number too big -- record skipped"}},
      {"count-too-big", FaultPhase::kRead, true,
       {"Parser: Invalid count/size value -- record skipped"}},
      {"hex-too-big", FaultPhase::kRead, true, {"Parser: hex number too big -- record skipped"}},
      {"unknown-type", FaultPhase::kRead, true,
       {"Unknown record type while parsing -- record skipped"}},
      {"long-name", FaultPhase::kRead, false,
       {"Parser: Field name length was too long",
        "Parser: Unrecognized field name: statisticsfieldnamel"}},
      {"bad-remstatus", FaultPhase::kValidate, false,
       {"Warning: Invalid Conn::remstatus value -- using default"}},
      {"bad-pktsize", FaultPhase::kValidate, false,
       {"Warning: Invalid Conn::pktsize value -- using default"}},
      {"mismatched-end", FaultPhase::kEnd, false, {"Parser: Missing or mismatched record end field"}},
      {"long-line", FaultPhase::kEnd, false,
       {"Parser: Incomplete line while parsing", "Parser: Missing or mismatched record end field"}},
  };
  return kEffects;
}

const FaultEffect* EffectOf(const std::string& kind) {
  for (const auto& e : FaultEffects())
    if (kind == e.kind) return &e;
  return nullptr;
}

}  // namespace

// The seed is XORed with a different constant for each of the extra streams. Faults and
// indentation draw only from their own stream, so the same seed gives the same records with any
// fault rate or layout, apart from the faults themselves.
Generator::Generator(const Options& options)
    : m_options(options),
      m_rng(options.seed),
      m_faultRng(options.seed ^ 0x5EEDFA17ull),
      m_formatRng(options.seed ^ 0xF0A3A7ull) {
  NetworkShape shape;
  shape.offices = std::max(1, options.offices);
  shape.neighbours = options.neighbours;
  shape.oemNames = options.oemNames;
  m_network = BuildNetwork(shape, m_rng);
  m_startMinute = MinutesFromCivil(options.start);
  m_endMinute = m_startMinute + static_cast<int64_t>(options.hours) * 60;
  m_minute = m_startMinute;
  const size_t n = m_network.offices.size();
  m_pending.resize(n);
  // No day from 1970 on has the number -1, so each office's first message carries its schedules.
  m_scheduleDay.assign(n, -1);
  // One walk for each link, neighbours first and then gateways; BuildMessage passes the same
  // numbering to AddQueue.
  m_queueWalk.resize(n);
  for (size_t i = 0; i < n; ++i)
    m_queueWalk[i].assign(m_network.offices[i].neighbours.size() +
                              m_network.offices[i].gateways.size(),
                          0);
}

Generator::~Generator() = default;

// Each call gives one office's message for the current minute; after the last office the time
// moves on. The end is exclusive: 24 hours at an interval of 60 minutes give 24 messages per
// office. The step is at least one minute, or an interval of 0 would never reach the end.
bool Generator::Next(StatMessage* message) {
  if (m_minute >= m_endMinute) return false;
  BuildMessage(m_office, message);
  if (++m_office == static_cast<int>(m_network.offices.size())) {
    m_office = 0;
    m_minute += std::max(1, m_options.intervalMinutes);
  }
  return true;
}

// The draws from m_rng come in a fixed order and each moves the stream on, so a draw added or
// moved here changes what follows for the same seed.
void Generator::BuildMessage(int office, StatMessage* message) {
  const PostOffice& po = m_network.offices[office];
  std::vector<Record> records;
  const std::string router = std::to_string(po.routerList) + "." + std::to_string(po.routerSubList);

  // Counted from the start, and tested only at the minutes that have messages: with messages every
  // 45 minutes and a setting of 60, the record comes at 0, 180 and 360.
  if ((m_minute - m_startMinute) % std::max(1, m_options.poEveryMinutes) == 0) {
    Record r;
    r.type = r.endType = 51;
    const int64_t stored = m_rng.Between(0, 4000);
    const int64_t msgFile = stored * m_rng.Between(2000, 9000) + m_rng.Between(200000, 900000);
    r.Add("list", router);
    r.Add("local", po.name);
    r.Add("opdate", StatDateText(m_minute, static_cast<int>(m_rng.Between(0, 29))));
    r.Add("adminname", po.adminName);
    r.Add("adminpo", m_network.offices[po.adminPO].name);
    r.Add("maxmsgno", m_rng.Between(stored, stored + 50000));
    r.Add("strdmsgs", Pair(stored, stored * m_rng.Between(1500, 6000)));
    r.Add("frspctbl", m_rng.Between(0, 2500));
    r.Add("dirents", m_rng.Between(50, 20000));
    r.Add("locmbused", m_rng.Between(5, 400));
    r.Add("locmbalwd", 500);
    r.Add("dirhsize", m_rng.Between(100000, 5000000));
    r.Add("msghsize", msgFile);
    r.Add("nftlogsize", m_rng.Between(0, 200000));
    r.Add("nftlogdate", StatDateText(m_minute - m_rng.Between(0, 600), 0));
    r.Add("unusedspc", m_rng.Between(1000000, 2000000000));
    r.Add("recldate", StatDateText(m_minute - m_rng.Between(60, 20000), 0));
    r.Add("prog", kProg);
    r.objects = {{po.name, "post office"}, {m_network.offices[po.adminPO].name, "post office"}};
    records.push_back(std::move(r));
  }

  for (size_t k = 0; k < po.neighbours.size(); ++k)
    AddQueue(office, k, m_network.offices[po.neighbours[k]].name, &records);
  // Gateways follow the neighbours in the link numbers: with three neighbours, the first gateway
  // is link 3.
  for (size_t k = 0; k < po.gateways.size(); ++k)
    AddQueue(office, po.neighbours.size() + k, m_network.gateways[po.gateways[k]].name, &records);

  for (int n : po.neighbours)
    if (m_rng.Chance(0.25)) AddConn(office, m_network.offices[n].name, "post office", 2, 1, &records);
  for (int g : po.gateways)
    if (m_rng.Chance(0.3))
      AddConn(office, m_network.gateways[g].name, "gateway", 2, m_network.gateways[g].protocol,
              &records);
  for (const std::string& mobile : po.mobiles)
    if (m_rng.Chance(0.08)) AddConn(office, mobile, "mobile user", 1, 1, &records);

  // Directory exchange: the destination's reports first (they were due), then new sends.
  auto& due = m_pending[office];
  for (auto it = due.begin(); it != due.end();) {
    if (it->dueMinute <= m_minute) {
      AddKyv(*it, 2, &records);
      it = due.erase(it);
    } else {
      ++it;
    }
  }
  if (m_rng.Chance(0.3) && (!po.neighbours.empty() || !po.mobiles.empty())) {
    KyvOp op;
    // The counter is shared by all offices, so Account can match the two reports of an update by
    // this number alone.
    op.msgid = m_nextMsgId++;
    op.type = m_rng.Pick(kKyvTypes);
    op.source = office;
    // Without neighbours the outer test guarantees a mobile user to pick; with both, about 15 in
    // 100 updates go to a mobile user.
    if (po.neighbours.empty() || (!po.mobiles.empty() && m_rng.Chance(0.15))) {
      op.mobile = m_rng.Pick(po.mobiles);
    } else {
      op.dest = m_rng.Pick(po.neighbours);
    }
    op.optype = m_rng.Chance(0.1) ? 8 : static_cast<uint32_t>(m_rng.Between(1, 4));
    op.objtype = m_rng.Chance(0.1) ? 40 : static_cast<uint32_t>(m_rng.Between(1, 39));
    op.objperm = static_cast<uint32_t>(m_rng.Below(0x10000));
    op.operror = m_rng.Chance(0.05) ? static_cast<uint32_t>(m_rng.Between(1, 8)) : 0;
    op.sentMinute = m_minute;
    op.added = m_rng.Between(0, 20);
    op.changed = m_rng.Between(0, 40);
    op.deleted = m_rng.Between(0, 5);
    op.unchanged = m_rng.Between(0, 500);
    op.disabled = m_rng.Between(0, 3);
    op.total = op.added + op.changed + op.deleted + op.unchanged + op.disabled;
    AddKyv(op, 1, &records);
    // Most updates are applied a few intervals later; some never are.
    if (op.dest >= 0 && m_rng.Chance(0.8)) {
      // A multiple of the interval, so the report falls due exactly at a message of the
      // destination: with an interval of 60 it is 60, 120 or 180 minutes later. Updates to mobile
      // users never get here and so stay without a second report.
      op.dueMinute = m_minute + m_rng.Between(1, 3) * std::max(1, m_options.intervalMinutes);
      m_pending[op.dest].push_back(op);
    }
  }

  // Call schedules in the office's first message of each day.
  const int64_t day = m_minute / 1440;
  if (m_scheduleDay[office] != day) {
    m_scheduleDay[office] = day;
    for (const CallSchedule& s : po.schedules) {
      Record r;
      r.type = r.endType = 53;
      r.Add("local", po.name);
      r.Add("opdate", StatDateText(m_minute, static_cast<int>(m_rng.Between(0, 59))));
      r.Add("time", s.time);
      r.Add("date", s.date);
      r.Add("days", s.days);
      r.Add("hours", s.hours);
      r.Add("weeks", s.weeks);
      r.Add("size", s.size);
      r.Add("pri", s.pri);
      r.Add("exch", s.exch);
      r.Add("con", s.con);
      r.Add("min", s.min);
      r.Add("lst", s.lst);
      r.Add("prog", kProg);
      r.objects = {{po.name, "post office"}};
      records.push_back(std::move(r));
    }
  }

  for (Record& r : records)
    if (m_options.faultRate > 0 && m_faultRng.Chance(m_options.faultRate)) InjectFault(&r);
  bool trailingBlank = false, lastLineCut = false;
  if (m_options.faultRate > 0) {
    if (m_faultRng.Chance(m_options.faultRate / 4)) {
      // This record is inserted after the loop above, so it cannot receive a second fault.
      Record unknown;
      unknown.type = unknown.endType = 41;
      unknown.fault = "unknown-type";
      unknown.Add("local", po.name);
      unknown.Add("opdate", StatDateText(m_minute, 0));
      unknown.Add("something", "unheard of");
      records.insert(records.begin() + m_faultRng.Below(static_cast<uint32_t>(records.size() + 1)),
                     std::move(unknown));
    }
    // At most one of the two changes to the end of the attachment is made. With a fault rate of
    // 0.2, the blank line comes in about 10 and the cut in about 9 of 100 messages.
    if (m_faultRng.Chance(m_options.faultRate / 2))
      trailingBlank = true;
    else if (m_faultRng.Chance(m_options.faultRate / 2))
      lastLineCut = true;
  }

  // Account must see the records after the faults are in, with the same two flags as Render, or
  // its prediction would not fit the text.
  Account(records, trailingBlank, lastLineCut);
  message->office = po.name;
  message->minute = m_minute;
  message->attachment = Render(records, trailingBlank, lastLineCut);
  ++m_summary.messages;
}

void Generator::AddQueue(int office, size_t link, const std::string& remote,
                         std::vector<Record>* out) {
  const PostOffice& po = m_network.offices[office];
  // A random walk with runs of empty queues, as a quiet link shows.
  // Capped so that even a year-long run keeps counts and bytes inside their table fields.
  int64_t& waiting = m_queueWalk[office][link];
  // An empty queue gets no step in 7 of 10 messages. Otherwise the length moves by up to 4 and is
  // held at 0 or above: 2 with a step of -4 gives 0.
  if (waiting != 0 || m_rng.Chance(0.3))
    waiting = std::clamp<int64_t>(waiting + m_rng.Between(-4, 4), 0, 5000);
  // Urgent and low together never exceed the queue: of 9 waiting, up to 3 are urgent, and with 3
  // urgent up to 3 more are low.
  const int64_t urgent = waiting ? m_rng.Between(0, waiting / 3) : 0;
  const int64_t low = waiting ? m_rng.Between(0, (waiting - urgent) / 2) : 0;
  Record r;
  r.type = r.endType = 52;
  r.Add("list", std::to_string(po.routerList) + "." + std::to_string(po.routerSubList));
  r.Add("local", po.name);
  r.Add("remote", remote);
  r.Add("opdate", StatDateText(m_minute, static_cast<int>(m_rng.Between(0, 59))));
  r.Add("quedate", waiting ? StatDateText(m_minute - m_rng.Between(0, 240), 0) : "000000000000");
  r.Add("lastconn", StatDateText(m_minute - m_rng.Between(0, 90), static_cast<int>(m_rng.Between(0, 59))));
  r.Add("quemsgs", Pair(waiting, waiting * m_rng.Between(800, 30000)));
  r.Add("queurgmsgs", Pair(urgent, urgent * m_rng.Between(800, 30000)));
  r.Add("quelowmsgs", Pair(low, low * m_rng.Between(800, 30000)));
  r.Add("prog", kProg);
  r.objects = {{po.name, "post office"},
               {remote, link < po.neighbours.size() ? "post office" : "gateway"}};
  r.local = po.name;
  r.remote = remote;
  r.link = true;
  r.queueCount = waiting;
  out->push_back(std::move(r));
}

void Generator::AddConn(int office, const std::string& remote, const std::string& kind,
                        int remstatus, int protocol, std::vector<Record>* out) {
  const PostOffice& po = m_network.offices[office];
  Record r;
  r.type = r.endType = 50;
  const int64_t snd = m_rng.Between(0, 40), rcv = m_rng.Between(0, 40);
  r.conn.records = 1;
  r.conn.sndmsgs = snd;
  r.conn.sndbytes = snd * m_rng.Between(500, 40000);
  r.conn.rcvmsgs = rcv;
  r.conn.rcvbytes = rcv * m_rng.Between(500, 40000);
  // Drawn once and used for usndmsgs, usnderror and connerror, so that the three agree.
  const bool failed = m_rng.Chance(0.04);
  r.Add("list", std::to_string(po.routerList) + "." + std::to_string(po.routerSubList));
  r.Add("local", po.name);
  r.Add("remote", remote);
  r.Add("remaddr", (kind == "mobile user" ? "DIALIN:" : "ROUTE:") + UpperAscii(remote));
  r.Add("remstatus", remstatus);
  r.Add("opdate", StatDateText(m_minute + m_rng.Between(0, 14), static_cast<int>(m_rng.Between(0, 59))));
  r.Add("opcomp", m_rng.Between(5, 900));
  r.Add("oporig", m_rng.Below(2));
  r.Add("conntype", m_rng.Below(3));
  r.Add("priority", m_rng.Below(3));
  // Written from the same counters that Account adds up, so the expected totals match the text.
  r.Add("sndmsgs", Pair(r.conn.sndmsgs, r.conn.sndbytes));
  r.Add("rcvmsgs", Pair(r.conn.rcvmsgs, r.conn.rcvbytes));
  const int64_t su = m_rng.Between(0, snd / 4), ru = m_rng.Between(0, rcv / 4);
  r.Add("sndurgmsgs", Pair(su, su * 2000));
  r.Add("rcvurgmsgs", Pair(ru, ru * 2000));
  r.Add("sndlowmsgs", Pair(0, 0));
  r.Add("rcvlowmsgs", Pair(0, 0));
  const int64_t kyv = m_rng.Between(0, 2);
  r.Add("sndkyvmsgs", Pair(kyv, kyv * 4096));
  r.Add("rcvkyvmsgs", Pair(0, 0));
  r.Add("sndbbmsgs", Pair(0, 0));
  r.Add("rcvbbmsgs", Pair(0, 0));
  r.Add("transport", m_rng.Between(0, 10));
  r.Add("protocol", protocol);
  r.Add("datarate", m_rng.Between(0, 9));
  r.Add("datatype", m_rng.Below(2));
  r.Add("pktsize", m_rng.Below(3));
  r.Add("naksent", m_rng.Between(0, 5));
  r.Add("nakrecv", m_rng.Between(0, 5));
  r.Add("pktretr", m_rng.Between(0, 20));
  const int64_t us = failed ? m_rng.Between(1, 3) : 0;
  r.Add("usndmsgs", Pair(us, us * 3000));
  // One bit out of twelve: a shift by 11 gives 2048, written as 800.
  r.Add("usnderror", Hex(failed ? 1u << m_rng.Below(12) : 0));
  r.Add("urcvmsgs", Pair(0, 0));
  r.Add("urcverror", "0");
  r.Add("sndalert", Hex(m_rng.Chance(0.03) ? 1 : 0));
  r.Add("rcvalert", "0");
  r.Add("connerror", failed ? m_rng.Between(2, 19) : 0);
  r.Add("prog", kProg);
  r.objects = {{po.name, "post office"}, {remote, kind}};
  r.local = po.name;
  r.remote = remote;
  r.link = true;
  out->push_back(std::move(r));
}

// Called twice for an update that its destination reports: with origin 1 at the sending, and with
// origin 2 when it falls due. The message number, date and counts come from op and are equal in
// both; the operation time is that of the reporting side, and an error appears only with origin 2.
void Generator::AddKyv(const KyvOp& op, int origin, std::vector<Record>* out) {
  const PostOffice& src = m_network.offices[op.source];
  const int64_t when = origin == 1 ? op.sentMinute : m_minute;
  Record r;
  r.type = r.endType = op.type;
  r.Add("list", "1.0");
  r.Add("srcpo", src.name);
  r.Add("srcname", "KYV_Updates");
  if (op.dest >= 0) {
    r.Add("destpo", m_network.offices[op.dest].name);
    r.Add("destname", "KYV_Updates");
  } else {
    r.Add("destname", op.mobile);  // no post office: the destination is the user itself
  }
  r.Add("msgid", Hex(op.msgid));
  r.Add("msgsubj", "Directory update " + std::to_string(op.msgid) + " from " + src.name);
  r.Add("msgdate", StatDateText(op.sentMinute, 0));
  r.Add("opdate", StatDateText(when, static_cast<int>(m_rng.Between(0, 59))));
  r.Add("origin", Hex(static_cast<uint32_t>(origin)));
  r.Add("optype", Hex(op.optype));
  r.Add("objtype", Hex(op.objtype));
  r.Add("objperm", Hex(op.objperm));
  r.Add("operror", Hex(origin == 2 ? op.operror : 0));
  r.Add("opalert", "0");
  r.Add("opcomp", m_rng.Between(1, 120));
  r.Add("optotal", op.total);
  r.Add("objadd", op.added);
  r.Add("objchg", op.changed);
  r.Add("objdel", op.deleted);
  r.Add("objunchg", op.unchanged);
  r.Add("objdis", op.disabled);
  r.Add("duplnames", 0);
  r.Add("attfile", "KYV" + std::to_string(op.msgid % 100000) + ".ATT");
  r.Add("prog", kProg);
  const std::string dest = op.dest >= 0 ? m_network.offices[op.dest].name : op.mobile;
  r.objects = {{src.name, "post office"}, {dest, op.dest >= 0 ? "post office" : "mobile user"}};
  r.local = src.name;
  r.remote = dest;
  r.link = true;
  r.msgid = op.msgid;
  // An update with object type 40 or operation bit 8 is complete with one record, so Account never
  // counts it as unpaired.
  r.needsPartner = op.objtype != 40 && (op.optype & 8) == 0;
  out->push_back(std::move(r));
}

// Changes only what gets written. The record keeps its counters for Account, which does no harm:
// the faults that spoil a count make the reader skip the record. Each kind is offered only for
// types that have the field it changes, because Set on a missing name would leave a fault counted
// but not present.
void Generator::InjectFault(Record* r) {
  std::vector<std::string> kinds = {"bad-date", "long-name", "mismatched-end", "long-line"};
  if (r->type == 50) kinds.insert(kinds.end(), {"small-too-big", "count-too-big", "bad-remstatus", "bad-pktsize"});
  if (r->type == 51 || r->type == 52) kinds.push_back("count-too-big");
  // Types below 50 are the directory exchange records, which carry msgid.
  if (r->type != 50 && r->type < 50) kinds.push_back("hex-too-big");
  const std::string kind = m_faultRng.Pick(kinds);
  r->fault = kind;
  if (kind == "bad-date") {
    r->Set("opdate", "991301000000");  // month 13
  } else if (kind == "small-too-big") {
    r->Set("connerror", "256");
  } else if (kind == "count-too-big") {
    const char* field = r->type == 50 ? "sndmsgs" : r->type == 51 ? "strdmsgs" : "quemsgs";
    r->Set(field, "10000000,1");
  } else if (kind == "hex-too-big") {
    r->Set("msgid", "1FFFFFFFF");
  } else if (kind == "long-name") {
    r->fields.insert(r->fields.begin() + 1, {kLongName, "1"});
  } else if (kind == "bad-remstatus") {
    r->Set("remstatus", "7");
  } else if (kind == "bad-pktsize") {
    r->Set("pktsize", "5");
  } else if (kind == "mismatched-end") {
    // Any other record type will do, and 51 is swapped for 52 so that the end never matches by
    // chance.
    r->endType = r->type == 51 ? 52 : 51;
  } else if (kind == "long-line") {
    r->Set("prog", std::string(3000, 'x'));
  }
}

// Walks through the records as the monitor would and notes in the summary the rows, links and log
// lines to expect. The order of the tests is the order in which faults show: reading a line,
// looking for the end, validating the stored record. The first two can take the record out before
// anything is counted for the tables.
void Generator::Account(const std::vector<Record>& records, bool trailingBlank, bool lastLineCut) {
  Summary& s = m_summary;
  auto log = [&](const FaultEffect* effect, FaultPhase phase) {
    if (effect && effect->phase == phase)
      for (const char* line : effect->lines) ++s.logLines[line];
  };
  bool lost = false;  // an earlier record ended the attachment
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    // Counts what was written, so it also includes records that are skipped or lie after the point
    // where reading stops.
    ++s.recordsByType[r.type];
    if (!r.fault.empty()) ++s.faults[r.fault];
    if (lost) continue;
    const FaultEffect* effect = r.fault.empty() ? nullptr : EffectOf(r.fault);
    log(effect, FaultPhase::kRead);
    // A long line stops the reading before the end line; a cut end line (without its line
    // feed) is never read, whatever type it names.
    if (r.fault == "long-line") {
      log(effect, FaultPhase::kEnd);
      lost = true;
      continue;
    }
    if (lastLineCut && i + 1 == records.size()) {
      ++s.logLines["Parser: Incomplete line while parsing"];
      ++s.logLines["Parser: Missing or mismatched record end field"];
      lost = true;
      continue;
    }
    if (effect && effect->phase == FaultPhase::kEnd) {
      log(effect, FaultPhase::kEnd);
      lost = true;
      continue;
    }
    // This also keeps the unknown type 41 out of the switch, whose default branch counts directory
    // rows.
    if (effect && effect->skipsRecord) continue;
    log(effect, FaultPhase::kValidate);

    for (const auto& [name, kind] : r.objects) s.objects.emplace(name, kind);
    // minmax orders the two names, so reports from either side count as one link; connTotals below
    // keeps the two directions apart.
    if (r.link) s.links.insert(std::minmax(r.local, r.remote));
    switch (r.type) {
      case 51:
        ++s.tableRows["PO"];
        break;
      case 52: {
        // A report of a queue that was empty and still is changes nothing and is dropped.
        int64_t& before = m_queueCount[{r.local, r.remote}];
        // Lengths 0, 3, 0, 0 give two rows. A skipped or lost report does not reach this point, so
        // the next one is compared with the last that was read.
        if (before != 0 || r.queueCount != 0) ++s.tableRows["QUEUE"];
        before = r.queueCount;
        break;
      }
      case 50: {
        ConnTotals& t = s.connTotals[{r.local, r.remote}];
        t.records += 1;
        t.sndmsgs += r.conn.sndmsgs;
        t.sndbytes += r.conn.sndbytes;
        t.rcvmsgs += r.conn.rcvmsgs;
        t.rcvbytes += r.conn.rcvbytes;
        ++s.connRecords;
        break;
      }
      case 53:
        break;  // never stored; it only moves the office's next call
      default:
        ++s.tableRows["KYV"];
        if (r.needsPartner) {
          // The second side of a pair marks both rows; the first waits unpaired.
          if (m_kyvStored.erase(r.msgid)) {
            --s.kyvUnpaired;
          } else {
            m_kyvStored.insert(r.msgid);
            ++s.kyvUnpaired;
          }
        }
        break;
    }
  }
  // After a lost record the reader no longer gets as far as the blank line, so it logs nothing for
  // it.
  if (trailingBlank && !lost) {
    ++s.logLines["Parser: Incorrect data type specification while parsing"];
    ++s.logLines["Parser: Missing record begin field -- message skipped"];
  }
  if (trailingBlank) ++s.faults["trailing-blank"];
  if (lastLineCut) ++s.faults["missing-final-lf"];
  // Assigned and not added, since both collections hold everything seen since the first message.
  s.tableRows["OBJECT"] = static_cast<int64_t>(s.objects.size());
  s.tableRows["OBJCONN"] = static_cast<int64_t>(s.links.size());
}

std::string Generator::Render(const std::vector<Record>& records, bool trailingBlank,
                              bool lastLineCut) {
  static const char* const kIndents[] = {" ", "  ", "\t", " \t", "    "};
  const char* eol = m_options.crlf ? "\r\n" : "\n";
  std::string text;
  text.reserve(records.size() * 400);
  auto line = [&](const std::string& name, const std::string& value, bool keepCase) {
    if (m_options.indent) text += kIndents[m_formatRng.Below(5)];
    text += "Stat: /";
    text += m_options.upperNames && !keepCase ? UpperAscii(name) : name;
    text += '=';
    text += value;
    text += eol;
  };
  for (const Record& r : records) {
    line("rcdbeg", std::to_string(r.type), false);
    // The over-long name keeps its case, so the name the monitor echoes is known exactly.
    for (const auto& [name, value] : r.fields) line(name, value, name == kLongName);
    line("rcdend", std::to_string(r.endType), false);
  }
  if (trailingBlank) text += eol;
  // Takes off the whole line end, two bytes with CRLF and one without, so the last rcdend line
  // stays but is not terminated.
  if (lastLineCut && !text.empty()) text.resize(text.size() - std::string(eol).size());
  return text;
}

}  // namespace statgen
