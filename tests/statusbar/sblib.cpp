/*
 * Gives the status bar tests their common ground: a table of callbacks that answer from a
 * recorder's maps and log what they were told, the library's exports, and an owner window in a
 * temporary Windows directory. Every table entry carries the recorder's address, so calls from the
 * library find their way back through the data pointer. SetUp leaves the library unloaded so that
 * a test can write WIN.INI first; Load must then come before MakeArea. AreaWindow and Where ask
 * the library itself through WhereIs, so they need a loaded library too.
 */
#include "sblib.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "win/user_host.h"

namespace {

StatusRecorder* Rec(void* data) { return static_cast<StatusRecorder*>(data); }

// An id without an entry in texts leaves the buffer as it came, which is how a test plays a
// callback that supplies no text. The style word is looked up separately, so it can be set without
// a text.
WORD TextCb(DWORD id, LPSTR buffer, void* data) {
  StatusRecorder* r = Rec(data);
  ++r->textCalls;
  auto it = r->texts.find(id);
  if (it != r->texts.end()) {
    // Writes bytes 0 to 126 and then the terminator at 127, since strncpy adds none when the text
    // has 127 characters or more. The caller's buffer must hold 128 bytes.
    strncpy(buffer, it->second.c_str(), 127);
    buffer[127] = '\0';
  }
  auto st = r->styles.find(id);
  return st == r->styles.end() ? 0 : st->second;
}

// Makes a new bitmap on each call and keeps no handle to it, so the caller receives the only one.
// An id without a colour answers null.
HBITMAP BitmapCb(DWORD id, void* data) {
  StatusRecorder* r = Rec(data);
  auto it = r->bitmaps.find(id);
  if (it == r->bitmaps.end()) return nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(screen, 10, 6);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP old = SelectObject(mem, bm);
  HBRUSH brush = CreateSolidBrush(it->second);
  RECT rc{0, 0, 10, 6};
  FillRect(mem, &rc, brush);
  DeleteObject(brush);
  // The bitmap has to leave the memory DC before it is handed out, because GDI allows a bitmap in
  // only one DC at a time.
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return bm;
}

void ActivateCb(DWORD id, void* data) { Rec(data)->events.push_back({2, id, 0, ""}); }
void DoubleCb(DWORD id, void* data) { Rec(data)->events.push_back({3, id, 0, ""}); }
void RightCb(DWORD id, void* data) { Rec(data)->events.push_back({8, id, 0, ""}); }

// The count includes the "-" entries that ItemCb then refuses: {"one", "-", "two", "three"}
// answers 4 although three items get a text.
int16_t CountCb(DWORD, int16_t* current, void* data) {
  *current = Rec(data)->current;
  return static_cast<int16_t>(Rec(data)->items.size());
}

int16_t ItemCb(DWORD, int16_t index, LPSTR buffer, void* data) {
  // The index counts "-" entries too; at() throws for an index outside the list instead of reading
  // past it.
  const std::string& s = Rec(data)->items.at(static_cast<size_t>(index));
  if (s == "-") return 0;  // skipped
  strncpy(buffer, s.c_str(), 255);
  return 1;
}

// A null text is logged as "(null)" so that it stays distinct from the empty text the tests expect
// with index -1 for a dismissal.
void ChosenCb(DWORD id, int16_t index, LPCSTR text, void* data) {
  Rec(data)->events.push_back({6, id, index, text ? text : "(null)"});
}

// For this slot the event's index field holds the default answer, and the id is 0 because no
// object id is passed in.
LRESULT HitCb(LRESULT def, HWND, UINT, WPARAM, LPARAM, void* data) {
  StatusRecorder* r = Rec(data);
  if (!r->hitTest) return def;
  r->events.push_back({7, 0, static_cast<int>(def), ""});
  return r->hitTest;
}

// Brings callbacks of different signatures to one pointer type. The signature is lost here, so
// only the position in the table tells how an entry must be called.
template <typename F>
FARPROC Proc(F f) {
  return reinterpret_cast<FARPROC>(f);
}

}  // namespace

StatusRecorder::StatusRecorder() {
  FARPROC procs[9] = {Proc(&TextCb),   Proc(&BitmapCb), Proc(&ActivateCb), Proc(&DoubleCb), Proc(&CountCb),
                      Proc(&ItemCb),   Proc(&ChosenCb), Proc(&HitCb),      Proc(&RightCb)};
  // The position in procs is the slot number the callbacks log. The table stores this recorder's
  // address, so a copied recorder would still log into the original.
  for (int i = 0; i < 9; ++i) table.entry[i] = {procs[i], this};
}

std::vector<StatusEvent> StatusRecorder::Of(int slot) const {
  std::vector<StatusEvent> out;
  for (const StatusEvent& e : events)
    if (e.slot == slot) out.push_back(e);
  return out;
}

bool StatusLibrary::Load() {
  module = LoadLibrary("kvrsb04.dll");
  // LoadLibrary here reports failure as a small number, not only as null. Resetting module keeps
  // Free from passing an error code to FreeLibrary.
  if (reinterpret_cast<uintptr_t>(module) <= 32) {
    module = nullptr;
    return false;
  }
  auto bind = [&](int n) { return GetProcAddress(module, MAKEINTRESOURCE(n)); };
  CreateArea = reinterpret_cast<PFN_CREATESTATUSAREA>(bind(2));
  SetArea = reinterpret_cast<PFN_SETSTATUSAREA>(bind(3));
  ShowArea = reinterpret_cast<PFN_SHOWSTATUSAREA>(bind(4));
  DestroyArea = reinterpret_cast<PFN_DESTROYSTATUSAREA>(bind(5));
  GetArea = reinterpret_cast<PFN_GETSTATUSAREA>(bind(6));
  InvalidateArea = reinterpret_cast<PFN_INVALIDATESTATUSAREA>(bind(7));
  StringWidth = reinterpret_cast<PFN_GETSTATUSSTRINGWIDTH>(bind(8));
  BarHeight = reinterpret_cast<PFN_GETSTATUSBARHEIGHT>(bind(10));
  CreateObject = reinterpret_cast<PFN_CREATEOBJECT>(bind(11));
  SetText = reinterpret_cast<PFN_SETOBJECTTEXT>(bind(13));
  DeleteObject = reinterpret_cast<PFN_STATUSDELETEOBJECT>(bind(14));
  SetState = reinterpret_cast<PFN_SETOBJECTSTATE>(bind(15));
  SetGraphic = reinterpret_cast<PFN_SETOBJECTGRAPHIC>(bind(16));
  Activate = reinterpret_cast<PFN_ACTIVATEBUTTON>(bind(19));
  ActivateRight = reinterpret_cast<PFN_ACTIVATEBUTTONRIGHT>(bind(20));
  WhereIs = reinterpret_cast<PFN_WHEREIS>(bind(21));
  return CreateArea && WhereIs;
}

// Clearing module makes a second call harmless: a test may free the library itself before TearDown
// does so again.
void StatusLibrary::Free() {
  if (module) FreeLibrary(module);
  module = nullptr;
}

int16_t StatusLibrary::Height() const {
  int16_t h = 0;
  BarHeight(0, &h);
  return h;
}

namespace {
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}
}  // namespace

void StatusLibTest::SetUp() {
  std::string base = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
  std::string tmpl = base + "/statusbar-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, terminated copy of the
  // template.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  dir_ = mkdtemp(buf.data());
  setenv("BRISLE_WINDIR", dir_.c_str(), 1);
  WNDCLASS wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "SbOwner";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  RegisterClass(&wc);
  RECT r{0, 0, 600, 200};
  // Grows the rectangle by the border, so that 600 x 200 is the client area and not the outer
  // size.
  AdjustWindowRect(&r, WS_POPUP | WS_BORDER, FALSE);
  owner_ = CreateWindow("SbOwner", "", WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 10, 10, r.right - r.left,
                        r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(owner_, SW_SHOW);
  h_.Pump();
}

void StatusLibTest::TearDown() {
  // The owner goes while the library is still loaded, so library code is there for windows that go
  // down with it. A test may have destroyed the owner already and set it to null.
  if (owner_ && IsWindow(owner_)) DestroyWindow(owner_);
  lib_.Free();
  std::filesystem::remove_all(dir_);
}

void StatusLibTest::WriteWinIni(const std::string& text) {
  // Binary mode keeps the "\r\n" of the text as written; the temporary stream closes at the end of
  // the statement, so the file is complete on return.
  std::ofstream(dir_ + "/WIN.INI", std::ios::binary) << text;
}

// A failed ASSERT leaves only this function; the calling SetUp or test carries on.
void StatusLibTest::Load() { ASSERT_TRUE(lib_.Load()); }

DWORD StatusLibTest::MakeArea(WORD tableSize) {
  DWORD area = lib_.CreateArea(0, owner_, tableSize, &rec_.table);
  // The height of 0 does not matter, since the library puts its own bar height in its place.
  lib_.SetArea(area, 0, 100, 600, 0);
  lib_.ShowArea(area);
  h_.Pump();
  return area;
}

// Object id 0 with index 0 asks for the area itself. The answer holds the window as a 16-bit word,
// which WinHwnd turns back into a handle; an unknown area gives null.
HWND StatusLibTest::AreaWindow(DWORD area) {
  StatusWhereIsQuery q{static_cast<WORD>(area), 0, 0, 0, 0};
  StatusWhereIsAnswer a{};
  StatusWhereIsRequest req{kStatusWhereIsVersion, 1, &q, &a};
  if (lib_.WhereIs(0, &req) != 0) return nullptr;
  return WinHwnd(a.window);
}

// A refused query gives -1 on all sides, which tests use to see that an object is gone.
RECT StatusLibTest::Where(DWORD area, DWORD object) {
  StatusWhereIsQuery q{static_cast<WORD>(area), 0, 0, static_cast<WORD>(object), 0};
  StatusWhereIsAnswer a{};
  StatusWhereIsRequest req{kStatusWhereIsVersion, 1, &q, &a};
  if (lib_.WhereIs(0, &req) != 0) return RECT{-1, -1, -1, -1};
  return RECT{a.left, a.top, a.right, a.bottom};
}
