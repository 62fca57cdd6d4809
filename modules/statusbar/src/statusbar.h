// Inside the status bar library: the members of its lists, the library-wide state and the
// routines the export, window and painting files share.
//
// Every member of the library's lists derives from StatusNode: a table of virtual
// operations (GetId, IsGroup, GetChildren, in that order) and the link to the next member.
// Each list starts with a head member that is not an object of the list:
//
//   areas:   g_areaHead (static, id 0) -> newest area -> ... -> oldest area
//   ids:     g_idHead   (static, id 0) -> ids in use, ascending
//   objects: StatusArea::head (embedded, all zero) -> objects in layout order
//   a group: StatusObject::children (allocated with the first child, all zero) -> children
//
// Objects sit side by side in list order with no gaps: an object's left edge is the right
// edge of the member before it (the head's right edge is the list's start), its right edge
// its left edge plus its width. Groups hold one level of children; the top edge of every
// object is 0 and its bottom edge the object height.
//
// Memory for areas, objects, id entries and last texts comes from StatusAllocate, which
// puts one tag byte in front of each block: 0 for a block of the local heap, 1 for a
// global block (taken when the local heap is full).
#pragma once

#include <cstddef>
#include <new>

#include "kvrsb04.h"

namespace sb {

class StatusObject;

class StatusNode {
 public:
  virtual DWORD GetId() const = 0;
  virtual BOOL IsGroup() const { return FALSE; }
  virtual StatusObject* GetChildren() const { return nullptr; }
  StatusNode* m_next = nullptr;  // the next member of the list

 protected:
  ~StatusNode() = default;
};

class StatusIdEntry : public StatusNode {
 public:
  explicit constexpr StatusIdEntry(DWORD id) : m_id(id) {}
  DWORD GetId() const override { return m_id; }
  StatusIdEntry* Next() const { return static_cast<StatusIdEntry*>(m_next); }
  DWORD m_id;
};

class StatusObject : public StatusNode {
 public:
  DWORD GetId() const override { return m_id; }
  BOOL IsGroup() const override { return (m_flags & SBO_GROUP) != 0; }
  StatusObject* GetChildren() const override { return m_children; }
  StatusObject* Next() const { return static_cast<StatusObject*>(m_next); }
  // Flags AND the button-kind mask nonzero, and the state nonzero.
  bool IsEnabledButton() const { return (m_flags & SBO_BUTTONKIND) && m_state; }
  RECT Rect() const { return RECT{m_left, 0, m_right, m_height}; }

  DWORD m_id = 0;
  WORD m_flags = 0;
  int16_t m_state = 0;   // 0 disables a button
  int16_t m_width = 0;
  int16_t m_height = 0;  // the object height, the same for every object
  int16_t m_left = 0;
  int16_t m_right = 0;
  int16_t m_clip = 0;       // 0, or the right edge of the group it reaches past
  int16_t m_pressed = 0;    // a mouse button went down on it and has not come up
  int16_t m_pressedIn = 0;  // last painted sunken
  HWND m_popup = nullptr;   // while its popup list is open
  HWND m_popupList = nullptr;
  char* m_lastText = nullptr;  // the text last drawn in it (owned)
  DWORD m_unused = 0;
  int16_t m_repeatFired = 0;  // an auto-repeat tick activated it since it was pressed
  StatusObject* m_children = nullptr;  // groups: the child-list head
};

class StatusArea : public StatusNode {
 public:
  DWORD GetId() const override { return m_id; }
  StatusArea* Next() const { return static_cast<StatusArea*>(m_next); }
  // Whether callback slot i may be called (present and not null).
  bool HasSlot(int i) const { return m_table && m_slotPresent[i] && m_table->entry[i].proc; }
  template <typename Proc>
  Proc Slot(int i) const {
    return reinterpret_cast<Proc>(m_table->entry[i].proc);
  }
  void* SlotData(int i) const { return m_table->entry[i].data; }
  StatusObject* First() const { return m_head.Next(); }

  DWORD m_id = 0;
  int16_t m_x = 0, m_y = 0, m_width = 0, m_height = 0;  // as last set by SETSTATUSAREA
  int16_t m_cursorState = 0;
  StatusCallbackTable* m_table = nullptr;  // the caller's; not copied
  StatusObject m_head;                     // head of the object list, never painted
  HWND m_owner = nullptr;
  HWND m_window = nullptr;
  int16_t m_slotPresent[9] = {};
  int16_t m_popupDismiss = 0;  // a click on the list's own button closed it: ignore the press
};

// ---- Library-wide state (one copy for all callers) ----
struct Library {
  HINSTANCE instance = nullptr;
  HFONT font = nullptr;
  int16_t textHeight = 0;
  int16_t objectHeight = 0;  // text height + 4
  int16_t barHeight = 0;     // text height + 4 + twice the border height
  int16_t frameStyle = 30;   // StatusFrameStyle: 22, 30 or 40
  char choice[257] = "";     // the text of the item chosen in a popup list
};
extern Library g_lib;
extern StatusArea g_areaHead;

// ---- Memory (memory.cpp) ----
void* StatusAllocate(size_t size);
void StatusFree(void* block);
// A new object of type T in a block of StatusAllocate; nullptr when memory is short.
template <typename T, typename... Args>
T* StatusNew(Args... args) {
  void* p = StatusAllocate(sizeof(T));
  return p ? new (p) T(args...) : nullptr;
}
template <typename T>
void StatusDelete(T* p) {
  if (!p) return;
  p->~T();
  StatusFree(p);
}
// A copy of text owned by the library; nullptr when memory is short.
char* StatusCopyText(LPCSTR text);

// ---- Ids, areas and objects (objects.cpp) ----
StatusArea* FindArea(DWORD id);
StatusArea* FindAreaByWindow(HWND hwnd);
// The object id in the list behind head, depth first into groups; nullptr when not found.
StatusObject* FindInList(StatusObject* head, DWORD id);
// The first object behind head (depth first) whose popup list is open.
StatusObject* FindOpenInList(StatusObject* head);
// Frees every area, object and id; the library unloads.
void FreeAllAreas();
// The object id in any area (areaOut: the area that holds it).
StatusObject* FindObject(DWORD id, StatusArea** areaOut);
// Lays the list out from start to its end (limit: the right edge of the group the list
// belongs to, 0 for a top-level list).
void StatusLayout(StatusObject* start, int16_t limit);
// Gives a fill object the room that available leaves behind the objects after it.
void StatusFillWidth(StatusObject* obj, int16_t available);
// Replaces the object's last text by a copy of text.
void SetLastText(StatusObject* obj, LPCSTR text);

// ---- Painting (paint.cpp) ----
void StatusCreateFont();
void StatusDeleteFont();
// The width of text in the status font, in pixels.
int StatusTextWidth(LPCSTR text);
void PaintArea(StatusArea* area);
// Draws the frame of an object (sunken when pressed with the mouse inside it).
void DrawFrame(StatusArea* area, HDC dc, StatusObject* obj);
// Draws text in the object with the style word.
void DrawObjectText(HDC dc, StatusObject* obj, LPCSTR text, WORD style);
// Draws text at once in a window DC of its own, with the object's clip limit.
void DrawTextNow(StatusArea* area, StatusObject* obj, LPCSTR text, WORD style);
// Draws the bitmap centred in the object (light gray inside without one), then deletes it.
void DrawObjectBitmap(HDC dc, StatusObject* obj, HBITMAP bitmap);

// ---- Windows and buttons (window.cpp, popup.cpp) ----
void RegisterClasses();
void UnregisterClasses();
// Activates a left button: opens its popup list or calls callback 2.
void ActivateLeft(StatusArea* area, StatusObject* obj, bool listWasOpen);
// Opens the popup list of obj.
void StatusOpenPopupList(StatusArea* area, StatusObject* obj);
// Closes obj's open list with a choice (callback 6).
void ClosePopupList(StatusArea* area, StatusObject* obj, int16_t choice, LPCSTR text);
// Closes the list of the first area that has one (-1, empty text); TRUE if one was open.
BOOL StatusClosePopup();
// The first area with an open list and its object; false when none is open.
bool FindOpenPopup(StatusArea** area, StatusObject** obj);
// The auto-repeat timing from WIN.INI (milliseconds, never below the shortest period).
UINT RepeatInitialDelay();
UINT RepeatPeriod();

}  // namespace sb
