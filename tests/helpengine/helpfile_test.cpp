// Help sources through the compiler, and the compiled file format read back, also damaged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpengine/helpfile.h"
#include "source.h"

using namespace helpengine;

namespace {

// The tests that compile this text count on its layout: topic 1 has to give one heading, one text
// paragraph and two bullets, in that order, and the damaged-byte cases overwrite its contents
// number and topic count. The jump's 0x10000+5 is 65541, the number of the second topic, so
// changing one without the other makes the compile fail.
const char kSource[] =
    "; a small help file\n"
    ".title Test Help\n"
    ".contents 1\n"
    ".routine HELPTESTEXT.DLL TESTROUTINE u=HSUIiu\n"
    ".topic 1 Contents\n"
    ".keywords contents; overview\n"
    "= The topics\n"
    "See {jump 0x10000+5|the second topic} for more,\n"
    "or {macro TestRoutine(hwndApp, qchPath, lTopicNo, -5, 3, 0x10)|call the routine}.\n"
    "\n"
    "- one item,\n"
    "  on two lines\n"
    "- {{braces}} stay\n"
    ".topic 65541 Second topic \xc3\xa9t\xc3\xa9 \xe2\x80\x93 dash\n"
    ".context 7\n"
    ".keywords overview\n"
    "Back to {jump 1|the contents}.\n";

// The result of CompileHelpSources is dropped, so a caller learns of a failure from errors alone.
// The name t.hlt is what the expected messages begin with, as in t.hlt:4.
HelpFile Compile(const std::string& text, std::vector<std::string>* errors) {
  HelpFile file;
  CompileHelpSources({{"t.hlt", text}}, &file, errors);
  return file;
}

TEST(HelpSource, CompilesTopicsParagraphsAndHotspots) {
  std::vector<std::string> errors;
  HelpFile f = Compile(kSource, &errors);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(f.title, "Test Help");
  EXPECT_EQ(f.contents, 1u);
  ASSERT_EQ(f.routines.size(), 1u);
  EXPECT_EQ(f.routines[0].library, "HELPTESTEXT.DLL");
  EXPECT_EQ(f.routines[0].format, "u=HSUIiu");
  ASSERT_EQ(f.topics.size(), 2u);
  const Topic& t = f.topics[0];
  EXPECT_EQ(t.keywords, (std::vector<std::string>{"contents", "overview"}));
  ASSERT_EQ(t.paragraphs.size(), 4u);
  EXPECT_EQ(t.paragraphs[0].kind, ParagraphKind::Heading);
  const Paragraph& p = t.paragraphs[1];
  // The joined paragraph splits at its two hotspots: text, jump, text, macro, and the final full
  // stop as a run of its own.
  ASSERT_EQ(p.runs.size(), 5u);
  EXPECT_EQ(p.runs[0].text, "See ");
  EXPECT_EQ(p.runs[1].kind, RunKind::Jump);
  EXPECT_EQ(p.runs[1].context, 65541u);
  EXPECT_EQ(p.runs[1].text, "the second topic");
  EXPECT_EQ(p.runs[2].text, " for more, or ");  // lines of a paragraph are joined
  EXPECT_EQ(p.runs[3].kind, RunKind::Macro);
  // A macro is kept as its source text: -5 and 0x10 stay as written, unlike the jump's sum, which
  // is already worked out.
  EXPECT_EQ(p.runs[3].macro, "TestRoutine(hwndApp, qchPath, lTopicNo, -5, 3, 0x10)");
  EXPECT_EQ(t.paragraphs[2].kind, ParagraphKind::Bullet);
  EXPECT_EQ(t.paragraphs[2].runs[0].text, "one item, on two lines");
  // Doubling escapes the opening brace only: {{ becomes {, while }} outside a hotspot stays two
  // characters.
  EXPECT_EQ(t.paragraphs[3].runs[0].text, "{braces}} stay");
  EXPECT_EQ(f.topics[1].contexts, (std::vector<uint32_t>{65541, 7}));
  EXPECT_EQ(f.topics[1].title, "Second topic \xe9t\xe9 \x96 dash");  // UTF-8 sources, ANSI files
  EXPECT_EQ(f.Find(7), &f.topics[1]);
  EXPECT_EQ(f.Find(8), nullptr);

  // The bytes read back to the same file.
  HelpFile back;
  std::string why;
  ASSERT_TRUE(DecodeHelpFile(EncodeHelpFile(f), &back, &why)) << why;
  // Comparing the two encodings covers whatever the format stores, without an equality operator on
  // HelpFile.
  EXPECT_EQ(EncodeHelpFile(back), EncodeHelpFile(f));
  EXPECT_EQ(back.topics[0].paragraphs[1].runs[3].macro, p.runs[3].macro);
}

TEST(HelpSource, FaultsAreReportedWithTheirLine) {
  const std::string head = ".title T\n.contents 1\n.topic 1 One\n";
  struct Case {
    std::string text;
    std::string message;  // a part of the first message
  } cases[] = {
      {".title T\n.topic 1 One\n", "no .contents"},
      {".contents 1\n.topic 1 One\n", "no .title"},
      {".title T\n.contents 2\n.topic 1 One\n", "contents topic 2 does not exist"},
      {head + ".topic 1 Again\n", "t.hlt:4: context number 1 is used twice"},
      {head + "{jump 9|nowhere}\n", "t.hlt:4: the jump's topic 9 does not exist"},
      {head + "text\n{jump 9|nowhere}\n", "t.hlt:4: the jump's topic 9"},  // the paragraph's first line
      {head + "{macro Nothing()|x}\n", "macro Nothing is neither built in"},
      {head + "{macro JumpContext(qchPath)|x}\n", "JumpContext takes 2 arguments"},
      {head + "{macro JumpContext(1, 2)|x}\n", "argument 1 of JumpContext does not fit"},
      {head + "{macro JumpContext(qchPath, wrong)|x}\n", "unknown variable wrong"},
      {head + "{macro Print(|x}\n", "an argument expected"},
      {head + "{macro Print()|}\n", "a hotspot without text"},
      {head + "{link 1|x}\n", "unknown hotspot kind link"},
      {head + "{jump 1 x}\n", "a hotspot is {jump NUMBER|text}"},
      {head + "open {jump 1|x\n", "a '{' without its '}'"},
      {head + ".routine LIB.DLL NAME u=Q\n", "unknown argument type 'Q'"},
      {head + ".routine LIB.DLL NAME\n", ".routine needs a library, a routine and a format"},
      {head + ".keyword k\n", "unknown directive .keyword"},
      {".title T\n.contents 1\ntext\n.topic 1 One\n", "t.hlt:3: text outside a topic"},
      {head + ".context x\n", "a context number expected"},
      {head + ".topic 2\n", "the topic has no title"},
      {head + "Greek \xce\xb1\n", "a character that Windows-1252 cannot hold"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> errors;
    Compile(c.text, &errors);
    // front() on an empty vector is undefined, so a source that compiles without complaint has to
    // stop the test here.
    ASSERT_FALSE(errors.empty()) << c.text;
    EXPECT_NE(errors.front().find(c.message), std::string::npos) << c.text << "\n -> " << errors.front();
  }
}

TEST(HelpFileFormat, DamagedFilesAreRefused) {
  std::vector<std::string> errors;
  const std::string good = EncodeHelpFile(Compile(kSource, &errors));
  HelpFile f;
  std::string why;
  // f now holds the topics of the good file, so the first cut, at length 0, also shows that a
  // refused decode empties its output.
  ASSERT_TRUE(DecodeHelpFile(good, &f, &why));
  // Every cut of the file is refused, whatever it cuts through.
  for (size_t n = 0; n < good.size(); ++n) {
    ASSERT_FALSE(DecodeHelpFile(good.substr(0, n), &f, &why)) << n;
    EXPECT_TRUE(f.topics.empty());
  }
  // The offsets follow the layout of the header: 0 is in the signature, 8 in the format version,
  // 12 in the contents number and 16 in the topic count. Moving any of these fields means changing
  // the table.
  struct Change {
    size_t at;
    char byte;
    const char* message;
  } changes[] = {
      {0, 'X', "not a help file"},
      {8, 2, "a help file of another format version"},
      {12, 9, "the contents topic is missing"},
      {16, 9, "the file ends early"},  // more topics than there are
  };
  for (const Change& c : changes) {
    std::string bad = good;
    bad[c.at] = c.byte;
    EXPECT_FALSE(DecodeHelpFile(bad, &f, &why)) << c.message;
    EXPECT_EQ(why, c.message);
  }
  // The decoder has to use up the input exactly; one byte left over is refused like one byte too
  // few.
  EXPECT_FALSE(DecodeHelpFile(good + "x", &f, &why));
  EXPECT_EQ(why, "bytes after the end");

  // A context number twice, and kinds that do not exist.
  HelpFile twice = Compile(kSource, &errors);
  // The encoder writes this structure without complaint, so what was broken by hand reaches the
  // decoder. Number 1 already belongs to the first topic.
  twice.topics[1].contexts.push_back(1);
  EXPECT_FALSE(DecodeHelpFile(EncodeHelpFile(twice), &f, &why));
  EXPECT_EQ(why, "context number 1 is used twice");
  HelpFile kinds = Compile(kSource, &errors);
  kinds.topics[0].paragraphs[0].kind = static_cast<ParagraphKind>(7);
  EXPECT_FALSE(DecodeHelpFile(EncodeHelpFile(kinds), &f, &why));
  EXPECT_EQ(why, "a paragraph of an unknown kind");
  // Compiled anew, because the bad paragraph kind would otherwise be met before the run and give
  // the earlier message.
  kinds = Compile(kSource, &errors);
  kinds.topics[0].paragraphs[1].runs[0].kind = static_cast<RunKind>(5);
  EXPECT_FALSE(DecodeHelpFile(EncodeHelpFile(kinds), &f, &why));
  EXPECT_EQ(why, "a run of an unknown kind");
}

}  // namespace
