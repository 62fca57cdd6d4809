// An independent reading of generated statistics attachments for the tests: splits lines
// and records by the line grammar alone, knowing nothing of how the generator made them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "generator.h"

namespace statgen_test {

struct Line {
  std::string indent, name, value, eol;  // eol: "\n", "\r\n" or "" for a cut last line
  size_t length = 0;                     // bytes including the line end
};

struct TextRecord {
  int type = 0, endType = -1;  // endType -1: no end line
  std::vector<Line> lines;     // between the begin and end lines
  std::string Value(const std::string& name) const {
    for (const Line& l : lines)
      if (l.name == name) return l.value;
    return "";
  }
};

// Splits an attachment into lines; a line that does not follow the grammar gets an empty
// name and its whole text as the value.
inline std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    const bool cut = lf == std::string::npos;
    if (cut) lf = text.size();
    std::string body = text.substr(pos, lf - pos);
    Line line;
    line.eol = cut ? "" : "\n";
    if (!body.empty() && body.back() == '\r') {
      body.pop_back();
      line.eol = "\r" + line.eol;
    }
    line.length = lf - pos + (cut ? 0 : 1);
    size_t i = body.find_first_not_of(" \t");
    if (i == std::string::npos) i = body.size();
    line.indent = body.substr(0, i);
    const size_t eq = body.find('=', i);
    if (body.compare(i, 7, "Stat: /") == 0 && eq != std::string::npos) {
      line.name = body.substr(i + 7, eq - i - 7);
      line.value = body.substr(eq + 1);
    } else {
      line.value = body;
    }
    out.push_back(line);
    pos = lf + 1;
  }
  return out;
}

inline std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

inline std::vector<TextRecord> SplitRecords(const std::string& text) {
  std::vector<TextRecord> out;
  for (const Line& line : SplitLines(text)) {
    const std::string name = Lower(line.name);
    if (name == "rcdbeg") {
      out.push_back(TextRecord{std::stoi(line.value), -1, {}});
    } else if (name == "rcdend" && !out.empty()) {
      out.back().endType = std::stoi(line.value);
    } else if (!out.empty()) {
      Line l = line;
      l.name = name;
      out.back().lines.push_back(l);
    }
  }
  return out;
}

// Every message of a run.
inline std::vector<statgen::StatMessage> Generate(const statgen::Options& options,
                                             statgen::Summary* summary = nullptr) {
  statgen::Generator generator(options);
  std::vector<statgen::StatMessage> out;
  statgen::StatMessage m;
  while (generator.Next(&m)) out.push_back(m);
  if (summary) *summary = generator.summary();
  return out;
}

}  // namespace statgen_test
