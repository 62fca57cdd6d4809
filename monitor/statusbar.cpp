/*
 * Connects the program to a status bar library that asks for its contents. One global record holds
 * the library handle, its entry points, the object ids and the kept texts. Setters store a text or
 * state there first and then pass it to the library, while the callbacks answer the library's
 * questions from the same record, so a repaint shows what was last set. Loading must come before
 * any setter has an effect, since object ids are 0 until then. Status log lines and disk activity
 * arrive through handlers that the link object installs.
 */
#include "monitor/statusbar.h"

#include <cstring>

#include "kvrsb04.h"
#include "monitor/dialogslib.h"
#include "monitor/iconbar.h"
#include "monitor/statuslog.h"

namespace {

constexpr int kHistorySize = 10;
constexpr int kIconSetNames = 9;
// The program's icon cell height: it picks the pictures (E below 23, V up to 39, S from
// 40) and the width of the graphic objects (49 above 30, else 31).
constexpr int kIconCellHeight = 30;

// Entry points of the loaded library, all null while none is loaded. Calls through them are made
// only after g.library has been checked or while loading has just bound them.
struct Entries {
  PFN_CREATESTATUSAREA createArea = nullptr;
  PFN_DESTROYSTATUSAREA destroyArea = nullptr;
  PFN_SETSTATUSAREA setArea = nullptr;
  PFN_GETSTATUSAREA getArea = nullptr;
  PFN_GETSTATUSBARHEIGHT barHeight = nullptr;
  PFN_GETSTATUSSTRINGWIDTH stringWidth = nullptr;
  PFN_SHOWSTATUSAREA showArea = nullptr;
  PFN_HIDESTATUSAREA hideArea = nullptr;
  PFN_INVALIDATESTATUSAREA invalidateArea = nullptr;
  PFN_SETSTATUSCURSORSTATE cursorState = nullptr;
  PFN_WHEREIS whereIs = nullptr;
  PFN_CREATEOBJECT createObject = nullptr;
  PFN_STATUSDELETEOBJECT deleteObject = nullptr;
  PFN_INVALIDATEOBJECT invalidateObject = nullptr;
  PFN_SETOBJECTSTATE objectState = nullptr;
  PFN_SETOBJECTTEXT objectText = nullptr;
  PFN_SETOBJECTGRAPHIC objectGraphic = nullptr;
  PFN_ACTIVATEBUTTON activate = nullptr;
  PFN_ACTIVATEBUTTONRIGHT activateRight = nullptr;
};

struct Kept {
  CString text;
  UINT flags = 0;
};

// The client's state: one for the program.
struct Client {
  HWND frame = nullptr;
  HINSTANCE instance = nullptr;
  HINSTANCE library = nullptr;  // nullptr: not loaded
  Entries e;
  StatusCallbackTable table{};
  StatusBarObjects ids;
  int16_t barHeight = 0;
  BOOL history = FALSE;  // the log switch
  Kept single;           // the message area's text while history mode is off
  Kept historyTexts[kHistorySize];  // newest first
  int historyCount = 0;
  CString messagesText, recordsText, clockText;
  int16_t iconState = 0;  // 0 shows the activity picture
  CString setNames[kIconSetNames];
  int setCount = 0;
  CIconBar* iconBar = nullptr;
};
Client g;

// The message area's current text and flags.
const Kept& Current() {
  static const Kept empty{CString(), kStatusTextPlain};
  if (g.history) return g.historyCount ? g.historyTexts[0] : empty;
  return g.single;
}

// Copies at most most characters and always terminates, so the buffer must have room for most + 1
// bytes. strncpy also pads with zeros up to most, so a short text still writes that whole range. A
// null text gives an empty string.
void CopyCut(LPSTR buffer, LPCSTR text, size_t most) {
  strncpy(buffer, text ? text : "", most);
  buffer[most] = '\0';
}

// Returns a static buffer that the next call overwrites. With the cell height of 30 the size
// letter is V, so side = false gives STATUSBAR_V_ICONBMP.
const char* PictureName(bool side) {
  const char* size = kIconCellHeight < 23 ? "E" : kIconCellHeight >= 40 ? "S" : "V";
  static char name[32];
  wsprintf(name, "STATUSBAR_%s_%s", size, side ? "SIDEBMP" : "ICONBMP");
  return name;
}

HBITMAP LoadPicture(bool side) { return LoadBitmap(g.instance, PictureName(side)); }

// ---- The callbacks ----

WORD ObjectText(DWORD id, LPSTR buffer, void*) {
  buffer[0] = '\0';
  if (id == g.ids.message) {
    CopyCut(buffer, Current().text, 127);
    return static_cast<WORD>(Current().flags);
  }
  if (id == g.ids.messages) CopyCut(buffer, g.messagesText, 127);
  if (id == g.ids.records) CopyCut(buffer, g.recordsText, 127);
  if (id == g.ids.clock) CopyCut(buffer, g.clockText, 127);
  return 0;
}

// Each call that shows a picture loads a new bitmap, and no handle to it is kept here. The icon's
// answer follows g.iconState, so a repaint agrees with the last SetStatusIconState.
HBITMAP ObjectBitmap(DWORD id, void*) {
  if (id == g.ids.icon) return g.iconState == 0 ? LoadPicture(false) : nullptr;
  if (id == g.ids.chooser) return LoadPicture(true);
  return nullptr;
}

// Sends the kept text of the activated object back to the library, which leaves its contents as
// they were.
void ButtonActivated(DWORD id, void*) {
  if (!g.library) return;
  if (id == g.ids.message) g.e.objectText(id, Current().text, static_cast<WORD>(Current().flags));
  if (id == g.ids.messages) g.e.objectText(id, g.messagesText, kStatusTextPlain);
  if (id == g.ids.records) g.e.objectText(id, g.recordsText, kStatusTextPlain);
  if (id == g.ids.clock) g.e.objectText(id, g.clockText, 0);
}

void DoubleClick(DWORD, void*) {}

int16_t PopupCount(DWORD id, int16_t* current, void*) {
  if (id == g.ids.message) {
    *current = 0;
    return static_cast<int16_t>(g.historyCount);
  }
  if (id == g.ids.chooser) {
    // setCount goes in as the capacity of setNames and is then used as the number of names filled
    // in.
    g.setCount = kIconSetNames;
    if (g.iconBar) g.iconBar->GetIconSetNames(g.setNames, &g.setCount);
    if (!g.iconBar || !g.iconBar->m_hwndManager) g.setCount = 0;  // no icon manager: no sets
    *current = g.iconBar ? static_cast<int16_t>(g.iconBar->m_currentSet) : 0;
    // One entry more than there are sets: the last one shows or hides the icon bar. With 4 sets
    // the popup has 5 entries, and index 4 is the switch.
    return static_cast<int16_t>(g.setCount + 1);
  }
  return 0;
}

int16_t PopupText(DWORD id, int16_t index, LPSTR buffer, void*) {
  buffer[0] = '\0';
  if (id == g.ids.message) {
    // The history is stored newest first but listed oldest first. With 3 texts, index 0 reads
    // historyTexts[2] and index 2 reads historyTexts[0], the latest.
    const int at = g.historyCount - 1 - index;
    if (at >= 0 && at < g.historyCount) CopyCut(buffer, g.historyTexts[at].text, 121);
  } else if (id == g.ids.chooser) {
    if (index < g.setCount)
      CopyCut(buffer, g.setNames[index], 121);
    else
      CopyCut(buffer, g.iconBar && g.iconBar->IsShown() ? "Hide Glinttray" : "Show Glinttray", 121);
  }
  return 1;
}

void PopupChosen(DWORD id, int16_t index, LPCSTR, void*) {
  if (id != g.ids.chooser || index < 0 || !g.iconBar) return;
  if (index < g.setCount) {
    // A hidden bar is brought up before the set is selected, so that the choice becomes visible.
    if (!g.iconBar->IsShown()) g.iconBar->Show(FALSE);
    g.iconBar->SelectIconSet(g.setNames[index]);
  } else {
    // Toggles the bar: a hidden one gets FALSE, as in the branch above, and a shown one gets TRUE.
    g.iconBar->Show(g.iconBar->IsShown());
  }
}

template <typename F>
FARPROC Callable(F f) {
  return MakeProcInstance(reinterpret_cast<FARPROC>(f), g.instance);
}

// Maps the status log's object numbers to library ids. Without the library the ids are 0 and the
// text is dropped.
void ShowLogged(int object, LPCSTR text, UINT flags) {
  const DWORD id = object == kStatusMessageArea ? g.ids.message
                   : object == kStatusMessages  ? g.ids.messages
                   : object == kStatusRecords   ? g.ids.records
                                                : 0;
  if (id) SetStatusText(id, text, flags);
}

void ShowDiskActivity(BOOL active) { SetStatusIconState(g.ids.icon, active ? 0 : 1); }

}  // namespace

CStatusBarLink::~CStatusBarLink() {
  // The handlers go before the library does, so that no later log line is sent to a bar that is
  // gone. A link whose Create never ran leaves the handlers alone.
  if (m_handlers) {
    SetStatusTextHandler(nullptr);
    SetDiskActivityHandler(nullptr);
  }
  UnloadStatusBarLibrary();
}

BOOL CStatusBarLink::Create(HWND frame, HINSTANCE instance) {
  // Installed before loading and kept even if loading fails; the setters then do nothing.
  SetStatusTextHandler(ShowLogged);
  SetDiskActivityHandler(ShowDiskActivity);
  m_handlers = true;
  return LoadStatusBarLibrary(frame, instance);
}

BOOL LoadStatusBarLibrary(HWND frame, HINSTANCE instance) {
  // A repeated load first releases the earlier library and its ids.
  UnloadStatusBarLibrary();
  g.frame = frame;
  g.instance = instance;
  const CString path = KorvaneLibraryDirectory("Icon Palette") + "kvrsb04.dll";
  HINSTANCE lib = LoadLibrary(path);
  // Values up to 32 are the error codes of LoadLibrary in 16-bit Windows; the test also covers
  // null.
  if (reinterpret_cast<uintptr_t>(lib) <= 32) {
    MessageBox(nullptr, "The status bar library KVRSB04.DLL failed to load.", "Status Bar", MB_OK);
    return 0;
  }
  g.table = StatusCallbackTable{};
  g.table.entry[kStatusCbText].proc = Callable(&ObjectText);
  g.table.entry[kStatusCbBitmap].proc = Callable(&ObjectBitmap);
  g.table.entry[kStatusCbActivate].proc = Callable(&ButtonActivated);
  g.table.entry[kStatusCbDoubleClick].proc = Callable(&DoubleClick);
  g.table.entry[kStatusCbPopupCount].proc = Callable(&PopupCount);
  g.table.entry[kStatusCbPopupText].proc = Callable(&PopupText);
  g.table.entry[kStatusCbPopupChosen].proc = Callable(&PopupChosen);

  Entries& e = g.e;
  bool complete = true;
  // Casts the address to the type of the slot it fills. The compiler cannot check an ordinal
  // against its function type, so a wrong number would bind another function unnoticed. One
  // missing entry keeps complete false for good.
  auto bind = [&](auto& entry, WORD ordinal) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(lib, MAKEINTRESOURCE(ordinal)));
    complete = complete && entry;
  };
  bind(e.createArea, 2);
  bind(e.destroyArea, 5);
  bind(e.setArea, 3);
  bind(e.getArea, 6);
  bind(e.barHeight, 10);
  bind(e.stringWidth, 8);
  bind(e.showArea, 4);
  bind(e.hideArea, 17);
  bind(e.invalidateArea, 7);
  bind(e.cursorState, 9);
  bind(e.whereIs, 21);
  bind(e.createObject, 11);
  bind(e.deleteObject, 14);
  bind(e.invalidateObject, 12);
  bind(e.objectState, 15);
  bind(e.objectText, 13);
  bind(e.objectGraphic, 16);
  bind(e.activate, 19);
  bind(e.activateRight, 20);
  if (!complete) {
    // g.library is not set yet, so the handle is freed directly here.
    FreeLibrary(lib);
    g.e = Entries{};
    MessageBox(nullptr, "The status bar library KVRSB04.DLL failed to load.", "Status Bar", MB_OK);
    return 0;
  }
  // Set before the area is built, because PositionStatusArea returns at once while it is null.
  g.library = lib;

  StatusBarObjects& ids = g.ids;
  ids.area = e.createArea(0, frame, kStatusCallbackTableBytes, &g.table);
  if (!ids.area) {
    UnloadStatusBarLibrary();
    return 0;
  }
  // The height must be known before the area is placed, as its top is computed from it.
  e.barHeight(ids.area, &g.barHeight);
  PositionStatusArea(frame, ids.area);
  e.showArea(ids.area);
  const int16_t graphic = kIconCellHeight > 30 ? 49 : 31;
  // Each object names the one to its left, so the creation order matters. The counters are nested
  // in their group, where 93 + 93 fits the group's 190.
  ids.icon = e.createObject(ids.area, 0, 0, graphic, SBO_GRAPHIC);
  ids.message = e.createObject(ids.area, 0, ids.icon, 500, SBO_TEXT | SBO_POPUP | SBO_LEFTBUTTON | SBO_FILL);
  ids.counters = e.createObject(ids.area, 0, ids.message, 190, SBO_GROUP);
  ids.messages = e.createObject(ids.area, ids.counters, 0, 93, SBO_TEXT);
  ids.records = e.createObject(ids.area, ids.counters, ids.messages, 93, SBO_TEXT);
  ids.clock = e.createObject(ids.area, 0, ids.counters, 110, SBO_TEXT | SBO_CENTER);
  ids.chooser = e.createObject(ids.area, 0, ids.clock, graphic, SBO_GRAPHIC | SBO_POPUP | SBO_LEFTBUTTON);
  // Every id is stored by now, so the callbacks can recognise the objects when the area is
  // redrawn.
  e.invalidateArea(ids.area, 1);
  return 1;
}

// Can be called with nothing loaded. The history switch, the icon state and the icon bar pointer
// are kept, so they still apply after another load.
void UnloadStatusBarLibrary() {
  if (g.library) FreeLibrary(g.library);
  g.library = nullptr;
  g.e = Entries{};
  g.ids = StatusBarObjects{};
  g.barHeight = 0;
  g.single = Kept{};
  for (Kept& k : g.historyTexts) k = Kept{};
  g.historyCount = 0;
  g.messagesText.Empty();
  g.recordsText.Empty();
  g.clockText.Empty();
  for (CString& s : g.setNames) s.Empty();
  g.setCount = 0;
}

void PositionStatusArea(HWND frame, DWORD area) {
  if (!area || !g.library) return;
  RECT r;
  GetClientRect(frame, &r);
  // With a client height of 400 and a bar height of 20 the area starts at 380.
  g.e.setArea(area, static_cast<int16_t>(r.left), static_cast<int16_t>(r.bottom - g.barHeight),
              static_cast<int16_t>(r.right), 0);
}

int16_t SetStatusText(DWORD object, LPCSTR text, UINT flags) {
  if (!g.library || !object) return 0;
  if (!text) text = "";
  if (object == g.ids.message) {
    if (!g.history) {
      g.single = Kept{text, flags};
    } else {
      // Shifts from the oldest end so that no text is overwritten before it has moved. Once 10 are
      // held, the oldest drops out and the count stays at 10.
      for (int i = kHistorySize - 1; i > 0; --i) g.historyTexts[i] = g.historyTexts[i - 1];
      g.historyTexts[0] = Kept{text, flags};
      if (g.historyCount < kHistorySize) ++g.historyCount;
    }
    g.e.objectText(object, Current().text, static_cast<WORD>(Current().flags));
    return 1;
  }
  CString* kept = object == g.ids.messages ? &g.messagesText
                  : object == g.ids.records ? &g.recordsText
                  : object == g.ids.clock   ? &g.clockText
                                            : nullptr;
  if (!kept) return 0;
  *kept = text;
  g.e.objectText(object, text, static_cast<WORD>(flags));
  return 1;
}

int16_t SetStatusIconState(DWORD object, int16_t state) {
  if (!g.library || !object || object != g.ids.icon) return 0;
  g.iconState = state;
  g.e.objectGraphic(object, 0, state == 0 ? LoadPicture(false) : nullptr);
  return 1;
}

// Only selects which store the message area uses; neither is cleared and nothing is redrawn.
// Switched on with no history yet, the area's current text is empty until the next one arrives.
void SetStatusHistoryMode(BOOL on) { g.history = on ? TRUE : FALSE; }
BOOL GetStatusHistoryMode() { return g.history; }
const StatusBarObjects& StatusBarIds() { return g.ids; }
int16_t StatusBarHeight() { return g.library ? g.barHeight : 0; }
void SetStatusIconBar(CIconBar* iconBar) { g.iconBar = iconBar; }
const StatusCallbackTable& StatusBarCallbacks() { return g.table; }
