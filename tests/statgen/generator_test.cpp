/*
 * Runs the statistics generator in memory with fixed seeds and checks its messages and its summary
 * against each other. Each test fills an Options, collects the run with Generate and splits the
 * attachments with SplitLines and SplitRecords. Counts, object names and log lines are then worked
 * out from the text alone and compared with what the summary claims. The tests share no state, so
 * they can run in any order, and a fixed seed lets a failure be repeated.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>

#include "generator.h"
#include "statgen_text.h"

namespace {

using statgen::Options;
using statgen::Summary;
using statgen_test::Generate;
using statgen_test::SplitLines;
using statgen_test::SplitRecords;
using statgen_test::TextRecord;

// KYV rows are counted by this list. Types 50 to 53 are tallied by rules of their own, and 41
// stays out because the fault test treats it as an unknown type.
bool IsKyvType(int type) {
  return type == 10 || type == 20 || type == 21 || type == 30 || type == 31 || type == 40;
}

// Fields not set here keep the defaults of Options, so a test that depends on faults or layout
// sets those after the call.
Options Small(uint64_t seed, int offices = 6, int hours = 6) {
  Options o;
  o.seed = seed;
  o.offices = offices;
  o.hours = hours;
  return o;
}

TEST(StatgenGenerator, SameSeedGivesTheSameMailAndSummary) {
  Options o = Small(42);
  // With faults and indentation on, the comparison also covers the choices made for them, not just
  // plain output.
  o.faultRate = 0.05;
  o.indent = true;
  Summary a, b, c;
  const auto first = Generate(o, &a);
  const auto second = Generate(o, &b);
  // The loop indexes both runs by the size of the first, so unequal sizes must end the test here.
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].office, second[i].office);
    EXPECT_EQ(first[i].minute, second[i].minute);
    ASSERT_EQ(first[i].attachment, second[i].attachment) << "message " << i;
  }
  EXPECT_EQ(statgen::SummaryJson(a, o), statgen::SummaryJson(b, o));

  o.seed = 43;
  const auto other = Generate(o, &c);
  // Both summaries are rendered with the changed options, so a seed echoed in the JSON could not
  // make them differ; the difference has to come from the summaries themselves.
  EXPECT_NE(statgen::SummaryJson(a, o), statgen::SummaryJson(c, o));
  EXPECT_NE(first.front().attachment, other.front().attachment);
}

TEST(StatgenGenerator, EveryRecordTypeAndKindOfObjectAppears) {
  Summary s;
  const auto mail = Generate(Small(5, 20, 6), &s);
  std::set<int> types;
  // sentOnly first holds every id sent with origin 1; the ids that were also applied are taken out
  // after the scan.
  std::set<std::string> sentOnly, applied, times;
  bool toMobile = false, objtype40 = false;
  for (const auto& m : mail)
    for (const TextRecord& r : SplitRecords(m.attachment)) {
      types.insert(r.type);
      if (IsKyvType(r.type)) {
        (r.Value("origin") == "1" ? sentOnly : applied).insert(r.Value("msgid"));
        // Value returns an empty string for a missing field as well as an empty one, so either
        // form counts as a destination without a post office.
        toMobile |= r.Value("destpo").empty();
        objtype40 |= r.Value("objtype") == "28";
      }
      if (r.type == 53) times.insert(r.Value("time"));
    }
  EXPECT_EQ(types, (std::set<int>{10, 20, 21, 30, 31, 40, 50, 51, 52, 53}));
  EXPECT_TRUE(toMobile);
  EXPECT_TRUE(objtype40);
  size_t pairs = 0;
  // erase returns 1 for an id in the set and 0 otherwise. With A and B sent and B and C applied,
  // pairs becomes 1 and sentOnly keeps A, the update that was never applied.
  for (const auto& id : applied) pairs += sentOnly.erase(id);
  EXPECT_GT(pairs, 0u) << "KYV pairs";
  EXPECT_GT(sentOnly.size(), 0u) << "updates never applied";
  EXPECT_GT(times.size(), 3u) << "router schedules";

  std::set<std::string> markers;
  bool mobile = false;
  for (const auto& [name, kind] : s.objects) {
    mobile |= kind == "mobile user";
    // A marker may stand anywhere in a gateway's name. The set holds each marker once, so a size
    // of 4 means that all four occurred, however many gateways there are.
    if (kind == "gateway")
      for (const char* m : {"X400", "SMTP", "UUCP", "~DYRNAGT"})
        if (name.find(m) != std::string::npos) markers.insert(m);
  }
  EXPECT_TRUE(mobile);
  EXPECT_EQ(markers.size(), 4u);
}

// What the texts say, read without the generator: records per type, rows of the tables
// that keep every record, CONN sums per direction and the names of objects.
struct TextCounts {
  std::map<int, int64_t> records;
  int64_t po = 0, kyv = 0, conn = 0;
  // Keyed by local and remote as the record gives them, so the two directions of a connection stay
  // apart. The array holds sent messages, sent bytes, received messages and received bytes, in
  // that order.
  std::map<std::pair<std::string, std::string>, std::array<int64_t, 4>> connTotals;
  std::set<std::string> objects;
};

// Reads "3,1500" as 3 and 1500. The text must hold a comma: without one, npos + 1 wraps to 0 and
// both halves read the whole text.
std::pair<int64_t, int64_t> CountPair(const std::string& v) {
  const size_t comma = v.find(',');
  return {std::stoll(v.substr(0, comma)), std::stoll(v.substr(comma + 1))};
}

TextCounts CountTexts(const std::vector<statgen::StatMessage>& mail) {
  TextCounts t;
  for (const auto& m : mail)
    for (const TextRecord& r : SplitRecords(m.attachment)) {
      ++t.records[r.type];
      // The set merges repeated names but keeps names that differ in case apart.
      for (const char* field : {"local", "remote", "adminpo", "srcpo", "destpo"})
        if (!r.Value(field).empty()) t.objects.insert(r.Value(field));
      if (r.type == 51) ++t.po;
      if (IsKyvType(r.type)) {
        ++t.kyv;
        // With no destination post office, the object is the one named in destname, so that name
        // is counted in its place.
        if (r.Value("destpo").empty()) t.objects.insert(r.Value("destname"));
      }
      if (r.type == 50) {
        ++t.conn;
        // The first use of a pair creates four zeros, so the sums need no separate setup.
        auto& sums = t.connTotals[{r.Value("local"), r.Value("remote")}];
        const auto snd = CountPair(r.Value("sndmsgs")), rcv = CountPair(r.Value("rcvmsgs"));
        sums[0] += snd.first;
        sums[1] += snd.second;
        sums[2] += rcv.first;
        sums[3] += rcv.second;
      }
    }
  return t;
}

TEST(StatgenGenerator, SummaryAgreesWithTheTextsUnderEveryLayout) {
  struct Layout {
    bool crlf, indent, upper, oem;
  };
  // Everything off and everything on: each switch is tested in both states with two runs.
  const Layout layouts[] = {{false, false, false, false}, {true, true, true, true}};
  for (const Layout& layout : layouts) {
    Options o = Small(11, 8, 12);
    o.crlf = layout.crlf;
    o.indent = layout.indent;
    o.upperNames = layout.upper;
    o.oemNames = layout.oem;
    SCOPED_TRACE(layout.crlf ? "crlf, indent, upper-case names, OEM names" : "plain");
    Summary s;
    const auto mail = Generate(o, &s);
    ASSERT_FALSE(mail.empty());
    EXPECT_EQ(s.messages, static_cast<int64_t>(mail.size()));

    for (const auto& m : mail) {
      // With a line feed at the very end no line is cut, so the check of eol below needs to know
      // just two forms.
      ASSERT_EQ(m.attachment.back(), '\n');
      for (const auto& line : SplitLines(m.attachment)) {
        // SplitLines gives a line outside the grammar an empty name and its whole text as value,
        // which is what the failure then prints.
        ASSERT_FALSE(line.name.empty()) << line.value;
        EXPECT_EQ(line.eol, layout.crlf ? "\r\n" : "\n");
        EXPECT_EQ(line.indent.empty(), !layout.indent);
        // Lower leaves a name without capitals unchanged, so the two sides are equal exactly when
        // the name has no capital letter.
        EXPECT_EQ(line.name == statgen_test::Lower(line.name), !layout.upper) << line.name;
      }
      // endType starts at -1, so a record without an end line fails here as well as one with the
      // wrong type.
      for (const TextRecord& r : SplitRecords(m.attachment)) EXPECT_EQ(r.endType, r.type);
    }

    const TextCounts t = CountTexts(mail);
    EXPECT_EQ(t.records, s.recordsByType);
    EXPECT_EQ(t.po, s.tableRows.at("PO"));
    EXPECT_EQ(t.kyv, s.tableRows.at("KYV"));
    EXPECT_EQ(t.conn, s.connRecords);
    // QUEUE need not keep a row for each type 52 record, so the record count is only an upper
    // bound.
    EXPECT_LE(s.tableRows.at("QUEUE"), t.records.at(52));
    EXPECT_GT(s.tableRows.at("QUEUE"), 0);
    // Equal sizes, together with the lookup of each pair by at, prove that both maps hold the same
    // pairs.
    ASSERT_EQ(t.connTotals.size(), s.connTotals.size());
    for (const auto& [pair, sums] : t.connTotals) {
      const statgen::ConnTotals& c = s.connTotals.at(pair);
      EXPECT_EQ(sums, (std::array<int64_t, 4>{c.sndmsgs, c.sndbytes, c.rcvmsgs, c.rcvbytes}));
    }
    std::set<std::string> names;
    for (const auto& [name, kind] : s.objects) names.insert(name);
    EXPECT_EQ(t.objects, names);
    EXPECT_EQ(s.tableRows.at("OBJECT"), static_cast<int64_t>(names.size()));
  }
}

TEST(StatgenGenerator, LayoutOptionsLeaveTheContentsAlone) {
  Options plain = Small(3, 5, 4), dressed = plain;
  dressed.crlf = dressed.indent = dressed.upperNames = true;
  Summary a, b;
  const auto x = Generate(plain, &a), y = Generate(dressed, &b);
  ASSERT_EQ(x.size(), y.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const auto rx = SplitRecords(x[i].attachment), ry = SplitRecords(y[i].attachment);
    ASSERT_EQ(rx.size(), ry.size());
    for (size_t k = 0; k < rx.size(); ++k)
      for (size_t l = 0; l < rx[k].lines.size(); ++l) {
        // SplitRecords has already lower-cased the names, and indentation and line ends are kept
        // in fields of their own, so just the contents are compared.
        EXPECT_EQ(rx[k].lines[l].name, ry[k].lines[l].name);
        EXPECT_EQ(rx[k].lines[l].value, ry[k].lines[l].value);
      }
  }
  EXPECT_EQ(statgen::SummaryJson(a, plain), statgen::SummaryJson(b, plain));
}

// Looks at the lines between begin and end, so a test never sees rcdbeg or rcdend. A record
// without lines gives false.
bool AnyLine(const TextRecord& r, const std::function<bool(const statgen_test::Line&)>& test) {
  for (const auto& l : r.lines)
    if (test(l)) return true;
  return false;
}

TEST(StatgenGenerator, InjectedFaultsAreInTheTextsAndInTheSummary) {
  Options o = Small(9, 20, 6);
  o.faultRate = 0.05;
  Summary s;
  const auto mail = Generate(o, &s);

  using Test = std::function<bool(const TextRecord&)>;
  const std::vector<std::pair<std::string, Test>> kinds = {
      {"bad-date", [](const TextRecord& r) { return r.Value("opdate") == "991301000000"; }},
      {"small-too-big", [](const TextRecord& r) { return r.Value("connerror") == "256"; }},
      {"count-too-big",
       [](const TextRecord& r) {
         // rfind from position 0 can match only at the start, so this finds any field whose first
         // count is 10000000.
         return AnyLine(r, [](const auto& l) { return l.value.rfind("10000000,", 0) == 0; });
       }},
      {"hex-too-big", [](const TextRecord& r) { return r.Value("msgid") == "1FFFFFFFF"; }},
      {"long-name",
       [](const TextRecord& r) {
         // The name has 25 characters; the log line expected below shows its first 20,
         // statisticsfieldnamel.
         return AnyLine(r, [](const auto& l) { return l.name == "statisticsfieldnamelonger"; });
       }},
      {"bad-remstatus", [](const TextRecord& r) { return r.Value("remstatus") == "7"; }},
      {"bad-pktsize", [](const TextRecord& r) { return r.Value("pktsize") == "5"; }},
      {"mismatched-end", [](const TextRecord& r) { return r.endType != r.type; }},
      {"long-line",
       [](const TextRecord& r) { return AnyLine(r, [](const auto& l) { return l.length > 2048; }); }},
      {"unknown-type", [](const TextRecord& r) { return r.type == 41; }},
  };
  // What a reader of the texts in order logs, by the line reader's rules: errors in a
  // record's lines, then how the record ends, then validation of a stored record.
  const std::map<std::string, std::vector<std::string>> readLines = {
      {"bad-date", {"Parser: Invalid date value while parsing -- record skipped"}},
      {"small-too-big", {"Parser: Small number too big -- record skipped"}},
      {"count-too-big", {"Parser: Invalid count/size value -- record skipped"}},
      {"hex-too-big", {"Parser: hex number too big -- record skipped"}},
      {"unknown-type", {"Unknown record type while parsing -- record skipped"}},
      {"long-name",
       {"Parser: Field name length was too long",
        "Parser: Unrecognized field name: statisticsfieldnamel"}},
  };
  // These faults do not cost the record: the reader warns, takes the default and still stores the
  // row.
  const std::map<std::string, std::string> warnings = {
      {"bad-remstatus", "Warning: Invalid Conn::remstatus value -- using default"},
      {"bad-pktsize", "Warning: Invalid Conn::pktsize value -- using default"},
  };
  const char* const kIncomplete = "Parser: Incomplete line while parsing";
  const char* const kNoEnd = "Parser: Missing or mismatched record end field";

  // seen counts the faults present in the texts, even where a reader has already given up; logged
  // counts only the lines written up to that point.
  std::map<std::string, int64_t> seen, logged;
  int64_t poRows = 0;  // PO records that a reader in order should store
  for (const auto& m : mail) {
    const std::string& a = m.attachment;
    const bool blank = a.size() >= 2 && a.compare(a.size() - 2, 2, "\n\n") == 0;
    const bool cut = a.back() != '\n';
    // Adding a bool creates the entry even when it is false, so both kinds take part in the final
    // comparison with the summary.
    seen["trailing-blank"] += blank;
    seen["missing-final-lf"] += cut;
    const auto records = SplitRecords(a);
    // Set once the reader has lost its place in the message. Later records still count in seen,
    // but they are neither logged nor stored.
    bool lost = false;
    for (size_t i = 0; i < records.size(); ++i) {
      const TextRecord& r = records[i];
      std::string fault;
      for (const auto& [kind, test] : kinds)
        if (test(r)) {
          EXPECT_TRUE(fault.empty()) << "two faults in one record: " << fault << ", " << kind;
          fault = kind;
          ++seen[kind];
        }
      if (lost) continue;
      // Errors in the lines come before the end of the record. A bad-date record that is also last
      // in a cut message logs its date error and then the two lines below.
      if (readLines.count(fault))
        for (const auto& line : readLines.at(fault)) ++logged[line];
      if (fault == "long-line" || (cut && i + 1 == records.size())) {
        ++logged[kIncomplete];
        ++logged[kNoEnd];
        lost = true;
      } else if (fault == "mismatched-end") {
        ++logged[kNoEnd];
        lost = true;
      } else if (!readLines.count(fault) || fault == "long-name") {
        // Stored records end up here: those without a fault, those with a long field name and
        // those with a warning. A bad date or an unknown type skips the record, so it adds no row.
        if (warnings.count(fault)) ++logged[warnings.at(fault)];
        poRows += r.type == 51;
      }
    }
    // The reader takes the blank line for the start of another record and logs two lines. It never
    // gets that far if it lost its place earlier.
    if (blank && !lost) {
      ++logged["Parser: Incorrect data type specification while parsing"];
      ++logged["Parser: Missing record begin field -- message skipped"];
    }
  }
  // Comparing whole maps also catches a log line that the summary has and this reading does not.
  EXPECT_EQ(logged, s.logLines);
  for (const auto& [kind, count] : s.faults) EXPECT_EQ(seen[kind], count) << kind;
  for (const auto& [kind, test] : kinds) EXPECT_GT(seen[kind], 0) << kind << " never injected";
  for (const char* kind : {"trailing-blank", "missing-final-lf"})
    EXPECT_GT(seen[kind], 0) << kind << " never injected";
  // The reverse of the check above: a fault found in the texts but absent from the summary reads
  // as 0 there and fails.
  for (const auto& [kind, count] : seen) EXPECT_EQ(s.faults[kind], count) << kind;
  EXPECT_EQ(poRows, s.tableRows.at("PO"));

  // Faults only ever take rows away.
  o.faultRate = 0;
  Summary clean;
  Generate(o, &clean);
  for (const char* table : {"PO", "KYV"})
    EXPECT_LT(s.tableRows.at(table), clean.tableRows.at(table)) << table;
  // Less or equal, not less: an object named in a lost record may also be named in one that was
  // kept.
  for (const char* table : {"QUEUE", "OBJECT", "OBJCONN"})
    EXPECT_LE(s.tableRows.at(table), clean.tableRows.at(table)) << table;
  EXPECT_LT(s.connRecords, clean.connRecords);
}

}  // namespace
