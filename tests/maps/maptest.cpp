/*
 * Supplies what the map tests run on: an in-memory double of the statistics caches, two layers of
 * fixtures, and helpers for archive bytes. MapTest prepares a database directory and points the
 * maps at the double; MapWindowTest adds a main window and a map template, and takes them down in
 * reverse order. Since the application object is shared by all tests, NewTemplate resets its map
 * state. Restart closes the maps, then passes the file opened by LoadConfig to LoadMapList. Bytes
 * builds expected data by hand, for comparison with what StoreBytes produces or as input to
 * LoadBytes.
 */
#include "maptest.h"

#include <filesystem>
#include <fstream>

#include "monitor/maps/vframe.h"
#include "monitor/maps/vview.h"
#include "monitor/resource.h"
#include "win/user_host.h"

ObjectCacheEntry& FakeMapDatabase::AddObject(DWORD id, BYTE type, const char* name, BYTE status) {
  auto entry = std::make_unique<ObjectCacheEntry>();
  entry->m_id = id;
  entry->m_type = type;
  entry->m_name = name;
  entry->m_status = status;
  // Entries are held by pointer, so a reference returned earlier stays valid when the vector
  // grows.
  objects.push_back(std::move(entry));
  return *objects.back();
}

ConnectionCacheEntry& FakeMapDatabase::AddConnection(DWORD id1, DWORD id2, BYTE state1, BYTE state2, DWORD routing1,
                                                     DWORD routing2) {
  // Everything that has a direction is swapped along with the ids. AddConnection(20, 15, 2, 1, 5,
  // 2) is stored under (15, 20) with statuses 1 and 2 and routing flags 2 and 5.
  const bool swap = id2 < id1;
  ConnectionCacheEntry& c = connections[swap ? std::make_pair(id2, id1) : std::make_pair(id1, id2)];
  c.m_object1 = swap ? id2 : id1;
  c.m_object2 = swap ? id1 : id2;
  c.m_status1 = swap ? state2 : state1;
  c.m_status2 = swap ? state1 : state2;
  c.m_connType1 = swap ? routing2 : routing1;
  c.m_connType2 = swap ? routing1 : routing2;
  return c;
}

ObjectCacheEntry* FakeMapDatabase::Object(DWORD id) {
  for (auto& o : objects)
    if (o->m_id == id) return o.get();
  return nullptr;
}

const ConnectionCacheEntry* FakeMapDatabase::FindConnection(DWORD id1, DWORD id2) {
  // Logged in the order the caller gave and before the lookup, so misses are recorded too.
  asked.emplace_back(id1, id2);
  auto it = connections.find(id1 < id2 ? std::make_pair(id1, id2) : std::make_pair(id2, id1));
  return it == connections.end() ? nullptr : &it->second;
}

const ObjectCacheEntry* FakeMapDatabase::FindObjectByName(LPCSTR name) {
  for (auto& o : objects)
    if (o->m_name.CompareNoCase(name) == 0) return o.get();
  return nullptr;
}

CMonitorApp& MapTest::App() {
  // Built on the first call and kept until the program ends, so its fields carry over from one
  // test to the next.
  static CMonitorApp app;
  return app;
}

void MapTest::SetUp() {
  MonitorTest::SetUp();
  App();
  m_db = m_dir + "/db";
  std::filesystem::create_directory(m_db);
  WriteWinFile("TALWIEW.INI", "[Database]\nPath=" + m_db + "\n");
  SetMapDatabase(&m_data);
  WinClearHeadlessLines();
}

void MapTest::TearDown() {
  // m_data is part of the fixture, so the maps must let go of it before the fixture is destroyed.
  SetMapDatabase(nullptr);
  WinSetAnswers({});
  MonitorTest::TearDown();
}

std::unique_ptr<CVoskDoc> MapTest::NewDoc(BOOL autoAddPOs, BOOL autoAddMobile) {
  auto doc = std::make_unique<CVoskDoc>();
  CViewProperties p;
  p.m_name = "Test map";
  p.m_autoAddPOs = autoAddPOs ? 1 : 0;
  p.m_autoAddMobileUsers = autoAddMobile ? 1 : 0;
  doc->InitNewMap(&p);
  return doc;
}

CXNode* MapTest::Insert(CVoskDoc* doc, DWORD id) { return doc->m_objects.CreateFromRecord(m_data.Object(id)); }

void Place(HWND hwnd, const RECT& normal) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  wp.showCmd = SW_SHOWNORMAL;
  wp.ptMinPosition = POINT{-1, -1};
  wp.ptMaxPosition = POINT{-1, -1};
  wp.rcNormalPosition = normal;
  SetWindowPlacement(hwnd, &wp);
}

void MapWindowTest::SetUp() {
  MapTest::SetUp();
  m_main = new CMDIFrameWnd;
  ASSERT_TRUE(m_main->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
  m_main->ShowWindow(SW_SHOW);
  Place(m_main->m_hWnd, kMainPlace);
  App().m_pMainWnd = m_main;
  NewTemplate();
}

void MapWindowTest::TearDown() {
  CloseMaps();
  // The main window goes without ending a message loop.
  App().m_pMainWnd = nullptr;
  m_main->DestroyWindow();
  MapTest::TearDown();
}

void MapWindowTest::NewTemplate() {
  m_template = std::make_unique<CMapDocTemplate>(IDR_MAPTYPE, RUNTIME_CLASS(CVoskDoc), RUNTIME_CLASS(CMDIHelpWnd),
                                                 RUNTIME_CLASS(CVoskView));
  App().m_pMapTemplate = m_template.get();
  App().m_mapsRead = 0;
  App().m_configUnreadable = FALSE;
}

void MapWindowTest::CloseMaps() {
  if (m_template) m_template->CloseAllDocuments(FALSE);
  App().m_pMapTemplate = nullptr;
  m_template.reset();
}

int MapWindowTest::Restart() {
  CloseMaps();
  NewTemplate();
  // Without a file to read, the count stays at the 0 that NewTemplate set.
  ConfigFile* file = LoadConfig(&App(), m_main);
  if (file) LoadMapList(file, &App());
  return App().m_mapsRead;
}

CVoskDoc* MapWindowTest::NewMap(const char* name) {
  CViewProperties p;
  p.m_name = name;
  CVoskDoc* doc = CreateMapFrame(m_template.get(), &p);
  if (doc) Place(doc->GetFirstView()->GetParentFrame()->m_hWnd, kMapPlace);
  return doc;
}

std::vector<CVoskDoc*> MapWindowTest::Maps() {
  std::vector<CVoskDoc*> maps;
  for (POSITION pos = m_template->GetFirstDocPosition(); pos;)
    maps.push_back(static_cast<CVoskDoc*>(m_template->GetNextDoc(pos)));
  return maps;
}

void MapWindowTest::WriteDbFile(const char* name, const std::string& bytes) {
  std::ofstream(DbFile(name), std::ios::binary) << bytes;
}

Bytes& Bytes::b(unsigned v) {
  m_data += static_cast<char>(v & 0xFF);
  return *this;
}
// Low byte first: 0x8001 becomes 01 80. Higher bits are dropped, so a negative coordinate comes
// out as its 16-bit two's complement.
Bytes& Bytes::w(unsigned v) { return b(v).b(v >> 8); }
Bytes& Bytes::dw(uint32_t v) { return w(v & 0xFFFF).w(v >> 16); }
Bytes& Bytes::str(const std::string& s) {
  if (s.size() < 255)
    b(static_cast<unsigned>(s.size()));
  else
    b(0xFF).w(static_cast<unsigned>(s.size()));
  return raw(s);
}
Bytes& Bytes::cls(unsigned schema, const std::string& name) {
  // The name is written with a 16-bit length and no terminating zero.
  return w(0xFFFF).w(schema).w(static_cast<unsigned>(name.size())).raw(name);
}
Bytes& Bytes::raw(const std::string& s) {
  m_data += s;
  return *this;
}

std::string StoreBytes(const std::function<void(CArchive&)>& store) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    store(ar);
    ar.Close();
  }
  const DWORD n = file.GetLength();
  std::string out(n, '\0');
  file.SeekToBegin();
  file.Read(out.data(), n);
  return out;
}

void LoadBytes(const std::string& bytes, const std::function<void(CArchive&)>& load) {
  // CMemFile attaches to a writable buffer instead of copying it, so the copy has to live as long
  // as the file.
  std::string copy = bytes;
  CMemFile file(reinterpret_cast<BYTE*>(copy.data()), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  load(ar);
  ar.Close();
}
