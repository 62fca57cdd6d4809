// The seven tables as files: created with their fields and widths, readable by an
// independent dBASE reader, and the recordset layer's conventions for values.
#include <cstdio>
#include <memory>
#include <sstream>

#include "db_fixture.h"
#include "exprconv.h"
#include "win/profile.h"

namespace {

// The layouts every other program reading these tables relies on.
struct Layout {
  // One table's expected shape. Both strings are compared whole with text built from the created
  // file, so the order of fields and tags counts as well as their content.
  const char* file;
  const char* fields;  // "NAME TypeWidth" separated by blanks
  const char* tags;    // key fields joined by "+", tags by ";"
  // Null keeps the table out of the check on the reopened database, as a tag over two fields marks
  // no single field there.
  const char* soleKeyField;  // the field of a one-field tag, or null
};
// The tests pair entry i with element i of Writers, so a table added or moved here has to be added
// or moved there too.
const Layout kLayouts[] = {
    {"QUEUE.DBF",
     "OPDATE D8 OPTIME N4 LOCALPO N6 REMOTEPO N6 QUEDATE D8 QUETIME N4 LASTDATE D8 LASTTIME N4 QUEMSGS N7 "
     "QUEBYTES N10 QUEURGMSGS N7 QUEURGBYTE N10 QUELOWMSGS N7 QUELOWBYTE N10",
     "OPDATE+OPTIME;LOCALPO+REMOTEPO", nullptr},
    {"PO.DBF",
     "RTRLIST N2 RTRSUBLIST N2 OPDATE D8 OPTIME N4 LOCALPO N6 MAXMSGNO N10 STRDMSGS N10 STRDBYTES N10 "
     "FRSPCTBL N10 DIRENTS N10 LOCMBUSED N10 LOCMBALWD N10 DIRHSIZE N10 MSGHSIZE N10 NFTLOGSIZE N10 "
     "NFTLOGDATE D8 NFTLOGTIME N4 UNUSEDSPC N10 LASTRECDAT D8 LASTRECTIM N4",
     "OPDATE+OPTIME;LOCALPO", "LOCALPO"},
    {"CONN.DBF",
     "RTRLIST N2 RTRSUBLIST N2 LOCALPO N6 REMOTEPO N6 REMOTEADDR C129 REMSTATUS N1 OPDATE D8 OPTIME N4 "
     "ENDDATE D8 ENDTIME N4 NUMRECORDS N5 OPCOMP N6 OPORIG N1 CONNTYPE N1 PRIORITY N2 SNDMSGS N7 SNDBYTES N10 "
     "RCVMSGS N7 RCVBYTES N10 SNDURGMSGS N7 SNDURGBYTE N10 SNDLOWMSGS N7 SNDLOWBYTE N10 SNDKYVMSGS N7 "
     "SNDKYVBYTE N10 SNDBBMSGS N7 SNDBBBYTES N10 RCVURGMSGS N7 RCVURGBYTE N10 RCVLOWMSGS N7 RCVLOWBYTE N10 "
     "RCVKYVMSGS N7 RCVKYVBYTE N10 RCVBBMSGS N7 RCVBBBYTES N10 TRANSPORT N2 PROTOCOL N2 DATARATE N2 "
     "DATATYPE N1 PKTSIZE N1 NAKSENT N10 NAKRECV N10 PKTRETR N10 USNDMSGS N7 USNDBYTES N10 USNDERROR N5 "
     "URCVMSGS N7 URCVBYTES N10 URCVERROR N5 SNDALERT N2 RCVALERT N2 CONNERROR N2",
     "OPDATE+OPTIME;LOCALPO+REMOTEPO", nullptr},
    {"KYV.DBF",
     "OPDATE D8 OPTIME N4 MSGID N10 SRCNAME C129 SRCPO N6 DESTNAME C129 DESTPO N6 MSGSUBJ C100 ORIGIN N1 "
     "OPTYPE N2 OBJTYPE N3 DUPLNAMES N1 OBJPERM N10 OPERROR N3 OPALERT N3 OPCOMP N6 MSGDATE D8 MSGTIME N4 "
     "OPTOTAL N10 OBJADD N10 OBJDEL N10 OBJCHG N10 OBJUNCHG N10 OBJDIS N10 EXTFLAGS N1",
     "OPDATE+OPTIME;DESTPO", "DESTPO"},
    {"OBJECT.DBF",
     "OBJECTID N6 NAME C129 OBJECTTYPE N3 STATUS N1 ADMINNAME C129 ADMINPO N6 COMMENT C254 KYVSENT N6 "
     "KYVAPPLIED N6 KYVERRORS N5 LASTDATE D8 LASTTIME N4 NEXTDATE D8 NEXTTIME N4",
     "OBJECTID", "OBJECTID"},
    {"OBJCONN.DBF",
     "OBJECT1 N6 OBJECT2 N6 STATUS1 N1 STATUS2 N1 QUEUE1 N7 QUEUE2 N7 KYVTYPE1 N10 KYVTYPE2 N10 CONNTYPE1 N1 "
     "CONNTYPE2 N1 QUEUEDATE1 D8 QUEUETIME1 N4 QUEUEDATE2 D8 QUEUETIME2 N4 LASTDATE1 D8 LASTTIME1 N4 "
     "LASTDATE2 D8 LASTTIME2 N4",
     "OBJECT1+OBJECT2", nullptr},
    {"STATUS.DBF", "OBJECT1 N6 OBJECT2 N6 OPDATE D8 OPTIME N4 RULENUM N5 STATUS N1 DESCRIPT C254 EXTFLAGS N1",
     "OPDATE+OPTIME;OBJECT1+OBJECT2", nullptr},
};

// One writer of every table, in the order of kLayouts.
std::vector<std::unique_ptr<DBRecord>> Writers(CXDatabase* db, DBRecordOwner* owner) {
  // The records are held by base pointer, yet callers cast elements 0, 2 and 6 back to their
  // concrete types, which ties those casts to the push order below.
  std::vector<std::unique_ptr<DBRecord>> v;
  v.push_back(std::make_unique<DBQueueRecord>(db, owner));
  v.push_back(std::make_unique<DBPORecord>(db, owner));
  v.push_back(std::make_unique<DBConnRecord>(db, owner));
  v.push_back(std::make_unique<DBKYVRecord>(db, owner));
  v.push_back(std::make_unique<DBObjectRecord>(db, owner));
  v.push_back(std::make_unique<DBObjectConnRecord>(db, owner));
  v.push_back(std::make_unique<DBStatusRecord>(db, owner));
  return v;
}

// Runs a shell command and returns what it printed to standard output. A command that can't be
// started gives an empty string, and the exit status is dropped, so a caller has to judge success
// by the text alone.
std::string RunReader(const std::string& script) {
  std::string out;
  FILE* p = popen(script.c_str(), "r");
  if (!p) return out;
  // A line longer than 511 characters arrives in several pieces, which the appending joins again.
  char line[512];
  while (fgets(line, sizeof line, p)) out += line;
  pclose(p);
  return out;
}

}  // namespace

// Rebuilds the layout strings from the created files and compares them with kLayouts, then closes
// the database and checks the single-field tags through the lower-level table calls.
TEST_F(StatDbTest, TablesAreCreatedWithTheirFieldsAndWidths) {
  auto writers = Writers(&db_, &owner_);
  for (auto& w : writers) ASSERT_TRUE(w->Open(TRUE));
  db_.ExecEnd();
  for (size_t i = 0; i < writers.size(); ++i) {
    SCOPED_TRACE(kLayouts[i].file);
    // tellp is 0 on a fresh stream, so the first field gets no leading blank.
    std::ostringstream got;
    for (const auto& f : ReadHeader(kLayouts[i].file))
      got << (got.tellp() ? " " : "") << f.name << f.type << f.width;
    std::string want;
    std::istringstream in(kLayouts[i].fields);
    // Name and kind are read as two words and joined without a blank: "OPDATE D8" becomes
    // "OPDATED8", the same form as name, type and width written one after the other above.
    for (std::string name, kind; in >> name >> kind;) want += (want.empty() ? "" : " ") + name + kind;
    EXPECT_EQ(got.str(), want);
    std::string tags;
    for (const IndexEntry& e : *writers[i]->GetSharedIndexList()) {
      if (!tags.empty()) tags += ";";
      // keyNames ends with a null pointer. The keys LOCALPO and REMOTEPO give "LOCALPO+REMOTEPO",
      // and a semicolon separates that from the tag before it.
      for (const char* const* k = e.keyNames; *k; ++k) tags += std::string(k == e.keyNames ? "" : "+") + *k;
    }
    EXPECT_EQ(tags, kLayouts[i].tags);
  }
  // The tags are kept in the table's companion file: a table opened afresh knows them.
  writers.clear();
  // The writers belong to the open database, so they are destroyed before it is closed and opened
  // again.
  db_.Close();
  ASSERT_TRUE(db_.Open(dir_.c_str(), 7));
  for (const Layout& l : kLayouts) {
    if (!l.soleKeyField) continue;
    SCOPED_TRACE(l.file);
    TableHandle* h = nullptr;
    OpenTableInfo info{};
    ASSERT_EQ(DbOpenTable(static_cast<uint16_t>(db_.GetTypeIndex()), 0, (dir_ + "\\" + l.file).c_str(), &h, &info), 0);
    // Indexed by field number, so it has to be at least as long as the field count. The largest
    // table that gets here, KYV.DBF, has 25 fields.
    uint8_t kinds[64] = {};
    ASSERT_EQ(DbGetIndexes(h, kinds), 0);
    // The sole key field must be marked and the others must not. In PO.DBF that means LOCALPO is
    // nonzero while OPDATE and OPTIME, which share a tag, stay zero.
    for (uint16_t f = 0; f < h->fieldCount; ++f)
      EXPECT_EQ(kinds[f] != 0, std::string(h->fields[f].name) == l.soleKeyField) << h->fields[f].name;
    DbCloseTable(h);
  }
}

// Writes one row to each table, lets Python's dbfread decode the files and compares its printed
// summary as one string. Without the interpreter the test is skipped rather than failed.
TEST_F(StatDbTest, AnIndependentReaderOpensEveryTable) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  // One record in each table, with a date, so that the reader decodes values too.
  {
    // The inner block destroys the writers before the other process reads the files.
    auto writers = Writers(&db_, &owner_);
    DBQueueRecord& q = static_cast<DBQueueRecord&>(*writers[0]);
    for (auto& w : writers) {
      ASSERT_TRUE(w->Open(TRUE));
      w->NewRecord();
    }
    q.m_local = "PO-A";
    q.m_remote = "PO-B";
    // This date and the 3456 bytes below come back as "1999-12-31 3456" in the QUEUE.DBF line.
    q.m_opdate = Time(1999, 12, 31, 23, 59);
    q.m_quemsgs = {12, 3456};
    // 200 characters are more than the C129 field takes; the reader is expected to find 128.
    static_cast<DBConnRecord&>(*writers[2]).item.m_remaddr = std::string(200, 'x').c_str();
    static_cast<DBStatusRecord&>(*writers[6]).m_status = 0xFF;
    for (auto& w : writers) w->Append(TRUE, FALSE);
    db_.ExecEnd();
  }
  // The program sits inside the shell's double quotes, so its own strings use single quotes.
  // Standard error is folded into the output, so a missing module or a Python traceback shows up
  // in the failed comparison.
  std::string script = "/usr/bin/python3 -c \"\nimport dbfread, sys\nfor name in sys.argv[1:]:\n"
                       "    t = dbfread.DBF(name, encoding='cp850')\n"
                       "    rows = list(t)\n"
                       "    print(name.rsplit('/',1)[1].upper(), len(t.fields), len(rows), rows[0].get('OPDATE'), "
                       "rows[0].get('QUEBYTES'), len(rows[0].get('REMOTEADDR') or ''), rows[0].get('STATUS', '-'))\n\" 2>&1";
  // A shell still accepts arguments after a redirection, so the file names can follow 2>&1. They
  // reach the script as sys.argv[1:], in the order of kLayouts.
  for (const Layout& l : kLayouts) script += " " + HostPath(l.file);
  // Each line: file, fields, rows, then OPDATE, QUEBYTES, the length of REMOTEADDR and
  // STATUS of the first row ("-" where the table has no such field).
  EXPECT_EQ(RunReader(script),
            "QUEUE.DBF 14 1 1999-12-31 3456 0 -\n"
            "PO.DBF 20 1 None None 0 -\n"
            "CONN.DBF 52 1 None None 128 -\n"
            "KYV.DBF 25 1 None None 0 -\n"
            "OBJECT.DBF 14 1 None None 0 0\n"
            "OBJCONN.DBF 18 1 None None 0 -\n"
            // The status of an alert without highlight is blank, not asterisks.
            "STATUS.DBF 8 1 None None 0 None\n");
}
