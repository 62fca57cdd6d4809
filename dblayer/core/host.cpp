// Messages, the retry and three-button questions, settings, the host's hooks and the
// memory helpers of the layer.
#include "host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/hostres.h"
#include "core/hostutil.h"
#include "core/le.h"
#include "core/registry.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/profile.h"
#include "win/text.h"
#include "win/user.h"

namespace {

DbHostWords g_host{};

constexpr uint16_t kCaptionId = 32768;
constexpr uint16_t kRetryQuestionId = 55555;
constexpr const char* kCfgFile = "korvane.ini";

// The first and second out-of-memory texts and the caption, 80 bytes each, in the block
// that OutOfMemoryBoxes(1) loads.
constexpr size_t kBoxText = 80;
HGLOBAL g_noMemoryBlock = nullptr;

// Loads the three texts of the out-of-memory boxes into texts (240 bytes): 0, -3 when one
// is missing.
int16_t LoadNoMemoryTexts(char* texts) {
  HINSTANCE inst = LayerInstance();
  std::memset(texts, 0, 3 * kBoxText);
  const bool loaded = LoadString(inst, 32801, texts, kBoxText) != 0 &&
                      LoadString(inst, 32800, texts + kBoxText, kBoxText) != 0 &&
                      LoadString(inst, kCaptionId, texts + 2 * kBoxText, kBoxText) != 0;
  return loaded ? 0 : -3;
}

int16_t ShowNoMemoryBox(int which) {
  char local[3 * kBoxText];
  char* texts = g_noMemoryBlock ? static_cast<char*>(GlobalLock(g_noMemoryBlock)) : nullptr;
  if (!texts) {
    // The block is made when it can be had; when memory is short the texts are loaded
    // onto the stack, so that the box can still be shown.
    if (OutOfMemoryBoxes(1) == 0) texts = static_cast<char*>(GlobalLock(g_noMemoryBlock));
    if (!texts) {
      if (LoadNoMemoryTexts(local) != 0) return DB_IDCANCEL;
      texts = local;
    }
  }
  int16_t answer = DB_IDCANCEL;
  // A missing text keeps the box silent, as for every other box of the layer.
  if (texts[0] && texts[kBoxText] && texts[2 * kBoxText])
    answer = static_cast<int16_t>(MessageBox(DbOwnerWindow(), texts + which * kBoxText,
                                             texts + 2 * kBoxText, MB_SYSTEMMODAL | MB_ICONHAND));
  if (texts != local) GlobalUnlock(g_noMemoryBlock);
  return answer;
}

// The focus goes back to the window that had it before a box or dialog.
struct FocusKeeper {
  HWND focus = GetFocus();
  ~FocusKeeper() {
    if (focus && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  }
};

// A movable zero-filled block for a formatted text, locked while it lives; a buffer on
// the stack when the block cannot be had.
class FormatBuffer {
 public:
  FormatBuffer() : block_(GlobalAlloc(GHND, 8257)) {
    data_ = block_ ? static_cast<char*>(GlobalLock(block_)) : nullptr;
    size_ = data_ ? 8257 : sizeof fallback_;
    if (!data_) {
      std::memset(fallback_, 0, sizeof fallback_);
      data_ = fallback_;
    }
  }
  ~FormatBuffer() {
    if (block_) {
      GlobalUnlock(block_);
      GlobalFree(block_);
    }
  }
  FormatBuffer(const FormatBuffer&) = delete;
  FormatBuffer& operator=(const FormatBuffer&) = delete;
  char* data() { return data_; }
  int size() const { return size_; }

 private:
  HGLOBAL block_;
  char* data_;
  int size_;
  char fallback_[4096];
};

}  // namespace

DbHostWords& DbHost() { return g_host; }

void DbSetFrameWindow(HWND frame) { g_host.mainWindow = frame; }

HWND DbOwnerWindow() {
  HWND active = GetActiveWindow();
  if (active == g_host.mainWindow || (g_host.secondWindow && active == g_host.secondWindow))
    return g_host.ownerWindow ? g_host.ownerWindow : g_host.mainWindow;
  return active;
}

// ---- Message boxes and questions ------------------------------------------------------

int16_t OutOfMemoryBoxes(uint16_t action) {
  switch (action) {
    case 1: {
      if (!g_noMemoryBlock) g_noMemoryBlock = GlobalAlloc(GMEM_MOVEABLE, 3 * kBoxText);
      char* texts = g_noMemoryBlock ? static_cast<char*>(GlobalLock(g_noMemoryBlock)) : nullptr;
      if (!texts) return -2;
      const int16_t rc = LoadNoMemoryTexts(texts);
      GlobalUnlock(g_noMemoryBlock);
      return rc;
    }
    case 2:
      return ShowNoMemoryBox(0);
    case 3:
      return ShowNoMemoryBox(1);
    case 4:
      if (g_noMemoryBlock) GlobalFree(g_noMemoryBlock);
      g_noMemoryBlock = nullptr;
      return 0;
    default:
      return 0;
  }
}

int16_t DbMessageBoxV(uint16_t id, uint16_t style, va_list args) {
  IdleHook();
  FocusKeeper keeper;
  if (id == DB_ID_NO_MEMORY_1) return OutOfMemoryBoxes(2);
  if (id == DB_ID_NO_MEMORY_2) return OutOfMemoryBoxes(3);
  HINSTANCE inst = LayerInstance();
  char text[257];
  if (LoadString(inst, id, text, sizeof text) == 0) return DB_IDCANCEL;
  char caption[81];
  if (LoadString(inst, kCaptionId, caption, sizeof caption) == 0) return DB_IDCANCEL;
  FormatBuffer buffer;
  WinFormatV(buffer.data(), buffer.size(), text, args);
  MessageBeep(style & MB_ICONMASK);
  const int16_t answer = MessageBoxHook(DbOwnerWindow(), buffer.data(), caption, style, id);
  return answer ? answer : OutOfMemoryBoxes(3);
}

int16_t DbMessageBox(uint16_t id, uint16_t style, ...) {
  va_list args;
  va_start(args, style);
  const int16_t answer = DbMessageBoxV(id, style, args);
  va_end(args);
  return answer;
}

int16_t DbMessageBoxOnce(HWND window, uint16_t id, uint16_t style, ...) {
  static constexpr const char* kCount = "DbMessageBoxCount";
  const uintptr_t count = reinterpret_cast<uintptr_t>(GetProp(window, kCount));
  if (count < 2) {
    MessageBeep(IsWin31() ? (style & MB_ICONMASK) : 0);
    SetProp(window, kCount, reinterpret_cast<HANDLE>(count + 1));
    return DB_IDCANCEL;
  }
  va_list args;
  va_start(args, style);
  const int16_t answer = DbMessageBoxV(id, style, args);
  va_end(args);
  return answer;
}

int16_t DbAskRetry(const char* path) {
  DbHostTask* task = g_host.taskRecord;
  bool paused = false;
  if (task) {
    if (!(task->status & 0x20)) {
      PauseHook(g_host.task, 0);
      paused = true;
    }
    task->abort = 0;
  }
  const int16_t answer =
      DbMessageBox(kRetryQuestionId, MB_RETRYCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
                   FileNamePartDbcs(path ? path : ""));
  if (answer != DB_IDRETRY && task) task->abort = 1;
  if (paused) PauseHook(g_host.task, 1);
  return answer == DB_IDRETRY ? 1 : 0;
}

namespace {

struct QuestionTexts {
  const char* caption;  // the caption of the layer's boxes; empty: the template's
  const char* question;
  const char* buttons[3];
};

BOOL QuestionProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      const auto* texts = reinterpret_cast<const QuestionTexts*>(lParam);
      if (texts->caption[0]) SetWindowText(dlg, texts->caption);
      SetDlgItemText(dlg, IDC_QUESTION_TEXT, texts->question);
      for (int i = 0; i < 3; ++i) SetDlgItemText(dlg, IDC_QUESTION_FIRST + i, texts->buttons[i]);
      CenterWindow(dlg, DbOwnerWindow());
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // The dialog ends with the button's id, so that an end from outside (IDCANCEL) is
      // told apart from the buttons.
      if (id >= IDC_QUESTION_FIRST && id < IDC_QUESTION_FIRST + 3) {
        EndDialog(dlg, id);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
    }
    default:
      break;
  }
  return FALSE;
}

}  // namespace

int16_t DbQuestionBox(uint16_t question, uint16_t button1, uint16_t button2, uint16_t button3,
                      ...) {
  if (question == DB_ID_NO_MEMORY_1) return OutOfMemoryBoxes(2);
  if (question == DB_ID_NO_MEMORY_2) return OutOfMemoryBoxes(3);
  HINSTANCE inst = LayerInstance();
  char buttons[3][64];
  const uint16_t ids[3] = {button1, button2, button3};
  for (int i = 0; i < 3; ++i) LoadString(inst, ids[i], buttons[i], sizeof buttons[i]);
  char text[257];
  LoadString(inst, question, text, sizeof text);
  FormatBuffer buffer;
  va_list args;
  va_start(args, button3);
  WinFormatV(buffer.data(), buffer.size(), text, args);
  va_end(args);
  char caption[81];
  LoadString(inst, kCaptionId, caption, sizeof caption);
  QuestionTexts texts{caption, buffer.data(), {buttons[0], buttons[1], buttons[2]}};
  FocusKeeper keeper;
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_ARROW));
  const int result = DialogBoxParam(inst, MAKEINTRESOURCE(IDD_QUESTION), DbOwnerWindow(),
                                    QuestionProc, reinterpret_cast<LPARAM>(&texts));
  SetCursor(previous);
  // No dialog could be made (its template is missing, or memory is short).
  if (result <= 0) return OutOfMemoryBoxes(3);
  // Escape, the close box and an end without an answer choose the last button.
  if (result < IDC_QUESTION_FIRST || result >= IDC_QUESTION_FIRST + 3) return 3;
  return static_cast<int16_t>(result - IDC_QUESTION_FIRST + 1);
}

// ---- Settings -------------------------------------------------------------------------

namespace {

// The section and key names of a korvane.ini setting; false when either has no string.
struct CfgNames {
  char section[80] = {};
  char key[33] = {};
  bool Load(uint16_t sectionId, uint16_t keyId) {
    HINSTANCE inst = LayerInstance();
    return LoadString(inst, sectionId, section, sizeof section) != 0 &&
           LoadString(inst, keyId, key, sizeof key) != 0;
  }
};

}  // namespace

int16_t GetCfgString(uint16_t section, uint16_t key, const char* defaultValue, char* buffer,
                     uint16_t size) {
  CfgNames names;
  if (!names.Load(section, key)) {
    lstrcpyn(buffer, defaultValue, size);
    return static_cast<int16_t>(lstrlen(buffer));
  }
  return static_cast<int16_t>(
      GetPrivateProfileString(names.section, names.key, defaultValue, buffer, size, kCfgFile));
}

int16_t GetCfgIntKorvane(uint16_t section, uint16_t key, int16_t defaultValue) {
  CfgNames names;
  if (!names.Load(section, key)) return defaultValue;
  return static_cast<int16_t>(
      GetPrivateProfileInt(names.section, names.key, defaultValue, kCfgFile));
}

int16_t WriteCfgString(uint16_t section, uint16_t key, const char* text) {
  CfgNames names;
  if (!names.Load(section, key)) return 0;
  return WritePrivateProfileString(names.section, names.key, text, kCfgFile) ? 1 : 0;
}

int16_t WriteCfgInt(uint16_t section, uint16_t key, int16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%d", value);
  return WriteCfgString(section, key, text);
}

int16_t GetCfgInt(uint16_t, uint16_t, int16_t) { return -1; }

int16_t GetLayerSettingInt(uint16_t, int16_t) { return -1; }
int16_t GetLayerSettingString(uint16_t, const char*, char* buffer, uint16_t size) {
  if (buffer && size) buffer[0] = 0;
  return -1;
}
int32_t GetLayerSettingLong(uint16_t, int32_t) { return -1; }
int16_t WriteLayerSettingInt(uint16_t, int16_t) { return 0; }
int16_t WriteLayerSettingString(uint16_t, const char*) { return 0; }
int16_t WriteLayerSettingLong(uint16_t, int32_t) { return 0; }

// ---- Hooks ----------------------------------------------------------------------------

int16_t MessageBoxHook(HWND, const char*, const char*, uint16_t, uint16_t) { return 0; }
void PauseHook(uint16_t, uint16_t) {}
int16_t CheckTableNameHook(const char*, uint16_t, uint16_t, uint16_t) { return 0; }
int16_t CheckFieldNameHook(const char*) { return 0; }
int16_t ErrorReportHook(uint8_t*) { return 0; }

int16_t ReportHostError(uint16_t code, uint16_t value) {
  uint8_t record[48] = {};
  LePut16(record, code);
  LePut16(record + 2, value);
  return ErrorReportHook(record);
}

void BusyHook(uint16_t) {}
void IdleHook() {}
int16_t AllocListHook(uint16_t) { return 1; }
int16_t FreeListHook(uint16_t, uint16_t) { return 0; }
int16_t MeasureToHostHook(int16_t) { return 0; }

uint8_t* FieldLookupHook(uint16_t, uint16_t, uint32_t) {
  static uint8_t record[14];
  std::memset(record, 0, sizeof record);
  return record;
}

// ---- Memory ---------------------------------------------------------------------------

namespace {
// A block carries its size in front of the address handed out, so that DbRealloc can
// grow it from the address alone.
constexpr size_t kHead = 16;
}  // namespace

void* DbAlloc(uint32_t n) {
  auto* p = static_cast<uint8_t*>(std::calloc(1, kHead + n));
  if (!p) return nullptr;
  *reinterpret_cast<uint32_t*>(p) = n;
  return p + kHead;
}

int16_t DbFree(void* p) {
  if (p) std::free(static_cast<uint8_t*>(p) - kHead);
  return 0;
}

void* DbLocalAlloc(uint16_t n) {
  auto* p = static_cast<uint8_t*>(std::malloc(kHead + n));
  if (!p) return nullptr;
  *reinterpret_cast<uint32_t*>(p) = n;
  return p + kHead;
}

int16_t DbLocalFree(void* p) { return DbFree(p); }

int16_t DbRealloc(void** p, uint32_t n) {
  if (n == 0) {
    DbFree(*p);
    *p = nullptr;
    return 0;
  }
  if (!*p) {
    *p = DbAlloc(n);
    return *p ? 0 : DB_NO_MEMORY;
  }
  auto* base = static_cast<uint8_t*>(*p) - kHead;
  auto* grown = static_cast<uint8_t*>(std::realloc(base, kHead + n));
  if (!grown) return DB_NO_MEMORY;
  *reinterpret_cast<uint32_t*>(grown) = n;
  *p = grown + kHead;
  return 0;
}
