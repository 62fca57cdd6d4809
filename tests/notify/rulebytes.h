// Rule files written by hand from the record layout of TALWIEWN.CFG, for comparing the
// bytes the program writes.
#pragma once

#include <string>

// Archive bytes written by hand from the file's record layout.
class Bytes {
 public:
  Bytes& B(int b) { s_ += static_cast<char>(b); return *this; }
  Bytes& W(int w) { return B(w & 0xFF).B((w >> 8) & 0xFF); }
  Bytes& D(unsigned d) { return W(d & 0xFFFF).W(d >> 16); }
  Bytes& Str(const std::string& t) {
    if (t.size() < 255) B(static_cast<int>(t.size()));
    else B(0xFF).W(static_cast<int>(t.size()));
    s_ += t;
    return *this;
  }
  // A new class record: the tag, the schema and the name.
  Bytes& Class(int schema, const std::string& name) {
    W(0xFFFF).W(schema).W(static_cast<int>(name.size()));
    s_ += name;
    return *this;
  }
  Bytes& ClassRef(int index) { return W(0x8000 | index); }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

// The default file: 15 rules, each with the default action list; the class indexes are
// those the worked example gives (the list 3, the actions 5, 7, 9, 11, 13, 17, the
// recipient list 15).
inline std::string DefaultFile() {
  struct Rule {
    const char* cls;
    int enabled;
    int width;  // bytes of the threshold
    unsigned threshold;
  } rules[] = {
      {"CNotifyPOSize", 1, 4, 1000},          {"CNotifyPOMsgStore", 1, 2, 100},
      {"CNotifyPOReclaim", 1, 0, 0},          {"CNotifyPOLicense", 0, 2, 10},
      {"CNotifyPOStatusInfo", 1, 2, 60},      {"CNotifyKYVPOError", 1, 0, 0},
      {"CNotifyKYVPOErrRate", 1, 2, 0},       {"CNotifyKYVPOOpLast", 1, 2, 5},
      {"CNotifyKYVPODirUpdate", 1, 2, 5},     {"CNotifyRouterConnTransErr", 1, 2, 10},
      {"CNotifyRouterConnFail", 1, 0, 0},     {"CNotifyRouterConnLANCall", 1, 2, 20},
      {"CNotifyRouterConnTelecom", 1, 2, 40}, {"CNotifyRouterConnSendFail", 1, 2, 5},
      {"CNotifyMsgQueueSize", 1, 2, 15},
  };
  Bytes b;
  b.W(15);
  bool first = true;
  for (const Rule& r : rules) {
    b.Class(1, r.cls).B(r.enabled);
    if (first) {
      b.Class(0, "CObList").W(6);
      b.Class(1, "CAddObjtoViewAction").B(0).Str("");
      b.Class(1, "CHiLiteAction").B(1).W(0);
      b.Class(1, "CAlertBoxAction").B(0);
      b.Class(1, "CBeepAction").B(1);
      b.Class(1, "CSendMailAction").B(0).Class(0, "CStringList").W(0);
      b.Class(1, "CPageAction").B(0).ClassRef(15).W(0).B(1);
    } else {
      b.ClassRef(3).W(6);
      b.ClassRef(5).B(0).Str("");
      b.ClassRef(7).B(1).W(0);
      b.ClassRef(9).B(0);
      b.ClassRef(11).B(1);
      b.ClassRef(13).B(0).ClassRef(15).W(0);
      b.ClassRef(17).B(0).ClassRef(15).W(0).B(1);
    }
    if (r.width == 4) b.D(r.threshold);
    if (r.width == 2) b.W(static_cast<int>(r.threshold));
    first = false;
  }
  return b.str();
}
