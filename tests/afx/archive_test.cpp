// The archive format: the files of the system byte for byte in both directions, and the
// rejection of malformed archives.
#include <gtest/gtest.h>

#include <string>

#include "afxcoll.h"
#include "testutil.h"

namespace {

// Small classes with the names, schemas and fields of the rule file's classes, the
// attachment queue's entries and a map node; the real classes live with their owners.
class CAction : public CObject {
  DECLARE_SERIAL(CAction)
 public:
  // One byte in the archive. The derived actions call CAction::Serialize before their own fields,
  // so this byte stands first in the data of each action.
  BYTE m_enabled = 0;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) ar << m_enabled; else ar >> m_enabled;
  }
};
class CAddObjtoViewAction : public CAction {
  DECLARE_SERIAL(CAddObjtoViewAction)
 public:
  CString m_map;
  // The base part goes first in both directions, and the load branch must mirror the store branch.
  // A fresh action gives two bytes: 0x00 for m_enabled and 0x00 for the length of the empty
  // string.
  void Serialize(CArchive& ar) override {
    CAction::Serialize(ar);
    if (ar.IsStoring()) ar << m_map; else ar >> m_map;
  }
};
class CHiLiteAction : public CAction {
  DECLARE_SERIAL(CHiLiteAction)
 public:
  // A WORD, so an enabled action at level 0 is stored as 0x01, 0x00, 0x00.
  WORD m_level = 0;
  void Serialize(CArchive& ar) override {
    CAction::Serialize(ar);
    if (ar.IsStoring()) ar << m_level; else ar >> m_level;
  }
};
// Without a Serialize of its own it stores just the enabled byte of CAction, but still under its
// own class name, so loading creates the right type.
class CAlertBoxAction : public CAction {
  DECLARE_SERIAL(CAlertBoxAction)
};
class CBeepAction : public CAction {
  DECLARE_SERIAL(CBeepAction)
};
class CSendMailAction : public CAction {
  DECLARE_SERIAL(CSendMailAction)
 public:
  // Owned. It is made with the object so that an action never loaded stores an empty list, a class
  // tag and a zero count, and not a null reference.
  CStringList* m_to = new CStringList(10);
  ~CSendMailAction() override { delete m_to; }
  void Serialize(CArchive& ar) override {
    CAction::Serialize(ar);
    if (ar.IsStoring()) {
      ar << m_to;
    } else {
      // The list made by the constructor is replaced by the one the archive creates, so it has to
      // go first. The pointer is cleared before the read because the read may throw, and the
      // destructor would then delete the old list a second time.
      delete m_to;
      m_to = nullptr;
      ar >> m_to;
    }
  }
};
class CPageAction : public CAction {
  DECLARE_SERIAL(CPageAction)
 public:
  CStringList* m_to = new CStringList(10);
  BYTE m_short = 1;
  ~CPageAction() override { delete m_to; }
  void Serialize(CArchive& ar) override {
    CAction::Serialize(ar);
    if (ar.IsStoring()) {
      // The flag follows the list, so in the rule file the last byte of a page action is m_short,
      // after the count of its recipients.
      ar << m_to << m_short;
    } else {
      delete m_to;
      m_to = nullptr;
      ar >> m_to >> m_short;
    }
  }
};

// Frees a list together with its elements, as CObList holds bare pointers and does not delete them
// itself. Null is accepted because a rule has no list until one is assigned or loaded.
void DeleteObjects(CObList* list) {
  if (!list) return;
  while (!list->IsEmpty()) delete list->RemoveHead();
  delete list;
}

class CNotifyObject : public CObject {
  DECLARE_SERIAL(CNotifyObject)
 public:
  BYTE m_enabled = 0;
  // Owned with its elements and freed by the destructor. It stays null until MakeRule or a load
  // sets it.
  CObList* m_actions = nullptr;
  ~CNotifyObject() override { DeleteObjects(m_actions); }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_enabled << m_actions;
    } else {
      // Overwrites m_actions without freeing it, so loading expects a newly created object whose
      // pointer is still null, which is what the archive makes.
      ar >> m_enabled >> m_actions;
    }
  }
};
class CNotifyPO : public CNotifyObject {
  DECLARE_SERIAL(CNotifyPO)
};
class CNotifyPOSize : public CNotifyPO {
  DECLARE_SERIAL(CNotifyPOSize)
 public:
  // Stored as four bytes after the enabled byte and the action list: 1000 becomes 0xE8, 0x03,
  // 0x00, 0x00.
  DWORD m_threshold = 0;
  void Serialize(CArchive& ar) override {
    CNotifyPO::Serialize(ar);
    if (ar.IsStoring()) ar << m_threshold; else ar >> m_threshold;
  }
};
class CNotifyPOMsgStore : public CNotifyPO {
  DECLARE_SERIAL(CNotifyPOMsgStore)
 public:
  // Two bytes here against four in CNotifyPOSize, so 100 becomes 0x64, 0x00.
  // CutListKeepsCompleteElements relies on this width when it cuts the last field off.
  WORD m_threshold = 0;
  void Serialize(CArchive& ar) override {
    CNotifyPO::Serialize(ar);
    if (ar.IsStoring()) ar << m_threshold; else ar >> m_threshold;
  }
};

class CAttachment : public CObject {
  DECLARE_SERIAL(CAttachment)
};
class CFileReadAttachment : public CAttachment {
  DECLARE_SERIAL(CFileReadAttachment)
 public:
  CString m_name, m_path;
  DWORD m_position = 0;
  WORD m_done = 0;
  void Serialize(CArchive& ar) override {
    // The archive order is name, position, path, done, which is not the order of declaration.
    // Changing it on either side breaks the golden bytes of SavedQueueWithThreeEntries.
    if (ar.IsStoring()) ar << m_name << m_position << m_path << m_done;
    else ar >> m_name >> m_position >> m_path >> m_done;
  }
};

// A class that is registered but not serialisable, and one with a back-pointer.
class CPlain : public CObject {
  // Gives run-time creation by name but no schema for archives, so the archive must refuse the
  // class even though it is registered. The "not serialisable" case below uses it.
  DECLARE_DYNCREATE(CPlain)
};
class CNode : public CObject {
  DECLARE_SERIAL(CNode)
 public:
  CNode* m_peer = nullptr;  // not owned
  LONG m_value = 0;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_value << m_peer;
    } else {
      CObject* p;
      ar >> m_value >> p;
      // The peer may be a node whose own Serialize is still running, so the pointer is just kept
      // and nothing is read through it here. If either read throws, m_peer remains null.
      m_peer = static_cast<CNode*>(p);
    }
  }
};

// The last argument is the schema, written after the 0xFFFF tag of a new class and compared on
// loading. Just the schema of the object's own class is stored: CNotifyPOSize writes 1 although
// its base CNotifyPO has 3.
IMPLEMENT_SERIAL(CAction, CObject, 1)
IMPLEMENT_SERIAL(CAddObjtoViewAction, CAction, 1)
IMPLEMENT_SERIAL(CHiLiteAction, CAction, 1)
IMPLEMENT_SERIAL(CAlertBoxAction, CAction, 1)
IMPLEMENT_SERIAL(CBeepAction, CAction, 1)
IMPLEMENT_SERIAL(CSendMailAction, CAction, 1)
IMPLEMENT_SERIAL(CPageAction, CAction, 1)
IMPLEMENT_SERIAL(CNotifyObject, CObject, 3)
IMPLEMENT_SERIAL(CNotifyPO, CNotifyObject, 3)
IMPLEMENT_SERIAL(CNotifyPOSize, CNotifyPO, 1)
IMPLEMENT_SERIAL(CNotifyPOMsgStore, CNotifyPO, 1)
IMPLEMENT_SERIAL(CAttachment, CObject, 1)
IMPLEMENT_SERIAL(CFileReadAttachment, CAttachment, 2)
IMPLEMENT_DYNCREATE(CPlain, CObject)
IMPLEMENT_SERIAL(CNode, CObject, 1)

// The six actions of a fresh rule, in their fixed order.
CObList* DefaultActions() {
  // The caller takes over the list and its actions; MakeRule hands them to a rule, whose
  // destructor frees them. The order decides the class indexes in kRuleFile, so moving an action
  // changes the expected tags too.
  auto* list = new CObList(10);
  list->AddTail(new CAddObjtoViewAction);
  auto* hilite = new CHiLiteAction;
  // Highlighting and the beep are the two actions switched on. The others keep 0, which gives the
  // pattern of enabled bytes in kRuleFile.
  hilite->m_enabled = 1;
  list->AddTail(hilite);
  list->AddTail(new CAlertBoxAction);
  auto* beep = new CBeepAction;
  beep->m_enabled = 1;
  list->AddTail(beep);
  list->AddTail(new CSendMailAction);
  list->AddTail(new CPageAction);
  return list;
}

// A template because m_threshold is declared separately in the two rule classes, as a DWORD and as
// a WORD. The cast takes the type of the field, so a value above 65535 would be cut for
// CNotifyPOMsgStore.
template <class Rule>
Rule* MakeRule(int threshold) {
  auto* r = new Rule;
  r->m_enabled = 1;
  r->m_actions = DefaultActions();
  r->m_threshold = static_cast<decltype(r->m_threshold)>(threshold);
  return r;
}

// The start of a rule file with the two first default rules.
const Bytes kRuleFile = [] {
  // Starts with the count 2, as the outer list is serialized directly and has no tag. A new class
  // is 0xFFFF, schema, name length and name; classes and objects share one numbering from 1.
  // CNotifyPOSize is class 1 and its rule object 2, CObList is 3 and the action list 4,
  // CAddObjtoViewAction is 5 and so on. A known class is later named by its index with the high
  // bit set: 0x03, 0x80 is CObList again, and 0x0F, 0x80 is CStringList, number 15.
  Bytes b = B({0x02, 0x00,
               0xFF, 0xFF, 0x01, 0x00, 0x0D, 0x00, "CNotifyPOSize", 0x01,
               0xFF, 0xFF, 0x00, 0x00, 0x07, 0x00, "CObList", 0x06, 0x00,
               0xFF, 0xFF, 0x01, 0x00, 0x13, 0x00, "CAddObjtoViewAction", 0x00, 0x00,
               0xFF, 0xFF, 0x01, 0x00, 0x0D, 0x00, "CHiLiteAction", 0x01, 0x00, 0x00,
               0xFF, 0xFF, 0x01, 0x00, 0x0F, 0x00, "CAlertBoxAction", 0x00,
               0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00, "CBeepAction", 0x01,
               0xFF, 0xFF, 0x01, 0x00, 0x0F, 0x00, "CSendMailAction", 0x00,
               0xFF, 0xFF, 0x00, 0x00, 0x0B, 0x00, "CStringList", 0x00, 0x00,
               0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00, "CPageAction", 0x00, 0x0F, 0x80, 0x00, 0x00, 0x01,
               0xE8, 0x03, 0x00, 0x00,
               0xFF, 0xFF, 0x01, 0x00, 0x11, 0x00, "CNotifyPOMsgStore", 0x01,
               0x03, 0x80, 0x06, 0x00,
               0x05, 0x80, 0x00, 0x00,
               0x07, 0x80, 0x01, 0x00, 0x00,
               0x09, 0x80, 0x00,
               0x0B, 0x80, 0x01,
               0x0D, 0x80, 0x00, 0x0F, 0x80, 0x00, 0x00,
               0x11, 0x80, 0x00, 0x0F, 0x80, 0x00, 0x00, 0x01,
               0x64, 0x00});
  return b;
}();

// Returns what ob writes through its own Serialize, without a class tag or index for ob itself.
// The object numbering therefore begins with the first element inside it.
Bytes Store(CObject& ob, int bufSize = 512) {
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store, bufSize);
    ob.Serialize(ar);
    // Output is buffered, so the archive has to be finished before Content reads the file, or the
    // last bytes would be missing.
    ar.Close();
  }
  return Content(f);
}

TEST(ArchiveGolden, RuleFileBothWays) {
  CObList rules(10);
  rules.AddTail(MakeRule<CNotifyPOSize>(1000));
  rules.AddTail(MakeRule<CNotifyPOMsgStore>(100));
  EXPECT_EQ(Store(rules), kRuleFile);

  CMemFile f;
  Fill(f, kRuleFile);
  CObList loaded(10);
  {
    CArchive ar(&f, CArchive::load, 512);
    loaded.Serialize(ar);
  }
  ASSERT_EQ(loaded.GetCount(), 2);
  auto* r1 = static_cast<CNotifyPOSize*>(loaded.GetHead());
  // Checked before any member is used, because the static_cast above does not verify the type. A
  // wrong class ends the test here instead of reading foreign memory.
  ASSERT_TRUE(r1->IsKindOf(RUNTIME_CLASS(CNotifyPOSize)));
  EXPECT_EQ(r1->m_threshold, 1000u);
  ASSERT_EQ(r1->m_actions->GetCount(), 6);
  auto* page = static_cast<CPageAction*>(r1->m_actions->GetTail());
  ASSERT_TRUE(page->IsKindOf(RUNTIME_CLASS(CPageAction)));
  ASSERT_NE(page->m_to, nullptr);  // an empty list is an object, never null
  EXPECT_EQ(page->m_to->GetCount(), 0);
  EXPECT_EQ(page->m_short, 1);
  EXPECT_EQ(static_cast<CNotifyPOMsgStore*>(loaded.GetTail())->m_threshold, 100);
  // Storing the loaded rules again must give the same bytes, which also covers the fields not
  // compared one by one above.
  EXPECT_EQ(Store(loaded), kRuleFile);
  while (!loaded.IsEmpty()) delete loaded.RemoveHead();
  while (!rules.IsEmpty()) delete rules.RemoveHead();
}

TEST(ArchiveGolden, SavedQueueWithThreeEntries) {
  // The two lengths lie on either side of the limit of the short string form: 254 is stored as the
  // single byte 0xFE, 255 as 0xFF followed by the WORD 0x00FF.
  const std::string name254(254, 'A'), name255(255, 'B');
  CObList queue(10);
  const char* paths[] = {"C:\\DB\\1.ATT", "C:\\DB\\2.ATT", "C:\\DB\\3.ATT"};
  const char* names[] = {"QZMSTAT", name254.c_str(), name255.c_str()};
  for (int i = 0; i < 3; ++i) {
    auto* e = new CFileReadAttachment;
    e->m_name = names[i];
    e->m_path = paths[i];
    // Four different bytes make a wrong byte order visible: the file must hold 0x04, 0x03, 0x02,
    // 0x01.
    e->m_position = i == 1 ? 0x01020304 : 0;
    e->m_done = i == 2;
    queue.AddTail(e);
  }
  // The first entry names its class in full and makes it number 1, so the second and third begin
  // with 0x01, 0x80. Each path is 11 characters long, hence the 0x0B before it.
  Bytes expected = B({0x03, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x13, 0x00, "CFileReadAttachment",
                      0x07, "QZMSTAT", 0, 0, 0, 0, 0x0B, "C:\\DB\\1.ATT", 0, 0,
                      0x01, 0x80, 0xFE, name254.c_str(), 0x04, 0x03, 0x02, 0x01,
                      0x0B, "C:\\DB\\2.ATT", 0, 0,
                      0x01, 0x80, 0xFF, 0xFF, 0x00, name255.c_str(), 0, 0, 0, 0,
                      0x0B, "C:\\DB\\3.ATT", 1, 0});
  ScratchDir dir;
  std::string path = dir.Path("SAVED.MSG");
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&f, CArchive::store, 512);
    queue.Serialize(ar);
    // The archive is closed before the file because closing writes its buffered bytes into f,
    // which must still be open then.
    ar.Close();
    f.Close();
  }
  EXPECT_EQ(ReadHostFile(path), expected);

  CObList loaded(10);
  {
    CFile f(path.c_str(), CFile::modeReadWrite);
    CArchive ar(&f, CArchive::load, 512);
    loaded.Serialize(ar);
  }
  ASSERT_EQ(loaded.GetCount(), 3);
  POSITION pos = loaded.GetHeadPosition();
  for (int i = 0; i < 3; ++i) {
    auto* e = static_cast<CFileReadAttachment*>(loaded.GetNext(pos));
    EXPECT_EQ(e->m_name, names[i]);
    EXPECT_EQ(e->m_path, paths[i]);
    EXPECT_EQ(e->m_done, i == 2);
  }
  EXPECT_EQ(static_cast<CFileReadAttachment*>(loaded.GetAt(loaded.FindIndex(1)))->m_position,
            0x01020304u);
  while (!loaded.IsEmpty()) delete loaded.RemoveHead();
  while (!queue.IsEmpty()) delete queue.RemoveHead();
}

// The map configuration file with no map: version 3, the main window's placement, count 0;
// it is read in two stages through one archive with a 2048-byte buffer.
TEST(ArchiveGolden, MapFileWithoutMaps) {
  ScratchDir dir;
  std::string path = dir.Path("TALWIEWM.CFG");
  // The third and fourth values are negative coordinates kept as WORDs: 0xFFFF is -1 and 0xFFF8 is
  // -8.
  const WORD place[8] = {10, 20, 0xFFFF, 0xFFF8, 100, 50, 700, 550};
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
    CArchive ar(&f, CArchive::store, 512);
    ar << static_cast<BYTE>(3) << static_cast<DWORD>(1);
    for (WORD w : place) ar << w;
    ar << static_cast<WORD>(0);
    ar.Close();
    f.Close();
  }
  Bytes expected = B({3, 1, 0, 0, 0, 10, 0, 20, 0, 0xFF, 0xFF, 0xF8, 0xFF, 100, 0, 50, 0,
                      0xBC, 0x02, 0x26, 0x02, 0, 0});
  // One byte of version, four for the DWORD, sixteen for the eight WORDs and two for the count
  // make 23. This guards the hand-written expectation itself.
  ASSERT_EQ(expected.size(), 23u);
  EXPECT_EQ(ReadHostFile(path), expected);

  CFile f(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
  CArchive ar(&f, CArchive::load, 2048);
  BYTE version;
  DWORD show;
  ar >> version >> show;
  WORD got[8];
  for (WORD& w : got) ar >> w;
  EXPECT_EQ(version, 3);
  EXPECT_EQ(show, 1u);
  // The archive returns the bare WORD 65528; the sign comes back with the cast to SHORT.
  EXPECT_EQ(static_cast<SHORT>(got[3]), -8);
  WORD count;
  ar >> count;
  EXPECT_EQ(count, 0);
  BYTE more;
  // The count was the last thing in the file, so one more byte must throw instead of returning
  // something left in the buffer.
  EXPECT_THROW(ar >> more, CArchiveException);
}

TEST(Archive, StringLengthForms) {
  struct Case {
    int length;
    Bytes prefix;
  };
  // Three forms by length: one byte up to 254, 0xFF and a WORD up to 0xFFFE, then 0xFF, 0xFFFF and
  // a DWORD. A length of 0xFFFF needs the last form because that WORD is the escape to it. 70000
  // is 0x00011170, stored as 0x70, 0x11, 0x01, 0x00.
  const Case cases[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {0xFFFE, {0xFF, 0xFE, 0xFF}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    CString s(static_cast<char>('a' + c.length % 26), c.length);
    CMemFile f;
    {
      CArchive ar(&f, CArchive::store);
      ar << s;
    }
    Bytes b = Content(f);
    // Must hold before the next line, which steps prefix.size() bytes into b and would run past
    // the end of a shorter result.
    ASSERT_EQ(b.size(), c.prefix.size() + c.length);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + c.prefix.size()), c.prefix);
    f.SeekToBegin();
    CArchive ar(&f, CArchive::load);
    CString back;
    ar >> back;
    EXPECT_EQ(back, s);
  }
}

TEST(Archive, NumbersAreLittleEndian) {
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    // Both fractions are exact in binary, so they can be compared with plain equality after the
    // round trip: 1.5f is 0x3FC00000 and -0.25 is 0xBFD0000000000000.
    ar << static_cast<BYTE>(0x12) << static_cast<WORD>(0x3456) << static_cast<LONG>(-2)
       << static_cast<DWORD>(0x89ABCDEF) << 1.5f << -0.25;
  }
  EXPECT_EQ(Content(f), B({0x12, 0x56, 0x34, 0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xCD, 0xAB, 0x89,
                           0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0, 0, 0, 0xD0, 0xBF}));
  f.SeekToBegin();
  CArchive ar(&f, CArchive::load);
  BYTE by;
  WORD w;
  LONG l;
  DWORD dw;
  float fl;
  double d;
  ar >> by >> w >> l >> dw >> fl >> d;
  EXPECT_EQ(by, 0x12);
  EXPECT_EQ(w, 0x3456);
  EXPECT_EQ(l, -2);
  EXPECT_EQ(dw, 0x89ABCDEFu);
  EXPECT_EQ(fl, 1.5f);
  EXPECT_EQ(d, -0.25);
}

// An object written twice is written once and then referred to by its index; loading gives
// back one object, and a back-pointer to an object still being read resolves to it.
TEST(Archive, ObjectReferences) {
  CNode a, b;
  a.m_value = 1;
  // The two nodes point at each other. Storing ends because a node gets its index before its
  // fields are written: when b is written inside a, its peer is already known as object 2 and
  // becomes a two-byte reference.
  a.m_peer = &b;
  b.m_value = 2;
  b.m_peer = &a;
  CObList list;
  list.AddTail(&a);
  list.AddTail(&b);
  list.AddTail(&a);
  Bytes bytes = Store(list);
  EXPECT_EQ(bytes, B({0x03, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00, "CNode",
                      0x01, 0, 0, 0,          // a (object 2)
                      0x01, 0x80, 0x02, 0, 0, 0,  // a's peer b (object 3)
                      0x02, 0x00,             // b's peer: a
                      0x03, 0x00,             // the list's second element: b
                      0x02, 0x00}));          // and its third: a again
  list.RemoveAll();

  CMemFile f;
  Fill(f, bytes);
  CArchive ar(&f, CArchive::load);
  CObList loaded;
  loaded.Serialize(ar);
  ASSERT_EQ(loaded.GetCount(), 3);
  auto* la = static_cast<CNode*>(loaded.GetHead());
  auto* lb = static_cast<CNode*>(loaded.GetAt(loaded.FindIndex(1)));
  EXPECT_EQ(loaded.GetTail(), la);
  EXPECT_EQ(la->m_peer, lb);
  EXPECT_EQ(lb->m_peer, la);
  EXPECT_EQ(lb->m_value, 2);
  // The loaded list has three entries but two objects, as its head and tail are the same node.
  // Deleting every entry in a loop would free that node twice.
  delete la;
  delete lb;
}

// Reading a malformed archive throws CArchiveException with the right cause.
TEST(ArchiveMalformed, RejectedWithCause) {
  const std::string name64(64, 'X');
  struct Case {
    const char* what;
    Bytes bytes;
    const CRuntimeClass* requested;
    int cause;
  };
  // The first WORD selects the path: 0xFFFF introduces a class, a set high bit refers to a class,
  // and other nonzero values refer to an object. In a CNode record the class is index 1 and the
  // node index 2, so a peer of 0x0001 names a class where an object is due, and 0x8002 an object
  // where a class is due. The endOfFile cases promise more than they hold, such as a string of 200
  // characters with two present.
  const Case cases[] = {
      {"empty", {}, nullptr, CArchiveException::endOfFile},
      {"half a tag", {0xFF}, nullptr, CArchiveException::endOfFile},
      {"class name cut", B({0xFF, 0xFF, 1, 0, 5, 0, "CNo"}), nullptr,
       CArchiveException::endOfFile},
      {"unknown class", B({0xFF, 0xFF, 1, 0, 5, 0, "CNone"}), nullptr,
       CArchiveException::badClass},
      {"name of 64", B({0xFF, 0xFF, 1, 0, 64, 0, name64.c_str()}), nullptr,
       CArchiveException::badClass},
      {"name differs in case", B({0xFF, 0xFF, 1, 0, 5, 0, "CNODE", 0, 0, 0, 0, 0, 0}), nullptr,
       CArchiveException::badClass},
      {"empty name", B({0xFF, 0xFF, 1, 0, 0, 0}), nullptr, CArchiveException::badClass},
      {"not serialisable", B({0xFF, 0xFF, 0xFF, 0xFF, 6, 0, "CPlain"}), nullptr,
       CArchiveException::badClass},
      {"abstract base", B({0xFF, 0xFF, 0xFF, 0xFF, 7, 0, "CObject"}), nullptr,
       CArchiveException::badClass},
      {"other schema", B({0xFF, 0xFF, 2, 0, 5, 0, "CNode", 0, 0, 0, 0, 0, 0}), nullptr,
       CArchiveException::badSchema},
      {"not the class asked for", B({0xFF, 0xFF, 1, 0, 5, 0, "CNode", 0, 0, 0, 0, 0, 0}),
       RUNTIME_CLASS(CObList), CArchiveException::badClass},
      {"class tag before any class", {0x01, 0x80}, nullptr, CArchiveException::badIndex},
      {"class tag 0", {0x00, 0x80}, nullptr, CArchiveException::badIndex},
      {"reference before any object", {0x01, 0x00}, nullptr, CArchiveException::badIndex},
      {"reference 0x7FFF", {0xFF, 0x7F}, nullptr, CArchiveException::badIndex},
      {"object refers to its class as object",
       B({0xFF, 0xFF, 1, 0, 5, 0, "CNode", 0, 0, 0, 0, 0x01, 0x00}), nullptr,
       CArchiveException::badIndex},
      {"class tag names an object",
       B({0xFF, 0xFF, 1, 0, 5, 0, "CNode", 0, 0, 0, 0, 0x02, 0x80}), nullptr,
       CArchiveException::badIndex},
      {"data cut", B({0xFF, 0xFF, 1, 0, 5, 0, "CNode", 0, 0}), nullptr,
       CArchiveException::endOfFile},
      {"string beyond the end", B({0xFF, 0xFF, 2, 0, 0x13, 0, "CFileReadAttachment", 200, "ab"}),
       nullptr, CArchiveException::endOfFile},
      {"huge string length",
       B({0xFF, 0xFF, 2, 0, 0x13, 0, "CFileReadAttachment", 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF,
          0xFF}),
       nullptr, CArchiveException::endOfFile},
      {"array count beyond the end", B({0xFF, 0xFF, 0, 0, 10, 0, "CWordArray", 0xFF, 0xFF, 1, 0}),
       nullptr, CArchiveException::endOfFile},
      {"list count beyond the end", B({0xFF, 0xFF, 0, 0, 11, 0, "CStringList", 0xFF, 0xFF, 0}),
       nullptr, CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMemFile f;
    Fill(f, c.bytes);
    // A new archive for every case, so the index table starts empty; the cases with a reference
    // before any class or object depend on that.
    CArchive ar(&f, CArchive::load);
    try {
      // A null request accepts any serialisable class. The case that passes CObList must fail
      // although its CNode record is well formed.
      CObject* p = ar.ReadObject(c.requested);
      delete p;
      ADD_FAILURE() << "no exception";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause);
    }
  }
}

// More indexes than an archive can number are refused, storing and loading.
TEST(ArchiveMalformed, TooManyIndexes) {
  CObList list;
  // Sized once and not changed afterwards, so the pointers put into the list stay valid. The nodes
  // belong to the vector and must not be deleted through the list.
  std::vector<CNode> nodes(0x7FFE);
  for (CNode& n : nodes) list.AddTail(&n);  // one class + 0x7FFE objects: one too many
  CMemFile f;
  try {
    CArchive ar(&f, CArchive::store);
    list.Serialize(ar);
    ADD_FAILURE() << "stored";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
  }
  list.RemoveAll();

  // The count 0x7FFE, then the first node with its class in full, value 0 and a null peer. The
  // loop adds the other 0x7FFD nodes, eight bytes each, through class tag 0x8001.
  Bytes b = B({0xFE, 0x7F, 0xFF, 0xFF, 1, 0, 5, 0, "CNode", 0, 0, 0, 0, 0, 0});
  for (int i = 1; i < 0x7FFE; ++i) b.insert(b.end(), {0x01, 0x80, 0, 0, 0, 0, 0, 0});
  Fill(f, b);
  CArchive ar(&f, CArchive::load);
  CObList loaded;
  try {
    loaded.Serialize(ar);
    ADD_FAILURE() << "loaded";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
  }
  // The class takes index 1 and nodes take 2 to 0x7FFE, which makes 0x7FFD nodes; the next would
  // need 0x7FFF. With the high bit set that index would equal 0xFFFF, the tag of a new class. The
  // nodes read before the refusal stay in the list.
  EXPECT_EQ(loaded.GetCount(), 0x7FFD);
  while (!loaded.IsEmpty()) delete loaded.RemoveHead();
}

// Lists nested in lists far deeper than any file of the system are refused, not followed
// until the stack runs out.
TEST(ArchiveMalformed, DeepNesting) {
  Bytes b = B({0xFF, 0xFF, 0, 0, 7, 0, "CObList", 1, 0});
  // Each round adds a list holding one element, which is the next list. The 100000 levels exceed
  // the index limit as well, so the expected cause generic, not badIndex, shows that depth is what
  // stops the read.
  for (int i = 0; i < 100000; ++i) b.insert(b.end(), {0x01, 0x80, 0x01, 0x00});
  CMemFile f;
  Fill(f, b);
  CArchive ar(&f, CArchive::load);
  try {
    delete ar.ReadObject(nullptr);
    ADD_FAILURE();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::generic);
  }
}

// A list cut short keeps the elements read before the cut; the broken element is freed.
TEST(ArchiveMalformed, CutListKeepsCompleteElements) {
  Bytes b = kRuleFile;
  // The two bytes are the WORD threshold 100, so the second rule fails on its very last field,
  // after its whole action list has been read.
  b.erase(b.end() - 2, b.end());  // the last rule lacks its threshold
  CMemFile f;
  Fill(f, b);
  CArchive ar(&f, CArchive::load);
  CObList loaded;
  EXPECT_THROW(loaded.Serialize(ar), CArchiveException);
  ASSERT_EQ(loaded.GetCount(), 1);
  EXPECT_TRUE(loaded.GetHead()->IsKindOf(RUNTIME_CLASS(CNotifyPOSize)));
  delete loaded.RemoveHead();
}

TEST(Archive, WrongDirectionAndClose) {
  CMemFile f;
  Fill(f, {0x34, 0x12, 0x78, 0x56});
  {
    CArchive ar(&f, CArchive::load, 2048);
    WORD w;
    ar >> w;
    EXPECT_EQ(w, 0x1234);
    // The refused write must leave the reading position alone, which the check of the file
    // position after Close confirms.
    EXPECT_THROW(ar << w, CArchiveException);
    ar.Close();  // the read-ahead goes back: the file stands after the first WORD
  }
  EXPECT_EQ(f.GetPosition(), 2u);

  CMemFile g;
  CArchive ar(&g, CArchive::store);
  WORD w;
  try {
    ar >> w;
    ADD_FAILURE();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
  }
  // The refused read does not spoil the archive for storing. The two bytes wait in the buffer, so
  // Abort can still drop them before they reach g.
  ar << static_cast<WORD>(7);
  ar.Abort();  // nothing written
  EXPECT_EQ(g.GetLength(), 0u);
}

// A storing archive writes its buffer whenever it fills, in blocks of the buffer size.
TEST(Archive, StoreBuffering) {
  CMemFile f;
  CArchive ar(&f, CArchive::store, 512);
  // 300 WORDs are 600 bytes: the first 512 reach the file when the buffer fills, and the remaining
  // 88 wait until Flush.
  for (int i = 0; i < 300; ++i) ar << static_cast<WORD>(i);
  EXPECT_EQ(f.GetLength(), 512u);
  ar.Flush();
  EXPECT_EQ(f.GetLength(), 600u);
}

TEST(RuntimeClass, RegistryAndDerivation) {
  EXPECT_EQ(CRuntimeClass::FromName("CNotifyPOSize"), RUNTIME_CLASS(CNotifyPOSize));
  // Lookup by name is case-sensitive, in line with the "name differs in case" archive above.
  EXPECT_EQ(CRuntimeClass::FromName("cnotifyposize"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName("CObList"), RUNTIME_CLASS(CObList));
  const CRuntimeClass* rc = RUNTIME_CLASS(CNotifyPOSize);
  EXPECT_EQ(rc->m_wSchema, 1u);
  EXPECT_EQ(rc->m_nObjectSize, static_cast<int>(sizeof(CNotifyPOSize)));
  EXPECT_TRUE(rc->IsDerivedFrom(RUNTIME_CLASS(CNotifyObject)));
  EXPECT_FALSE(RUNTIME_CLASS(CNotifyObject)->IsDerivedFrom(rc));
  CObject* ob = RUNTIME_CLASS(CHiLiteAction)->CreateObject();
  EXPECT_TRUE(ob->IsKindOf(RUNTIME_CLASS(CAction)));
  EXPECT_FALSE(ob->IsKindOf(RUNTIME_CLASS(CNotifyObject)));
  EXPECT_TRUE(ob->IsSerializable());
  delete ob;
  // A class declared without run-time creation yields null here rather than an exception, so
  // callers of CreateObject have to test the result.
  EXPECT_EQ(RUNTIME_CLASS(CFileException)->CreateObject(), nullptr);
  CFileException e(CFileException::fileNotFound, 2);
  EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CException)));
  EXPECT_FALSE(e.IsSerializable());
}

}  // namespace
