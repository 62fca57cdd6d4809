/*
 * Runs the preparation and validation of statistics records on items filled by hand, with no
 * database behind them. The validation tests are tables: each case takes a record that would pass,
 * spoils it through its set function, calls Validate and compares the answer, the complete list of
 * warnings and, where given, the fields afterwards. Two outcomes are kept apart: a record whose
 * ends are missing or equal is refused with FALSE, while a field out of range is put right in the
 * item and the record is kept with TRUE. The warnings are collected outside the item, so
 * CollectWarnings has to run before each Validate.
 */
#include <gtest/gtest.h>

#include <functional>

#include "stats/items/statitem.h"
#include "warnings.h"

namespace {

using Lines = std::vector<std::string>;

// The base class supplies neutral answers, so a derived item need override only the steps it cares
// about. The null arguments show that the base versions do not use them.
TEST(StatItemTest, BaseAcceptsEverythingAndFiresNothing) {
  CStatItem item;
  item.Prepare();
  EXPECT_TRUE(item.Validate());
  EXPECT_TRUE(item.ResolveObjects(nullptr, nullptr, nullptr));
  EXPECT_TRUE(item.ResolveConnection(nullptr, nullptr, nullptr));
  EXPECT_FALSE(item.EvaluateRules(nullptr));
}

TEST(StatItemTest, PrepareFilesUnderTheReportedPostOfficeAndNamesUnknownEnds) {
  // The remote name, when there is one, replaces the local one and is then cleared: HQ and BRANCH
  // become BRANCH and an empty name. Clearing it is what lets Prepare run again without changing
  // anything.
  CPOItem po;
  po.m_local = "HQ";
  po.m_remote = "BRANCH";
  po.Prepare();
  EXPECT_EQ(po.m_local, "BRANCH");
  EXPECT_TRUE(po.m_remote.IsEmpty());
  po.Prepare();  // nothing reported for another office: stays
  EXPECT_EQ(po.m_local, "BRANCH");

  // A connection keeps both its ends, so Prepare only fills in a missing remote name and leaves
  // one that is set, such as B, alone.
  CConnItem conn;
  conn.Prepare();
  EXPECT_EQ(conn.m_remote, "[Unknown]");
  conn.m_remote = "B";
  conn.Prepare();
  EXPECT_EQ(conn.m_remote, "B");
}

// A missing name or id and equal ids refuse the record, whereas a count that is too wide is cut to
// the largest seven-digit number: 10000000 becomes 9999999. The byte count beside it, 5, is
// untouched, and 9999999 itself passes without a warning.
TEST(StatItemTest, QueueValidation) {
  struct Case {
    const char* what;
    std::function<void(CQueueItem&)> set;
    BOOL result;
    Lines warnings;
    std::function<bool(const CQueueItem&)> check;
  };
  const std::string null = "!Warning: Source or Destination PO in Queue record is NULL -- record skipped";
  const Case cases[] = {
      {"valid", [](CQueueItem&) {}, TRUE, {}, nullptr},
      {"no local id", [](CQueueItem& q) { q.m_localId = 0; }, FALSE, {null}, nullptr},
      {"no remote", [](CQueueItem& q) { q.m_remote.Empty(); }, FALSE, {null}, nullptr},
      {"same ends", [](CQueueItem& q) { q.m_remoteId = q.m_localId; }, FALSE,
       {"!Warning: Local PO and Remote PO in Queue record are equal -- record skipped"}, nullptr},
      {"count too wide", [](CQueueItem& q) { q.m_queurgmsgs = {10000000, 5}; }, TRUE,
       {"!Warning: Invalid Queue::queurgmsgs value -- corrected"},
       [](const CQueueItem& q) { return q.m_queurgmsgs.msgs == 9999999 && q.m_queurgmsgs.bytes == 5; }},
      {"widest count", [](CQueueItem& q) { q.m_quemsgs.msgs = 9999999; }, TRUE, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollectWarnings();
    // A fresh item for each case, with a remote name and two different ids, passes as it stands;
    // whatever Validate objects to therefore comes from the case's set function.
    CQueueItem q;
    q.m_remote = "B";
    q.m_localId = 11;
    q.m_remoteId = 12;
    c.set(q);
    EXPECT_EQ(q.Validate(), c.result);
    // The lists are compared whole, so an additional warning fails the case just as a missing one
    // does.
    EXPECT_EQ(Warnings(), c.warnings);
    // Calling an empty std::function throws, so a case without a check has to be skipped here.
    if (c.check) {
      EXPECT_TRUE(c.check(q));
    }
  }
}

// Each case here is kept with TRUE, whatever its field held, and gives at most one warning. That
// is why the table has a single warning text and no expected result.
TEST(StatItemTest, ConnectionValidation) {
  struct Case {
    const char* what;
    std::function<void(CConnItem&)> set;
    std::function<bool(const CConnItem&)> check;
    std::string warning;  // empty: none
  };
  // The ending tells the two repairs apart: "using default" replaces a bad code with a fixed
  // value, "corrected" derives the new value from the bad one by dropping bits or limiting a
  // number.
  auto w = [](const char* field, const char* how) {
    return std::string("!Warning: Invalid Conn::") + field + " value -- " + how;
  };
  // Defaults are not always zero: remstatus 7 becomes 2, priority 3 and connerror 20 become 1.
  // Alerts keep their two low bits, so sndalert 6 (binary 110) becomes 2 and rcvalert 4 (binary
  // 100) becomes 0. The error masks keep their twelve low bits, so bit 13 goes and bit 0 stays.
  const Case cases[] = {
      {"highest valid codes",
       [](CConnItem& c) {
         // These values sit on the upper limits, and the cases below go past them: transport 10
         // passes and 11 does not, opcomp 999999 passes and 1000000 does not. A limit moved down
         // by one would show up here as a warning.
         c.m_remstatus = 2, c.m_oporig = 1, c.m_conntype = 2, c.m_priority = 2, c.m_transport = 10;
         c.m_protocol = 8, c.m_datarate = 9, c.m_datatype = 1, c.m_pktsize = 2, c.m_connerror = 19;
         c.m_usnderror = c.m_urcverror = 0x0FFF, c.m_sndalert = c.m_rcvalert = 3, c.m_opcomp = 999999;
       },
       [](const CConnItem& c) { return c.m_remstatus == 2 && c.m_connerror == 19 && c.m_usnderror == 0x0FFF; }, ""},
      {"remstatus", [](CConnItem& c) { c.m_remstatus = 7; }, [](const CConnItem& c) { return c.m_remstatus == 2; },
       w("remstatus", "using default")},
      {"oporig", [](CConnItem& c) { c.m_oporig = 2; }, [](const CConnItem& c) { return c.m_oporig == 0; },
       w("oporig", "using default")},
      {"conntype", [](CConnItem& c) { c.m_conntype = 3; }, [](const CConnItem& c) { return c.m_conntype == 0; },
       w("conntype", "using default")},
      {"priority", [](CConnItem& c) { c.m_priority = 3; }, [](const CConnItem& c) { return c.m_priority == 1; },
       w("priority", "using default")},
      {"transport", [](CConnItem& c) { c.m_transport = 11; }, [](const CConnItem& c) { return c.m_transport == 0; },
       w("transport", "using default")},
      {"protocol", [](CConnItem& c) { c.m_protocol = 9; }, [](const CConnItem& c) { return c.m_protocol == 0; },
       w("protocol", "using default")},
      {"datarate", [](CConnItem& c) { c.m_datarate = 10; }, [](const CConnItem& c) { return c.m_datarate == 0; },
       w("datarate", "using default")},
      {"datatype", [](CConnItem& c) { c.m_datatype = 2; }, [](const CConnItem& c) { return c.m_datatype == 0; },
       w("datatype", "using default")},
      {"pktsize", [](CConnItem& c) { c.m_pktsize = 5; }, [](const CConnItem& c) { return c.m_pktsize == 0; },
       w("pktsize", "using default")},
      {"usnderror bits 0 and 13", [](CConnItem& c) { c.m_usnderror = 1 | (1u << 13); },
       [](const CConnItem& c) { return c.m_usnderror == 1; }, w("usnderror", "corrected")},
      {"urcverror high bit", [](CConnItem& c) { c.m_urcverror = 0x80000001; },
       [](const CConnItem& c) { return c.m_urcverror == 1; }, w("urcverror", "corrected")},
      {"sndalert", [](CConnItem& c) { c.m_sndalert = 6; }, [](const CConnItem& c) { return c.m_sndalert == 2; },
       w("sndalert", "corrected")},
      {"rcvalert", [](CConnItem& c) { c.m_rcvalert = 4; }, [](const CConnItem& c) { return c.m_rcvalert == 0; },
       w("rcvalert", "corrected")},
      {"connerror", [](CConnItem& c) { c.m_connerror = 20; }, [](const CConnItem& c) { return c.m_connerror == 1; },
       w("connerror", "using default")},
      {"opcomp too wide", [](CConnItem& c) { c.m_opcomp = 1000000; },
       [](const CConnItem& c) { return c.m_opcomp == 999999; }, w("opcomp", "corrected")},
      {"count too wide", [](CConnItem& c) { c.m_urcvmsgs = {4000000000u, 7}; },
       [](const CConnItem& c) { return c.m_urcvmsgs.msgs == 9999999 && c.m_urcvmsgs.bytes == 7; },
       w("urcvmsgs", "corrected")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollectWarnings();
    CConnItem conn;
    // Only the ids are set. Unlike a queue record, a connection is accepted without a remote name
    // being given.
    conn.m_localId = 11;
    conn.m_remoteId = 12;
    c.set(conn);
    EXPECT_TRUE(conn.Validate());
    // An empty text in the table has to become an empty list; a list holding one empty text would
    // never match.
    EXPECT_EQ(Warnings(), c.warning.empty() ? Lines{} : Lines{c.warning});
    EXPECT_TRUE(c.check(conn));
  }
}

TEST(StatItemTest, ConnectionWithTheSameEndsIsSkippedBeforeAnyCorrection) {
  CollectWarnings();
  CConnItem conn;
  // The record has two faults at once, equal ids and a bad remstatus, to show which is looked at
  // first. Only the equal ends are reported and remstatus is still 7, so a refused record is left
  // as it came.
  conn.m_localId = conn.m_remoteId = 11;
  conn.m_remstatus = 7;
  EXPECT_FALSE(conn.Validate());
  EXPECT_EQ(Warnings(), Lines{"!Warning: Local PO and RemotePO in Connection record are equal -- record skipped"});
  EXPECT_EQ(conn.m_remstatus, 7);
}

TEST(StatItemTest, KYVValidation) {
  struct Case {
    const char* what;
    std::function<void(CKYVItem&)> set;
    BOOL result;
    Lines warnings;
    std::function<bool(const CKYVItem&)> check;
  };
  // The four cases with a missing end share this text: the warning does not say whether the source
  // or the destination was at fault, or whether its name or its id was missing.
  const std::string null = "!Warning: Source or Destination PO in KYV record is NULL -- record skipped";
  auto w = [](const char* field) { return std::string("!Warning: Invalid KYV::") + field + " value -- corrected"; };
  // Most repairs keep the low bits: objtype 0x41 becomes 1, objperm 0x1FFFF becomes 0xFFFF,
  // operror 0x13 becomes 3 and opalert 0x20 becomes 0. Only optype does so without a warning, 0x25
  // becoming 5. The numbers are limited instead: duplnames 200 becomes 9 and opcomp 5000000
  // becomes 999999.
  const Case cases[] = {
      {"valid", [](CKYVItem&) {}, TRUE, {}, nullptr},
      {"no destination id", [](CKYVItem& k) { k.m_destId = 0; }, FALSE, {null}, nullptr},
      {"no destpo", [](CKYVItem& k) { k.m_destpo.Empty(); }, FALSE, {null}, nullptr},
      {"no source id", [](CKYVItem& k) { k.m_srcpoId = 0; }, FALSE, {null}, nullptr},
      {"no srcpo", [](CKYVItem& k) { k.m_srcpo.Empty(); }, FALSE, {null}, nullptr},
      {"same post office", [](CKYVItem& k) { k.m_destId = k.m_srcpoId; }, FALSE,
       {"!Warning: Source PO and Destination PO in KYV record are equal -- record skipped"}, nullptr},
      {"origin", [](CKYVItem& k) { k.m_origin = 5; }, TRUE, {w("origin")},
       [](const CKYVItem& k) { return k.m_origin == 1; }},
      {"optype is masked silently", [](CKYVItem& k) { k.m_optype = 0x25; }, TRUE, {},
       [](const CKYVItem& k) { return k.m_optype == 5; }},
      {"objtype", [](CKYVItem& k) { k.m_objtype = 0x41; }, TRUE, {w("objtype")},
       [](const CKYVItem& k) { return k.m_objtype == 1; }},
      {"objperm", [](CKYVItem& k) { k.m_objperm = 0x1FFFF; }, TRUE, {w("objperm")},
       [](const CKYVItem& k) { return k.m_objperm == 0xFFFF; }},
      {"operror", [](CKYVItem& k) { k.m_operror = 0x13; }, TRUE, {w("operror")},
       [](const CKYVItem& k) { return k.m_operror == 3; }},
      {"opalert", [](CKYVItem& k) { k.m_opalert = 0x20; }, TRUE, {w("opalert")},
       [](const CKYVItem& k) { return k.m_opalert == 0; }},
      {"duplnames too wide", [](CKYVItem& k) { k.m_duplnames = 200; }, TRUE, {w("duplnames")},
       [](const CKYVItem& k) { return k.m_duplnames == 9; }},
      {"opcomp too wide", [](CKYVItem& k) { k.m_opcomp = 5000000; }, TRUE, {w("opcomp")},
       [](const CKYVItem& k) { return k.m_opcomp == 999999; }},
      {"two fields in order", [](CKYVItem& k) { k.m_origin = 4, k.m_opalert = 0x40; }, TRUE,
       {w("origin"), w("opalert")}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollectWarnings();
    // Validate wants both names and both ids, so all four are filled in before the case takes one
    // away.
    CKYVItem k;
    k.m_srcpo = "A";
    k.m_destpo = "B";
    k.m_srcpoId = 11;
    k.m_destId = 12;
    c.set(k);
    EXPECT_EQ(k.Validate(), c.result);
    // The order counts as well: with both origin and opalert bad, the origin warning must come
    // first.
    EXPECT_EQ(Warnings(), c.warnings);
    if (c.check) {
      EXPECT_TRUE(c.check(k));
    }
  }
}

}  // namespace
