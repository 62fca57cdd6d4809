/*
 * Checks the figures, text ids and decisions worked out from post office, connection and KYV
 * items. Most tests run a table of cases: each case fills the fields of a new item, calls one
 * function and compares its result, with values on both sides of a limit or large enough to wrap
 * 32 bits. Merging is covered in two steps, first whether a connection record must start a new
 * line, then how it is added to the running one. The cases share no state except the clock, which
 * the reclaim test sets and puts back.
 */
#include <gtest/gtest.h>

#include "stats/items/itemfigures.h"
#include "win/clock.h"

namespace {

TEST(ItemFiguresTest, DiskUsageNeverDividesByZero) {
  // The percentage is the used part of used and unused space, where used is directories, messages
  // and 10,000 for each mailbox. The case with one mailbox has 20,000 + 30,000 + 10,000 = 60,000
  // used and 40,000 unused, which gives 60. In the last case the two sizes alone make
  // 8,000,000,000, more than 32 bits hold.
  struct Case {
    DWORD dirh, msgh, mailboxes, unused, percent;
  } cases[] = {
      {0, 0, 0, 0, 0},                            // nothing at all
      {0, 0, 0, 999, 0},                          // free space under a thousand bytes
      {20000, 30000, 0, 0, 100},                  // under 100 thousand in all: once a division by zero
      {20000, 30000, 1, 40000, 60},               // a mailbox counts as ten thousand
      {500000, 500000, 0, 1000000, 50},           //
      {4000000000u, 4000000000u, 4000000, 0, 100},  // large sums do not wrap
  };
  for (const auto& c : cases) {
    CPOItem po;
    po.m_dirhsize = c.dirh;
    po.m_msghsize = c.msgh;
    po.m_locmbused = c.mailboxes;
    po.m_unusedspc = c.unused;
    EXPECT_EQ(poDiskUsagePercent(po), c.percent) << c.dirh << " " << c.msgh << " " << c.unused;
  }
}

TEST(ItemFiguresTest, ReclaimIsDueForALargeFragmentedOrLongUnreclaimedFile) {
  // The age of the last reclaim is measured against the current time, so the clock is fixed at the
  // value of now before any case runs.
  WinClockUseVirtual(1800000000);
  const DWORD now = 1800000000;
  // The limits are tested from both sides. Of 600,000 bytes with 500,000 stored, 100,000 are
  // unused, exactly a sixth, which is enough; one stored byte more is not. Seven days to the
  // second are not yet more than a week. A long table makes the file due even if it was reclaimed
  // just now, but not at a size of 100,000.
  struct Case {
    DWORD msgh, table, stored, reclaimedAgo;
    BOOL due;
  } cases[] = {
      {100000, 5000, 0, 30 * 86400, FALSE},  // small files never
      {100001, 2000, 100001, 0, TRUE},       // a long free-space table
      {600000, 0, 500000, 8 * 86400, TRUE},  // a sixth unused, a week on
      {600000, 0, 500001, 8 * 86400, FALSE}, // less than a sixth unused
      {600000, 0, 100, 7 * 86400, FALSE},    // not more than a week
  };
  for (const auto& c : cases) {
    CPOItem po;
    po.m_msghsize = c.msgh;
    po.m_frspctbl = c.table;
    po.m_strdmsgs.bytes = c.stored;
    po.m_recldate = now - c.reclaimedAgo;
    EXPECT_EQ(PONeedsReclaim(po), c.due) << c.msgh << " " << c.stored << " " << c.reclaimedAgo;
  }
  // The later tests need the real clock again. The loop uses EXPECT and not ASSERT, so a failed
  // case still gets here.
  WinClockUseReal();
}

TEST(ItemFiguresTest, RemoteEndClassification) {
  // A remstatus of 1 or 0 settles the type without a name. With 2 the protocol comes first: 0 and
  // 4 decide alone, even against a remote name of SMTP. For the others the address and then the
  // remote name are searched for a known word, and a router queue is what remains when neither has
  // one.
  struct Case {
    BYTE remstatus, protocol;
    const char* remaddr;
    const char* remote;
    DWORD type;
  } cases[] = {
      {1, 5, "", "", kObjMobileUser},
      {0, 5, "", "", kObjExternalQueue},
      {2, 0, "", "SMTP", kObjExternalQueue},
      {2, 4, "", "SMTP", 4},
      {2, 1, "", "mail-smtp-out", kObjSMTPGateway},  // case does not matter
      {2, 1, "x400/~dyrnagt", "", kObjSchedulingAgent},  // the agent wins over X400
      {2, 1, "", "X400GW", kObjX400Gateway},
      {2, 9, "nothing", "uucp-link", kObjUUCPGateway},  // the name when the address tells nothing
      {2, 1, "SMTP", "UUCP", kObjSMTPGateway},          // the address first
      {2, 1, "", "brisle-gw", kObjOwnGateway},
      {2, 1, "HQ", "BRANCH", kObjRouterQueue},
  };
  for (const auto& c : cases) {
    CConnItem conn;
    conn.m_remstatus = c.remstatus;
    conn.m_protocol = c.protocol;
    conn.m_remaddr = c.remaddr;
    conn.m_remote = c.remote;
    EXPECT_EQ(nodeTypeOf(conn), c.type) << c.remaddr << "|" << c.remote;
  }
}

TEST(ItemFiguresTest, LabelsAndTextIds) {
  // Object types with the string ids of their labels. Up to 8 the ids listed are 528 plus the
  // type, but 20 takes 537 and 33 jumps to 545, so they are spelled out. The types 9 and 35 have
  // no label of their own and share 160.
  const std::pair<DWORD, UINT> labels[] = {{0, 528}, {1, 529}, {2, 530}, {8, 536}, {9, 160}, {20, 537},
                                           {30, 538}, {31, 539}, {32, 540}, {33, 545}, {34, 546}, {35, 160}};
  for (const auto& l : labels) EXPECT_EQ(ObjectTypeLabelId(l.first), l.second) << l.first;
  CConnItem conn;
  conn.m_connerror = 19;
  EXPECT_EQ(ConnErrorTextId(conn), 82u);
  EXPECT_EQ(KYVErrorTextId(3), 263u);
  EXPECT_EQ(KYVWarningTextId(4), 268u);
  EXPECT_TRUE(LoadStatusName(3).IsEmpty());
}

TEST(ItemFiguresTest, ConnectionPercentages) {
  // The percentage is refusals over packets, resent packets and refusals together. With a pktsize
  // of 1, 2,560 bytes make 20 packets, so 10 refusals give 10 of 30, or 33. Without packets or
  // resends the result is 0, not 100. In the fifth case the refusals add up to 4,294,967,296,
  // which would be 0 in 32 bits.
  struct Case {
    BYTE pktsize;
    DWORD sndBytes, rcvBytes, naksent, nakrecv, pktretr, percent;
  } cases[] = {
      {0, 0, 0, 5, 5, 0, 0},                  // no traffic
      {1, 1280, 1280, 0, 0, 0, 0},            // no refusals
      {1, 1280, 1280, 5, 5, 0, 33},           // 10 of 20 + 10
      {2, 0, 0, 7, 0, 0, 0},                  // refusals without packets
      {1, 0, 0, 0xFFFFFFFFu, 1, 1, 99},       // the refusal sum does not wrap
      {1, 0, 0, 1, 0, 0xFFFFFFFFu, 0},        // nor the divisor (it would be 0)
  };
  for (const auto& c : cases) {
    CConnItem conn;
    conn.m_pktsize = c.pktsize;
    conn.m_sndmsgs.bytes = c.sndBytes;
    conn.m_rcvmsgs.bytes = c.rcvBytes;
    conn.m_naksent = c.naksent;
    conn.m_nakrecv = c.nakrecv;
    conn.m_pktretr = c.pktretr;
    EXPECT_EQ(ConnErrorPercent(conn), c.percent) << c.naksent << " " << c.pktretr;
  }
  CConnItem conn;
  conn.m_sndmsgs.bytes = 300;
  conn.m_rcvmsgs.bytes = 200;
  // With m_pktsize left as it starts, the packet size is the whole traffic, 300 + 200 bytes.
  EXPECT_EQ(connPacketSize(conn), 500u);
  EXPECT_EQ(ConnFailurePercent(conn), 0u);
  conn.m_sndmsgs.msgs = 6;
  conn.m_usndmsgs.msgs = 2;
  conn.m_urcvmsgs.msgs = 2;
  // The two unsent and two unreceived messages are 4 of 10 in all.
  EXPECT_EQ(ConnFailurePercent(conn), 40u);
  conn.m_sndmsgs.msgs = 0xFFFFFFFFu;  // the total does not wrap
  conn.m_rcvmsgs.msgs = 0xFFFFFFFFu;
  // The total is 8,589,934,594. In 32 bits it would wrap to 2, and the 4 failures would come out
  // as 200 percent.
  EXPECT_EQ(ConnFailurePercent(conn), 0u);
}

TEST(ItemFiguresTest, MergeSplitsAtTheFirstReason) {
  // The running record sits just below several limits: 9,999,990 messages are 9 short of seven
  // full digits, and an opcomp of 999,000 is 999 short of six.
  ConnMerge merged;
  merged.item.m_opdate = 100000;
  merged.item.m_remaddr = "ADDR";
  merged.item.m_sndmsgs = {9999990, 2000000000};
  merged.item.m_opcomp = 999000;
  // Each case changes one thing in a pair that otherwise merges, so a split can have no other
  // reason. For the bytes, 2,000,000,000 + 147,483,648 is one more than 2,147,483,647.
  struct Case {
    const char* what;
    void (*set)(ConnMerge&, CConnItem&, BOOL& distinguish, BOOL& fired);
    BOOL split;
  } cases[] = {
      {"nothing differs", [](ConnMerge&, CConnItem&, BOOL&, BOOL&) {}, FALSE},
      {"rules fired", [](ConnMerge&, CConnItem&, BOOL&, BOOL& f) { f = TRUE; }, TRUE},
      {"error", [](ConnMerge&, CConnItem& i, BOOL&, BOOL&) { i.m_connerror = 2; }, TRUE},
      {"alert", [](ConnMerge&, CConnItem& i, BOOL&, BOOL&) { i.m_rcvalert = 1; }, TRUE},
      {"granularity reached", [](ConnMerge&, CConnItem& i, BOOL&, BOOL&) { i.m_opdate = 100000 + 3600; }, FALSE},
      {"past granularity", [](ConnMerge&, CConnItem& i, BOOL&, BOOL&) { i.m_opdate = 100000 + 3601; }, TRUE},
      {"1001 records", [](ConnMerge& m, CConnItem&, BOOL&, BOOL&) { m.numRecords = 1001; }, TRUE},
      {"1000 records", [](ConnMerge& m, CConnItem&, BOOL&, BOOL&) { m.numRecords = 1000; }, FALSE},
      {"protocol", [](ConnMerge&, CConnItem& i, BOOL&, BOOL&) { i.m_protocol = 1; }, TRUE},
      {"address case", [](ConnMerge&, CConnItem& i, BOOL&, BOOL&) { i.m_remaddr = "addr"; }, TRUE},
      {"router list ignored", [](ConnMerge&, CConnItem& i, BOOL&, BOOL&) { i.m_list = {1, 2}; }, FALSE},
      {"router list told apart", [](ConnMerge&, CConnItem& i, BOOL& d, BOOL&) { i.m_list = {1, 2}, d = TRUE; }, TRUE},
      {"message count at the field's width", [](ConnMerge&, CConnItem& i, BOOL&, BOOL&) { i.m_sndmsgs.msgs = 9; }, FALSE},
      {"message count past it", [](ConnMerge&, CConnItem& i, BOOL&, BOOL&) { i.m_sndmsgs.msgs = 10; }, TRUE},
      {"bytes past 2^31-1",
       [](ConnMerge&, CConnItem& i, BOOL&, BOOL&) { i.m_sndmsgs.bytes = 147483648; }, TRUE},
      {"naks past 2^31-1",
       [](ConnMerge& m, CConnItem& i, BOOL&, BOOL&) { m.item.m_nakrecv = 2147483647, i.m_nakrecv = 1; }, TRUE},
      {"opcomp past its width", [](ConnMerge&, CConnItem& i, BOOL&, BOOL&) { i.m_opcomp = 1000; }, TRUE},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, since some of them change the running record too.
    ConnMerge m = merged;
    CConnItem item;
    item.m_opdate = 100000 + 60;
    item.m_remaddr = "ADDR";
    BOOL distinguish = FALSE, fired = FALSE;
    c.set(m, item, distinguish, fired);
    // The granularity of 60 is in minutes: a record 3,600 seconds after the first still merges,
    // one second later it splits.
    EXPECT_EQ(connMustSplit(m, item, 60, distinguish, fired), c.split) << c.what;
  }
}

TEST(ItemFiguresTest, MergeAddsTotalsAndMixesCodes) {
  ConnMerge m;
  m.item.m_list = {1, 1};
  m.item.m_conntype = 2;
  m.item.m_priority = 2;
  m.item.m_opcomp = 10;
  m.item.m_sndmsgs = {1, 100};
  m.item.m_rcvbbmsgs = {2, 200};
  m.item.m_urcvmsgs = {3, 300};
  m.item.m_pktretr = 4;
  m.item.m_connerror = 0;
  CConnItem i;
  i.m_list = {1, 2};
  i.m_conntype = 1;
  i.m_priority = 1;
  i.m_opcomp = 5;
  i.m_opdate = 7777;
  i.m_sndmsgs = {1, 1};
  i.m_rcvbbmsgs = {1, 1};
  i.m_urcvmsgs = {1, 1};
  i.m_pktretr = 1;
  i.m_usnderror = 3;  // not added
  addConnTotals(m, i);
  // The lists differ in their second half only, yet both halves become 0xFFFF: a mixed list keeps
  // no part of the old one.
  EXPECT_EQ(m.item.m_list, (RouterListId{0xFFFF, 0xFFFF}));
  // Two different types give 0, which stands for neither of them. The priority goes another way: a
  // 1 on either side wins, here over the 2.
  EXPECT_EQ(m.item.m_conntype, 0);
  EXPECT_EQ(m.item.m_priority, 1);
  EXPECT_EQ(m.item.m_opcomp, 15u);
  EXPECT_EQ(m.item.m_sndmsgs.msgs, 2u);
  EXPECT_EQ(m.item.m_sndmsgs.bytes, 101u);
  EXPECT_EQ(m.item.m_rcvbbmsgs.bytes, 201u);
  EXPECT_EQ(m.item.m_urcvmsgs.msgs, 4u);
  EXPECT_EQ(m.item.m_pktretr, 5u);
  EXPECT_EQ(m.item.m_usnderror, 0u);
  EXPECT_EQ(m.endDate, 7777u);
  // The running record counts as the first, so one addition makes two.
  EXPECT_EQ(m.numRecords, 2u);

  // A priority of 1 stays; a differing one of 0 becomes 0.
  i.m_priority = 0;
  addConnTotals(m, i);
  EXPECT_EQ(m.item.m_priority, 1);
  // A 1 would stay whatever is added, so the priority is set back by hand to reach the other case.
  m.item.m_priority = 2;
  addConnTotals(m, i);
  EXPECT_EQ(m.item.m_priority, 0);
}

TEST(ItemFiguresTest, PermissionMarks) {
  CKYVItem k;
  // The first two positions work the other way round from the rest. The set bit marks position 0
  // and the clear one leaves the B at 1, while further on a set bit keeps the letter, as at 3 and
  // 18, and a clear one puts the mark, as at 4 to 7.
  k.m_objperm = 0x1000 | 0x2000 | 0x0002;  // position 0 granted (marked), 3 granted, 18 granted
  CString text("ABCDEFGHIJKLMNOPQRSTU");
  KYVPermissionMarks(k, '-', text);
  // 0: granted, marked; 1: not granted, kept; 2, 8, 14 and 19 on have no bit.
  EXPECT_EQ(text, "-BCD----I-----O---STU");
  // A text shorter than the table of positions is marked as far as it goes and keeps its length.
  CString shortText("AB");
  KYVPermissionMarks(k, '*', shortText);
  EXPECT_EQ(shortText, "*B");
}

}  // namespace
