// Reading help sources (compiler/source.h).
#include "source.h"

#include <strings.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "helpengine/macros.h"
#include "win/text.h"

namespace helpengine {

namespace {

// A place in the sources for a fault message. The file pointer is borrowed from the SourceFile
// being read, so the sources must outlive the compiler; null marks a fault of the help as a whole,
// which Error prefixes with "help: ".
struct Where {
  const std::string* file;
  int line;
};

// Builds the help file in one pass over the source lines. Faults are collected and reading goes
// on, so one run reports many of them. Jumps and macros are only noted with their places while
// reading, because the topic or routine they name may come later or in another source; Finish
// checks them.
class Compiler {
 public:
  explicit Compiler(std::vector<std::string>* errors) : errors_(errors) {}

  // Call once for each source, before Finish. The current topic carries over, so text at the start
  // of a source continues the last topic of the one before.
  void Read(const SourceFile& src) {
    std::istringstream in(src.text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      at_ = Where{&src.name, number};
      Line(line);
    }
    // The last paragraph may have no blank line after it; without this it would run on into the
    // next source.
    EndParagraph();
  }

  // Moves the result out, so it can succeed only once. With any fault, from reading or from these
  // checks, *out is left untouched.
  bool Finish(HelpFile* out) {
    if (file_.title.empty()) Error(Where{nullptr, 0}, "no .title");
    if (!haveContents_) Error(Where{nullptr, 0}, "no .contents");
    else if (!file_.Find(file_.contents)) Error(Where{nullptr, 0}, "the contents topic " + std::to_string(file_.contents) + " does not exist");
    for (const auto& [where, target] : jumps_)
      if (!file_.Find(target)) Error(where, "the jump's topic " + std::to_string(target) + " does not exist");
    for (const auto& [where, macro] : macros_) CheckMacro(where, macro);
    if (!errors_->empty()) return false;
    *out = std::move(file_);
    return true;
  }

 private:
  void Error(const Where& w, const std::string& what) {
    std::string at = w.file ? *w.file + ":" + std::to_string(w.line) + ": " : std::string("help: ");
    errors_->push_back(at + what);
  }
  void Error(const std::string& what) { Error(at_, what); }

  // Source text (UTF-8) as the file's ANSI text; characters outside Windows-1252 are faults.
  std::string Ansi(const std::string& utf8) {
    std::string ansi = WinUtf8ToAnsi(utf8);
    // A character lost in the conversion shows up as a difference when the text is converted back.
    if (WinAnsiToUtf8(ansi) != utf8) Error("a character that Windows-1252 cannot hold: " + utf8);
    return ansi;
  }

  static std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
  }

  // A number: decimal or 0x hex terms joined by '+'.
  bool Number(const std::string& text, uint32_t* value) {
    // 64 bits wide, so that a sum past 32 bits is seen below: 0xFFFFFFFF+1 is refused instead of
    // becoming 0.
    uint64_t sum = 0;
    std::string s = Trim(text);
    if (s.empty()) return false;
    size_t p = 0;
    for (;;) {
      size_t end;
      uint64_t term;
      try {
        // Base 0 lets the prefix choose hex. "0x100 + 5" takes 256, steps over " + ", takes 5 and
        // gives 261. After a trailing '+' nothing is left to read, stoull throws and the text is
        // refused.
        term = std::stoull(s.substr(p), &end, 0);
      } catch (...) {
        return false;
      }
      if (end == 0) return false;
      sum += term;
      p += end;
      while (p < s.size() && s[p] == ' ') ++p;
      if (p == s.size()) break;
      if (s[p] != '+') return false;
      ++p;
      while (p < s.size() && s[p] == ' ') ++p;
    }
    if (sum > 0xFFFFFFFFull) return false;
    *value = static_cast<uint32_t>(sum);
    return true;
  }

  // Numbers are unique over all topics of all sources, and one topic may have several.
  void AddContext(uint32_t c) {
    if (!contexts_.insert(c).second) Error("context number " + std::to_string(c) + " is used twice");
    topic().contexts.push_back(c);
  }

  // Needs at least one topic; callers have just added one or have checked inTopic_.
  Topic& topic() { return file_.topics.back(); }

  void Directive(const std::string& line) {
    size_t sp = line.find(' ');
    std::string word = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : Trim(line.substr(sp + 1));
    if (word == ".title") {
      file_.title = Ansi(rest);
    } else if (word == ".contents") {
      if (!Number(rest, &file_.contents)) Error("a context number expected");
      haveContents_ = true;
    } else if (word == ".routine") {
      std::istringstream words(rest);
      Routine r;
      std::string extra;
      words >> r.library >> r.name >> r.format;
      RoutineFormat format;
      std::string why;
      if (r.format.empty() || (words >> extra)) Error(".routine needs a library, a routine and a format");
      else if (!ParseRoutineFormat(r.format, &format, &why)) Error(why);
      else {
        // Keyed in upper case, as CheckMacro looks it up, so names that differ only in case clash.
        if (routines_.count(Upper(r.name))) Error("the routine " + r.name + " is registered twice");
        routines_[Upper(r.name)] = format;
        file_.routines.push_back(r);
      }
    } else if (word == ".topic") {
      // Must come before the new topic is added: EndParagraph appends to the last topic, and the
      // old topic's text would land in the new one.
      EndParagraph();
      size_t split = rest.find(' ');
      uint32_t c;
      // Added before its number is checked, so that after a bad number the lines below still have
      // a topic and cause no further faults.
      file_.topics.emplace_back();
      inTopic_ = true;
      if (!Number(rest.substr(0, split), &c)) {
        Error("a context number expected");
        return;
      }
      AddContext(c);
      // The number ends at the first space, so a sum here is written without spaces: "0x100+5
      // Title" is topic 261, but "0x100 + 5 Title" is topic 256 titled "+ 5 Title".
      topic().title = Ansi(split == std::string::npos ? "" : Trim(rest.substr(split)));
      if (topic().title.empty()) Error("the topic has no title");
    } else if (word == ".context" || word == ".keywords") {
      if (!inTopic_) {
        Error(word + " outside a topic");
        return;
      }
      if (word == ".context") {
        uint32_t c;
        if (!Number(rest, &c)) Error("a context number expected");
        else AddContext(c);
        return;
      }
      std::istringstream parts(rest);
      std::string k;
      // Empty keywords are dropped: "a; b;;c" gives a, b and c.
      while (std::getline(parts, k, ';'))
        if (!Trim(k).empty()) topic().keywords.push_back(Ansi(Trim(k)));
    } else {
      Error("unknown directive " + word);
    }
  }

  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  void Line(const std::string& line) {
    // Comments count only from the first column and do not end a paragraph, so text goes on across
    // them.
    if (!line.empty() && line[0] == ';') return;
    if (!line.empty() && line[0] == '.') {
      Directive(line);
      return;
    }
    if (Trim(line).empty()) {
      EndParagraph();
      return;
    }
    if (!inTopic_) {
      Error("text outside a topic");
      return;
    }
    if (line.rfind("= ", 0) == 0) {
      EndParagraph();
      paraAt_ = at_;
      pending_ = Trim(line.substr(2));
      kind_ = ParagraphKind::Heading;
      // A heading is one line long. Ending it here also sets the kind back to Text for the next
      // line.
      EndParagraph();
      return;
    }
    if (line.rfind("- ", 0) == 0) {
      EndParagraph();
      paraAt_ = at_;
      pending_ = Trim(line.substr(2));
      kind_ = ParagraphKind::Bullet;
      // Left open, since lines indented by two spaces or more continue the bullet.
      return;
    }
    // An unindented line after a bullet starts an ordinary paragraph.
    if (kind_ == ParagraphKind::Bullet && !pending_.empty() && line.rfind("  ", 0) != 0) EndParagraph();
    // Only the first line sets the place, so a hotspot fault is reported where its paragraph
    // began.
    if (pending_.empty()) paraAt_ = at_;
    else pending_ += ' ';
    pending_ += Trim(line);
  }

  // With nothing pending this adds no paragraph and only resets the kind, so it may be called at
  // any boundary.
  void EndParagraph() {
    if (!pending_.empty() && inTopic_) {
      Paragraph p;
      p.kind = kind_;
      Runs(pending_, &p.runs);
      topic().paragraphs.push_back(std::move(p));
    }
    pending_.clear();
    kind_ = ParagraphKind::Text;
  }

  // Splits a paragraph's text into its runs.
  void Runs(const std::string& text, std::vector<Run>* runs) {
    std::string plain;
    // Text gathered so far becomes one run. It has to go out before a hotspot's run is added, or
    // the runs would change order.
    auto flush = [&] {
      if (!plain.empty()) runs->push_back(Run{RunKind::Text, Ansi(plain), 0, ""});
      plain.clear();
    };
    for (size_t i = 0; i < text.size();) {
      if (text[i] != '{') {
        plain.push_back(text[i++]);
        continue;
      }
      // A doubled brace stands for one literal '{'.
      if (i + 1 < text.size() && text[i + 1] == '{') {
        plain.push_back('{');
        i += 2;
        continue;
      }
      size_t close = text.find('}', i);
      if (close == std::string::npos) {
        Error(paraAt_, "a '{' without its '}'");
        return;
      }
      std::string inner = text.substr(i + 1, close - i - 1);
      i = close + 1;
      // The last bar splits off the text, so a macro may itself contain '|' but the shown text may
      // not.
      size_t bar = inner.rfind('|');
      size_t sp = inner.find(' ');
      // "jump 0x10|See also" has its space at 4 and its bar at 9, giving the target "0x10". A
      // first space after the bar means no target, and would make the length computed below wrap
      // around.
      if (bar == std::string::npos || sp == std::string::npos || sp > bar) {
        Error(paraAt_, "a hotspot is {jump NUMBER|text} or {macro MACRO|text}");
        continue;
      }
      std::string kind = inner.substr(0, sp), target = Trim(inner.substr(sp + 1, bar - sp - 1));
      Run run;
      run.text = Ansi(Trim(inner.substr(bar + 1)));
      if (run.text.empty()) Error(paraAt_, "a hotspot without text");
      if (kind == "jump") {
        run.kind = RunKind::Jump;
        if (!Number(target, &run.context)) Error(paraAt_, "a context number expected in the jump");
        else jumps_.push_back({paraAt_, run.context});
      } else if (kind == "macro") {
        run.kind = RunKind::Macro;
        run.macro = Ansi(target);
        macros_.push_back({paraAt_, run.macro});
      } else {
        Error(paraAt_, "unknown hotspot kind " + kind);
        continue;
      }
      flush();
      runs->push_back(std::move(run));
    }
    flush();
  }

  void CheckMacro(const Where& where, const std::string& text) {
    std::vector<MacroCall> calls;
    std::string why;
    if (!ParseMacros(text, &calls, &why)) {
      Error(where, "macro " + text + ": " + why);
      return;
    }
    for (const MacroCall& call : calls) {
      std::string types;
      // Built-in macros come first, so a registered routine of the same name does not replace one.
      if (const char* builtIn = BuiltInMacroFormat(call.name)) {
        types = builtIn;
      } else {
        auto it = routines_.find(Upper(call.name));
        if (it == routines_.end()) {
          Error(where, "macro " + call.name + " is neither built in nor a registered routine");
          continue;
        }
        types = it->second.args;
      }
      // The format has one character for each argument; equal counts keep the indexing below in
      // range.
      if (call.args.size() != types.size()) {
        Error(where, "macro " + call.name + " takes " + std::to_string(types.size()) + " arguments");
        continue;
      }
      for (size_t i = 0; i < types.size(); ++i) {
        const MacroArg& a = call.args[i];
        // An unknown variable has no type to compare, so it gets its own message.
        if (a.kind == MacroArg::Kind::Name && !MacroVariableType(a.text))
          Error(where, "unknown variable " + a.text + " in " + call.name);
        else if (!MacroArgFits(a, types[i]))
          Error(where, "argument " + std::to_string(i + 1) + " of " + call.name + " does not fit its type");
      }
    }
  }

  std::vector<std::string>* errors_;
  HelpFile file_;
  bool haveContents_ = false;
  bool inTopic_ = false;
  // The joined lines of the open paragraph; empty when none is open.
  std::string pending_;
  ParagraphKind kind_ = ParagraphKind::Text;
  std::set<uint32_t> contexts_;
  std::map<std::string, RoutineFormat> routines_;
  std::vector<std::pair<Where, uint32_t>> jumps_;
  std::vector<std::pair<Where, std::string>> macros_;
  Where at_{nullptr, 0};
  Where paraAt_{nullptr, 0};  // where the paragraph being read began
};

}  // namespace

bool CompileHelpSources(const std::vector<SourceFile>& sources, HelpFile* file, std::vector<std::string>* errors) {
  // Finish takes an empty list as success, so faults of an earlier call must not remain.
  errors->clear();
  // One compiler serves all sources, which lets jumps and macros refer across them.
  Compiler c(errors);
  for (const SourceFile& s : sources) c.Read(s);
  return c.Finish(file);
}

}  // namespace helpengine
