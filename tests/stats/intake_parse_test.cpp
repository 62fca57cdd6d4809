// Saved attachments parsed step by step: which records are stored, what is logged, and
// whether the file goes or is kept as .BAD.
#include <filesystem>
#include <memory>

#include "intake_env.h"
#include "stats/intake/attachment.h"
#include "stats/intake/statattach.h"

namespace {

std::string Record(int type, const std::string& local, const std::string& extra = "", int endType = -1) {
  return "Stat: /rcdbeg=" + std::to_string(type) + "\nStat: /local=" + local + "\n" + extra +
         "Stat: /rcdend=" + std::to_string(endType < 0 ? type : endType) + "\n";
}

class ParseTest : public IntakeTest {
 protected:
  struct Outcome {
    std::string stored;
    int steps = 0;
    bool bad = false;       // kept as a .BAD file
    bool fileLeft = false;  // the .ATT is still there
  };
  // Queues bytes as item name and runs parse steps until the queue is empty (at most
  // `limit`); reloads the queue from SAVED.MSG before each step when restart is set.
  Outcome Parse(const std::string& name, const std::string& bytes, bool restart = false, int limit = 20) {
    auto list = std::make_unique<CSavedAttachmentList>();
    WriteFile(m_db + "/1.ATT", bytes);
    list->Append(std::make_unique<CFileReadAttachment>(name.c_str(), (m_db + "\\1.ATT").c_str(), list.get()));
    list->Save();
    Outcome out;
    FakeDatabase store;
    while (list->GetCount() > 0 && out.steps < limit) {
      if (restart) {
        list = std::make_unique<CSavedAttachmentList>();
        if (!list->Load()) break;
      }
      ++out.steps;
      if (CFileReadAttachment* entry = list->GetCurrent()) {
        CStatAttachment attachment(entry->GetName(), entry, &store);
        attachment.Process();
        BOOL remain;
        list->Finish(&remain);
      }
    }
    out.stored = store.stored;
    for (const std::string& f : DatabaseFiles()) {
      if (f.find(".BAD") != std::string::npos) out.bad = true;
      if (f == "1.ATT") out.fileLeft = true;
    }
    EXPECT_FALSE(Exists(m_db + "/SAVED.MSG")) << name;
    return out;
  }
};

TEST_F(ParseTest, AttachmentsByNameAndContent) {
  const std::string two = Record(52, "PO1", "Stat: /remote=PO2\n") + Record(51, "PO1");
  // A file that fills the first read exactly, ending with a record.
  std::string exact = Record(52, "PO1");
  const std::string last = Record(51, "PO2", "Stat: /prog=");
  exact += Record(51, "PO2", "Stat: /prog=" + std::string(2048 - exact.size() - last.size() - 1, 'x') + "\n");
  ASSERT_EQ(exact.size(), 2048u);
  struct Case {
    std::string name, bytes, stored;
    int steps;
    bool bad;
    std::vector<std::string> lines;
  } cases[] = {
      {"QZMSTAT", two, "52:PO1 51:PO1 ", 2, false, {}},
      {"qzmstat", "  Stat: /rcdbeg=52\r\n\tStat: /LOCAL=PO1\r\nStat: /rcdend=52\r\n", "52:PO1 ", 1, false, {}},
      {"QZMUPDAT", two, "", 1, false, {}},
      {"QZMUPDAT.UND", two, "", 1, false, {}},
      {"README.TXT", two, "", 1, false, {"!Unrecognized attachment type: README.TXT"}},
      {"QZ\x1b[2JSTAT", two, "", 1, false, {"!Unrecognized attachment type: QZ\\x1B[2JSTAT"}},
      {"QZMSTAT", "", "", 1, true, {"!Parser: Missing record begin field -- message skipped"}},
      {"QZMSTAT", two + "\n", "52:PO1 51:PO1 ", 3, true,
       {"!Parser: Incorrect data type specification while parsing",
        "!Parser: Missing record begin field -- message skipped"}},
      {"QZMSTAT", Record(52, "PO1") + Record(52, "PO2", "", 51) + Record(52, "PO3"), "52:PO1 ", 2, true,
       {"!Parser: Missing or mismatched record end field"}},
      {"QZMSTAT", Record(52, "PO1", "Stat: /opdate=991301000000\n") + Record(52, "PO2"), "52:PO2 ", 2, false,
       {"!Parser: Invalid date value while parsing -- record skipped"}},
      {"QZMSTAT", Record(41, "PO1", "Stat: /whatever=1\n") + Record(52, "PO2"), "52:PO2 ", 2, false,
       {"!Unknown record type while parsing -- record skipped"}},
      {"QZMSTAT", two.substr(0, two.size() - 1), "52:PO1 ", 2, true,
       {"!Parser: Incomplete line while parsing", "!Parser: Missing or mismatched record end field"}},
      {"QZMSTAT", exact, "52:PO1 51:PO2 ", 3, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " [" + c.bytes.substr(0, 60) + "]");
    Lines().clear();
    const Outcome out = Parse(c.name, c.bytes);
    EXPECT_EQ(out.stored, c.stored);
    EXPECT_EQ(out.steps, c.steps);
    EXPECT_EQ(out.bad, c.bad);
    EXPECT_FALSE(out.fileLeft);
    EXPECT_EQ(Lines(), c.lines);
    std::filesystem::remove_all(m_db);
    std::filesystem::create_directories(m_db);
  }
}

TEST_F(ParseTest, AStopAfterAnyRecordResumesBehindIt) {
  std::string bytes;
  std::string expected;
  for (int i = 0; i < 40; ++i) {  // longer than one buffer
    bytes += Record(52, "PO" + std::to_string(i), "Stat: /remote=R\nStat: /quemsgs=1,100\n");
    expected += "52:PO" + std::to_string(i) + " ";
  }
  const Outcome out = Parse("QZMSTAT", bytes, true, 100);
  EXPECT_EQ(out.stored, expected);
  EXPECT_EQ(out.steps, 40);
  EXPECT_FALSE(out.bad);
  EXPECT_FALSE(out.fileLeft);
}

}  // namespace
