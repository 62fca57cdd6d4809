// The maps' test fixture: the monitor's test environment (Windows directory, program
// module, headless, virtual clock), a database directory in TALWIEW.INI, the
// application object, and a double of the statistics database's caches.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../monitor/testenv.h"
#include "monitor/maps/mapdata.h"
#include "monitor/maps/mapfile.h"
#include "monitor/maps/vdoc.h"
#include "monitor/monitorapp.h"

// Readable values in the tests' messages.
inline void PrintTo(const CPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const CSize& s, std::ostream* os) { *os << "(" << s.cx << ", " << s.cy << ")"; }
inline void PrintTo(const CRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

class FakeMapDatabase : public CMapDatabase {
 public:
  BOOL open = TRUE;
  std::vector<std::unique_ptr<ObjectCacheEntry>> objects;  // in cache order
  std::map<std::pair<DWORD, DWORD>, ConnectionCacheEntry> connections;  // by ordered pair
  std::vector<std::pair<DWORD, DWORD>> asked;              // FindConnection calls

  ObjectCacheEntry& AddObject(DWORD id, BYTE type, const char* name, BYTE status = 0);
  // A connection between id1 and id2 (stored as the cache does: smaller id first) with
  // the states and routing flags given for the direction from id1.
  ConnectionCacheEntry& AddConnection(DWORD id1, DWORD id2, BYTE state1 = 0, BYTE state2 = 0, DWORD routing1 = 6,
                                      DWORD routing2 = 6);
  ObjectCacheEntry* Object(DWORD id);

  BOOL EnsureOpen(BOOL) override { return open; }
  const ConnectionCacheEntry* FindConnection(DWORD id1, DWORD id2) override;
  int GetObjectCount() override { return static_cast<int>(objects.size()); }
  const ObjectCacheEntry* GetObjectAt(int i) override {
    return i >= 0 && i < GetObjectCount() ? objects[i].get() : nullptr;
  }
  const ObjectCacheEntry* FindObjectByName(LPCSTR name) override;
  const ObjectCacheEntry* FindObjectById(DWORD id) override { return Object(id); }
};

class MapTest : public MonitorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The application object of the test program.
  static CMonitorApp& App();
  // The database directory (a Linux path) and the DOS-style path the program uses.
  std::string DbFile(const char* name) const { return m_db + "/" + name; }

  // A document without frame or view.
  std::unique_ptr<CVoskDoc> NewDoc(BOOL autoAddPOs = TRUE, BOOL autoAddMobile = FALSE);
  // A node made from the double's entry, placed automatically.
  CXNode* Insert(CVoskDoc* doc, DWORD id);

  FakeMapDatabase m_data;
  std::string m_db;
};

// The maps with their windows: a main MDI window at kMainPlace and the map template of
// the program, as the application has them.
class MapWindowTest : public MapTest {
 protected:
  static constexpr RECT kMainPlace = {10, 20, 610, 420};
  static constexpr RECT kMapPlace = {5, 6, 305, 206};

  void SetUp() override;
  void TearDown() override;
  void NewTemplate();
  void CloseMaps();
  // Closes the maps and reads the file again as start-up does; answers the maps read.
  int Restart();
  // A new map window at kMapPlace (as New Map makes it, without the dialogs).
  CVoskDoc* NewMap(const char* name);
  // The open maps in the template's order.
  std::vector<CVoskDoc*> Maps();
  std::string File(const char* name = kMapFileName) { return ReadFile(DbFile(name)); }
  void WriteDbFile(const char* name, const std::string& bytes);

  CMDIFrameWnd* m_main = nullptr;
  std::unique_ptr<CMapDocTemplate> m_template;
};

// Gives a window its normal place, shown normally, with minimised and maximised
// positions (-1, -1).
void Place(HWND hwnd, const RECT& normal);

// Bytes in the map file's encoding, written by hand from the format: each call appends.
class Bytes {
 public:
  Bytes& b(unsigned v);
  Bytes& w(unsigned v);
  Bytes& dw(uint32_t v);
  Bytes& str(const std::string& s);
  // A class not seen before: FFFF, schema, name.
  Bytes& cls(unsigned schema, const std::string& name);
  Bytes& raw(const std::string& s);
  const std::string& data() const { return m_data; }

 private:
  std::string m_data;
};

// The archive bytes that store writes.
std::string StoreBytes(const std::function<void(CArchive&)>& store);
// Runs load over an archive of bytes; throws what the reading throws.
void LoadBytes(const std::string& bytes, const std::function<void(CArchive&)>& load);
