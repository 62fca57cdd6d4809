/*
 * Feeds text lines to the field readers of the statistics parser and checks the stored value, the
 * skip flag, the warnings and whether reading goes on. An in-memory attachment stands behind the
 * parser and hands out its text through a buffer of limited size. Each read returns the position
 * of the next line, which must be passed to the following read, even when a reader for another
 * record type takes over. A null position means that reading has ended, either at the end of the
 * data or at a line that cannot be used.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "stats/intake/parser.h"
#include "stats/items/callitem.h"
#include "warnings.h"

namespace {

// An attachment whose file is `file`, read into a buffer of `capacity` bytes.
class FakeAttachment : public CStatChunkSource {
 public:
  // The buffer starts empty, so Start has to be called before there is a position to read from.
  FakeAttachment(std::string file, size_t capacity) : m_file(std::move(file)), m_capacity(capacity) {}
  // Drops what lies before pos and, if fewer than minimum bytes remain, tops the buffer up to its
  // capacity. pos must point into the current buffer; the returned pointer replaces it, since
  // erasing and appending make earlier ones invalid.
  LPCSTR ReadChunk(LPCSTR pos, int minimum) override {
    m_buf.erase(0, static_cast<size_t>(pos - m_buf.c_str()));
    if (m_buf.size() < static_cast<size_t>(minimum)) {
      // Limited by the free room and by what is left of the file. At the end of the file this is
      // 0, and the caller gets fewer bytes than it asked for, ended by the terminating zero.
      size_t n = std::min(m_capacity - m_buf.size(), m_file.size() - m_read);
      m_buf.append(m_file, m_read, n);
      m_read += n;
    }
    return m_buf.c_str();
  }
  // No buffer holds this minimum, so the call fills it as far as capacity and file allow; passing
  // the buffer's own start drops nothing.
  LPCSTR Start() { return ReadChunk(m_buf.c_str(), 0x7fffffff); }

  std::string m_file, m_buf;
  size_t m_capacity, m_read = 0;
};

// The expected moment in the zone of the test run; -1 leaves it to mktime to find out whether
// summer time applies.
STATTIME Local(int y, int mo, int d, int h, int mi) {
  struct tm tm = {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_isdst = -1;
  return static_cast<STATTIME>(mktime(&tm));
}

// Reads one line with the reader of recordType into item; returns whether it went on.
bool Read(int recordType, CStatItem* item, const std::string& line, CStatParser* parser) {
  // Lives only during this call, so neither the parser's pointer to it nor next, which points into
  // its buffer, may be used afterwards. Only whether next was null is handed back.
  FakeAttachment att(line, 4096);
  parser->m_attachment = &att;
  parser->m_item = item;
  std::unique_ptr<CStatRecordFields> fields(MakeStatRecordFields(recordType));
  LPCSTR next = fields->ReadLine(att.Start(), parser);
  return next != nullptr;
}

TEST(ParserLineTest, ValuesAndTheirErrors) {
  struct Case {
    int type;
    std::string line;
    bool goesOn;
    bool skip;
    std::string log;
    std::function<void(CStatItem*)> check;
  };
  // These casts are unchecked: a case must use the one that fits the item made for its type in the
  // switch below.
  auto q = [](CStatItem* i) { return static_cast<CQueueItem*>(i); };
  auto c = [](CStatItem* i) { return static_cast<CConnItem*>(i); };
  auto k = [](CStatItem* i) { return static_cast<CKYVItem*>(i); };
  // A bad value sets skip but reading goes on, while a broken line ends it. The date 950131235930
  // is 31 January 1995, 23:59:30, and rounds up to midnight of 1 February. Year 38 is taken as
  // 2038 and 39 is refused. Where /quemsgs=5 has no second number, the comma of the next line must
  // not be taken for its own. The hex value -10 is minus 16, hence 0xFFFFFFF0.
  const Case cases[] = {
      {52, "  Stat: /OPDATE=950131235930\r\n", true, false, "",
       [&](CStatItem* i) { EXPECT_EQ(q(i)->m_opdate, Local(1995, 2, 1, 0, 0)); }},
      // Not twelve plain digits, still six pairs of the conversion: the same moment.
      {52, "Stat: /opdate=95 1 31235930\n", true, false, "",
       [&](CStatItem* i) { EXPECT_EQ(q(i)->m_opdate, Local(1995, 2, 1, 0, 0)); }},
      {52, "Stat: /opdate=000000000000\n", true, false, "",
       [&](CStatItem* i) { EXPECT_EQ(q(i)->m_opdate, 0u); }},
      {52, "Stat: /opdate=991301000000\n", true, true, "!Parser: Invalid date value while parsing -- record skipped", nullptr},
      {52, "Stat: /opdate=380119000000\n", true, false, "",
       [&](CStatItem* i) { EXPECT_EQ(q(i)->m_opdate, Local(2038, 1, 19, 0, 0)); }},
      {52, "Stat: /opdate=390101000000\n", true, true, "!Parser: Invalid date value while parsing -- record skipped", nullptr},
      {52, "Stat: /opdate=95013123593001\n", true, true, "!Parser: Invalid date value while parsing -- record skipped", nullptr},
      {50, "Stat: /connerror=-5\n", true, false, "", [&](CStatItem* i) { EXPECT_EQ(c(i)->m_connerror, 255); }},
      {50, "Stat: /connerror=254.9\n", true, false, "", [&](CStatItem* i) { EXPECT_EQ(c(i)->m_connerror, 254); }},
      {50, "Stat: /connerror=256\n", true, true, "!Parser: Small number too big -- record skipped", nullptr},
      {52, "Stat: /quemsgs=12,3456\n", true, false, "",
       [&](CStatItem* i) { EXPECT_EQ(q(i)->m_quemsgs.msgs, 12u); EXPECT_EQ(q(i)->m_quemsgs.bytes, 3456u); }},
      {52, "Stat: /quemsgs=10000000,5\n", true, true, "!Parser: Invalid count/size value -- record skipped",
       [&](CStatItem* i) { EXPECT_EQ(q(i)->m_quemsgs.msgs, 0u); EXPECT_EQ(q(i)->m_quemsgs.bytes, 0u); }},
      {52, "Stat: /quemsgs=5,2147483648\n", true, true, "!Parser: count too big -- record skipped", nullptr},
      {52, "Stat: /quemsgs=5\nStat: /x=1,2\n", false, false, "!Parser: Invalid count/size value while parsing -- message skipped", nullptr},
      {50, "Stat: /list=3.7\n", true, false, "",
       [&](CStatItem* i) { EXPECT_EQ(c(i)->m_list, (RouterListId{3, 7})); }},
      {50, "Stat: /list=100.1\n", true, true, "!Parser: Invalid Router ID value -- record skipped",
       [&](CStatItem* i) { EXPECT_EQ(c(i)->m_list, RouterListId()); }},
      {50, "Stat: /list=3\nStat: /x=1.2\n", false, false, "!Parser: Invalid Router ID value while parsing", nullptr},
      {10, "Stat: /msgid=FFFFFFFF\n", true, false, "", [&](CStatItem* i) { EXPECT_EQ(k(i)->m_msgid, 4294967295u); }},
      {10, "Stat: /msgid=1FFFFFFFF\n", true, true, "!Parser: hex number too big -- record skipped", nullptr},
      {10, "Stat: /objperm=-10\n", true, false, "", [&](CStatItem* i) { EXPECT_EQ(k(i)->m_objperm, 0xFFFFFFF0u); }},
      {10, "Stat: /objperm=80000000\n", true, true, "!Parser: hex number too big -- record skipped", nullptr},
      {10, "Stat: /objadd=2147483648\n", true, true, "!Parser: Big number too big -- record skipped", nullptr},
      {53, "Stat: /min=65536\n", true, true, "!Parser: Medium number too big -- record skipped", nullptr},
      {10, "Stat: /msgsubj=Hello world\r\n", true, false, "",
       [&](CStatItem* i) { EXPECT_EQ(std::string(k(i)->m_msgsubj), "Hello world"); }},
      {52, "stat: /opdate=1\n", false, false, "!Parser: Incorrect data type specification while parsing", nullptr},
      {52, "Stat:/opdate=1\n", false, false, "!Parser: Incomplete line while parsing", nullptr},
      {52, "Stat: opdate=1\n", false, false, "", nullptr},
      {52, "Stat: /abcdefghijklmnopqrstuvwxy=1\n", true, false,
       "!Parser: Field name length was too long|!Parser: Unrecognized field name: abcdefghijklmnopqrst", nullptr},
      {52, "Stat: /bad\x01name=1\n", true, false, "!Parser: Unrecognized field name: bad\\x01name", nullptr},
      {99, "Stat: /whatever=1\n", true, false, "", nullptr},
      {52, "Stat: /opdate=950131235930", false, false, "!Parser: Incomplete line while parsing", nullptr},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.line);
    CollectWarnings();
    // Stays null for type 99, whose line must therefore be read without touching an item.
    std::unique_ptr<CStatItem> item;
    switch (cs.type) {
      case 10: item.reset(new CKYVItem); break;
      case 50: item.reset(new CConnItem); break;
      case 52: item.reset(new CQueueItem); break;
      case 53: item.reset(new CCallItem); break;
      default: break;
    }
    // New for each case, so that a skip set by one does not show in the next.
    CStatParser parser;
    EXPECT_EQ(Read(cs.type, item.get(), cs.line, &parser), cs.goesOn);
    EXPECT_EQ(parser.m_skip, cs.skip);
    std::string log;
    // Several warnings are joined with a bar. The 25-letter field name gives two: one for its
    // length, and one that quotes its first 20 letters.
    for (const std::string& w : Warnings()) log += (log.empty() ? "" : "|") + w;
    EXPECT_EQ(log, cs.log);
    if (cs.check) cs.check(item.get());
  }
}

TEST(ParserLineTest, RecordTypesAndTheLastLineOfAnAttachment) {
  CollectWarnings();
  // The end line is written in other letter case and with a fraction, and must still be recognized
  // and read as 52.
  FakeAttachment att("Stat: /rcdbeg=52\nStat: /RcdEnd=52.9\n", 4096);
  CStatParser parser;
  parser.m_attachment = &att;
  std::unique_ptr<CStatRecordFields> before(MakeStatRecordFields(kBeforeRecord));
  LPCSTR p = before->ReadLine(att.Start(), &parser);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(before->m_recordType, 52);
  EXPECT_EQ(before->m_lastType, kFieldRecordBegin);
  std::unique_ptr<CStatRecordFields> queue(MakeStatRecordFields(52));
  p = queue->ReadLine(p, &parser);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(queue->m_recordType, 52);
  EXPECT_EQ(queue->m_lastType, kFieldRecordEnd);
  // The data ends exactly after the last line: done, silently.
  EXPECT_EQ(queue->ReadLine(p, &parser), nullptr);
  EXPECT_TRUE(Warnings().empty());
}

TEST(ParserLineTest, LinesAcrossTheBufferedData) {
  // A line wholly inside the refilled buffer is read in one piece.
  std::string first = "Stat: /prog=" + std::string(400, 'x') + "\n";
  std::string second = "Stat: /opdate=950131235930\n";
  // The first line has 413 bytes and the second 27, so a full buffer of 430 ends 17 bytes into the
  // second. It can be read whole only once the first has been dropped and the last 10 bytes
  // fetched.
  FakeAttachment att(first + second, 430);
  CStatParser parser;
  CQueueItem item;
  parser.m_attachment = &att;
  parser.m_item = &item;
  std::unique_ptr<CStatRecordFields> fields(MakeStatRecordFields(52));
  CollectWarnings();
  LPCSTR p = fields->ReadLine(att.Start(), &parser);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(fields->ReadLine(p, &parser), nullptr);
  EXPECT_EQ(item.m_opdate, Local(1995, 2, 1, 0, 0));
  EXPECT_TRUE(Warnings().empty());

  // 500 or more buffered bytes without their line feed: incomplete.
  FakeAttachment big("Stat: /prog=" + std::string(600, 'x') + "\n", 520);
  parser.m_attachment = &big;
  EXPECT_EQ(fields->ReadLine(big.Start(), &parser), nullptr);
  // Warnings have been collected since before the first attachment, so this is the only one of the
  // whole test.
  EXPECT_EQ(Warnings(), std::vector<std::string>{"!Parser: Incomplete line while parsing"});
}

}  // namespace
