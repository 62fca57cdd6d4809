// Memo tables written by dbtool (.dbt of dBASE III and IV, .fpt of FoxPro) are read by
// python3-dbfread and Perl's XBase, and memo tables written by XBase are read by dbtool.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "scratch.h"

namespace {

// The memo texts of the round trips, with their CSV form: short, null, long with blanks
// (soft breaks in the .dbt layouts, several blocks), lines with CR LF, a quote and a comma,
// one long word.
struct MemoText {
  std::string text, csv;
};
std::vector<MemoText> Texts() {
  std::string words;
  for (int i = 0; i < 120; ++i) words += "memo" + std::to_string(i) + " ";
  const std::string lines = "first line\r\nsecond, \"quoted\"\r\n";
  return {{"short", "short"},
          {"", ""},
          {words, words},
          {lines, "\"first line\r\nsecond, \"\"quoted\"\"\r\n\""},
          {std::string(1300, 'w'), std::string(1300, 'w')}};
}

// The Perl scripts' start: XBase, and the texts of the file named second into @want.
constexpr const char* kReadWant =
    "use XBase; local $/; open(W, '<', $ARGV[1]); binmode W; my @want = split(/\\0/, <W>, -1);\n";

// The texts joined with zero bytes, for the scripts.
std::string Joined() {
  std::string joined;
  const auto texts = Texts();
  for (size_t i = 0; i < texts.size(); ++i) joined += (i ? std::string(1, '\0') : "") + texts[i].text;
  return joined;
}

class MemoRoundTrip : public ScratchDir<::testing::TestWithParam<const char*>> {
 protected:
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  std::string Run(const std::string& cmd) {
    int status = 0;
    std::string out = Shell(cmd, &status);
    EXPECT_EQ(status, 0) << cmd << "\n" << out;
    return out;
  }
  std::string Tool(const std::string& args) { return Run(std::string(DBTOOL_PATH) + " " + args); }
  // The expected dump: NAME,NOTE and one row per text, names R0, R1, ...
  std::string Rows() {
    std::string out;
    const auto texts = Texts();
    for (size_t i = 0; i < texts.size(); ++i) out += "R" + std::to_string(i) + "," + texts[i].csv + "\n";
    return out;
  }
};

TEST_P(MemoRoundTrip, DbtoolMemosReadByDbfreadAndXBase) {
  const std::string t = dir_ + "/memo";
  Tool("create " + t + " --level " + GetParam() + " Name:C:6 Note:M");
  WriteFile("in.csv", "Name,Note\n" + Rows());
  Tool("append " + t + " < " + dir_ + "/in.csv");
  EXPECT_EQ(Tool("dump " + t), "Name,Note\n" + Rows());  // the long names, kept by the companion

  // Each reader prints, per record, the name and whether the text matches (soft breaks
  // removed; dbfread reads dBASE IV values a little past their end, so a prefix is asked).
  std::string expected;
  for (size_t i = 0; i < Texts().size(); ++i) expected += "R" + std::to_string(i) + " ok\n";
  std::string py =
      "import dbfread, sys\n"
      "want = open(sys.argv[2], 'rb').read().split(b'\\0')\n"
      "for i, r in enumerate(dbfread.DBF(sys.argv[1], encoding='latin-1')):\n"
      "  note = (r['NOTE'] or '').encode('latin-1').replace(b'\\x8d\\n', b'')\n"
      "  ok = note.startswith(want[i]) and note[len(want[i]):].strip(b'\\0') == b''\n"
      "  print(r['NAME'], 'ok' if ok else repr(note))\n";
  WriteFile("read.py", py);
  WriteFile("want.txt", Joined());
  EXPECT_EQ(Run("/usr/bin/python3 " + dir_ + "/read.py " + t + ".dbf " + dir_ + "/want.txt"), expected);

  std::string pl = std::string(kReadWant) +
      "my $t = XBase->new($ARGV[0]) or die XBase->errstr;\n"
      "for my $i (0 .. $t->last_record) { my ($del, $name, $note) = $t->get_record($i);\n"
      "  $note = '' unless defined $note; $note =~ s/\\x8d\\n//g;\n"
      "  print \"$name \", ($note eq $want[$i] ? 'ok' : \"<$note>\"), \"\\n\"; }\n";
  WriteFile("read.pl", pl);
  EXPECT_EQ(Run("perl " + dir_ + "/read.pl " + t + ".dbf " + dir_ + "/want.txt"), expected);
}

TEST_P(MemoRoundTrip, XBaseMemosReadByDbtool) {
  const std::string level = GetParam();
  const char* version = level == "3" ? "3" : level == "4" ? "0x8b" : "0xf5";
  WriteFile("want.txt", Joined());
  std::string pl = std::string(kReadWant) +
      "my $t = XBase->create(name => $ARGV[0], version => " + version + ", "
      "field_names => ['NAME', 'NOTE'], field_types => ['C', 'M'], field_lengths => [6, 10],"
      " field_decimals => [0, 0]) or die XBase->errstr;\n"
      "for my $i (0 .. $#want) { $t->set_record($i, \"R$i\", $want[$i] eq '' ? undef : $want[$i]); }\n"
      "$t->close;\n";
  WriteFile("write.pl", pl);
  Run("perl " + dir_ + "/write.pl " + dir_ + "/x.dbf " + dir_ + "/want.txt");
  EXPECT_EQ(Tool("dump " + dir_ + "/x.dbf"), "NAME,NOTE\n" + Rows());

  // Values added by dbtool to XBase's memo file (its block size and free list) read back.
  WriteFile("more.csv", "Name,Note\nR5," + std::string(900, 'a') + "\n");
  Tool("append " + dir_ + "/x.dbf < " + dir_ + "/more.csv");
  WriteFile("read.pl", std::string(kReadWant) +
                           "my $t = XBase->new($ARGV[0]) or die XBase->errstr;\n"
                           "my (undef, $name, $note) = $t->get_record($t->last_record);\n"
                           "$note =~ s/\\x8d\\n//g; print \"$name \", length($note), \"\\n\";\n");
  EXPECT_EQ(Run("perl " + dir_ + "/read.pl " + dir_ + "/x.dbf " + dir_ + "/want.txt"), "R5 900\n");
}

INSTANTIATE_TEST_SUITE_P(Levels, MemoRoundTrip, ::testing::Values("3", "4", "fox"));

}  // namespace
