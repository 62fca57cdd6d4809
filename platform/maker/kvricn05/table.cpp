// The icon table file (qzmonicn.tbl): a text file of lines
//
//   ; a comment
//   button <command> <picture> <hover help text>
//   set <name> = <command> <command> ...        (0 leaves a gap)
//
// Commands are numbers from 1 to 65535; lines longer than 255 characters, unknown words
// and malformed numbers are skipped. A set only keeps commands that have a button line.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "manager.h"

namespace icn {

namespace {

bool ParseCommand(const std::string& word, WORD* out) {
  if (word.empty() || word.size() > 5) return false;
  char* end = nullptr;
  const long v = strtol(word.c_str(), &end, 10);
  if (*end || v < 0 || v > 0xFFFF) return false;
  *out = static_cast<WORD>(v);
  return true;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

const TableButton* IconTable::Find(WORD command) const {
  for (const TableButton& b : buttons)
    if (b.command == command) return &b;
  return nullptr;
}

bool ReadIconTable(const char* hostPath, IconTable* table) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return false;
  *table = IconTable{};
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > 255) continue;
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "button") {
      TableButton b;
      std::string number;
      words >> number >> b.picture;
      if (!ParseCommand(number, &b.command) || b.command == 0 || b.picture.empty() || table->Find(b.command)) continue;
      std::getline(words, b.help);
      b.help = Trim(b.help);
      table->buttons.push_back(b);
    } else if (kind == "set") {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      IconSet set;
      set.name = Trim(line.substr(3, eq - 3));
      if (set.name.empty() || set.name.size() > 119) continue;
      std::istringstream list(line.substr(eq + 1));
      std::string word;
      WORD command = 0;
      while (list >> word) {
        if (!ParseCommand(word, &command)) continue;
        if (command == 0 || table->Find(command)) set.commands.push_back(command);
      }
      table->sets.push_back(set);
    }
  }
  return true;
}

}  // namespace icn
