// Ids, areas and objects: the exports that create, place, find and delete them, and the
// layout that puts objects side by side.
#include <cstring>

#include "statusbar.h"

namespace sb {

// Shared by the whole library. StatusCreateFont sets the font, frame style and heights that
// creation and painting read, so it has to run before the first area or object is made.
constinit Library g_lib;
// The head is a member that stands for no area: searches start at Next(), and insertion and
// removal treat the first area like the others.
constinit StatusArea g_areaHead;

namespace {

// The head carries id 0, and the entries behind it stand in ascending order. Areas and objects
// draw from this one list, so an area and an object do not hold the same id at the same time.
constinit StatusIdEntry g_idHead(0);

// The smallest positive id not in use, entered in the id list; 0 when memory is short.
DWORD NewId() {
  // prev follows the unbroken run 1, 2, 3 and stops before the first gap. With ids 1, 2 and 4 in
  // use it stops at entry 2 with id 3, and the new entry goes between 2 and 4.
  StatusIdEntry* prev = &g_idHead;
  DWORD id = 1;
  while (prev->Next() && prev->Next()->m_id == id) {
    prev = prev->Next();
    ++id;
  }
  StatusIdEntry* entry = StatusNew<StatusIdEntry>(id);
  if (!entry) return 0;
  // Linking behind prev keeps the list ascending. The search for a gap depends on that order.
  entry->m_next = prev->m_next;
  prev->m_next = entry;
  return id;
}

// Once its entry is gone, a number can be handed out again by the next NewId. An id kept by a
// caller after the deletion may therefore name a different object later. An unknown id changes
// nothing.
void ReleaseId(DWORD id) {
  for (StatusIdEntry* prev = &g_idHead; prev->Next(); prev = prev->Next()) {
    if (prev->Next()->m_id == id) {
      StatusIdEntry* gone = prev->Next();
      prev->m_next = gone->m_next;
      StatusDelete(gone);
      return;
    }
  }
}

// Releases the object's id and last text and frees it. REQUIRES: it is out of its list.
void FreeObject(StatusObject* obj) {
  // The id is read from the object, so this has to happen before the object is freed.
  ReleaseId(obj->m_id);
  StatusFree(obj->m_lastText);
  StatusDelete(obj);
}

// Deletes a group's children and their head. Children's own children are not supported
// and not deleted.
void DeleteChildren(StatusObject* group) {
  StatusObject* head = group->m_children;
  if (!head) return;
  // Each round unlinks the first child before freeing it, so the next pointer is not read from
  // freed memory. FreeObject also returns the child's id.
  while (StatusObject* child = head->Next()) {
    head->m_next = child->m_next;
    FreeObject(child);
  }
  StatusDelete(head);
  group->m_children = nullptr;
}

// The list member whose next is obj, searching the list behind head and its groups.
StatusObject* FindPrevious(StatusObject* head, StatusObject* obj) {
  // The walk begins at the head itself, so the first member has a predecessor too. For a group's
  // first child the result is the group's own child head, which lets the caller unlink an object
  // the same way on both levels.
  for (StatusObject* m = head; m; m = m->Next()) {
    if (m->Next() == obj) return m;
    if (m != head && m->IsGroup() && m->m_children) {
      if (StatusObject* p = FindPrevious(m->m_children, obj)) return p;
    }
  }
  return nullptr;
}

// Calls StatusLayout on the child list, with the group's left edge as starting point and its right
// edge as limit. In a group from 100 to 160, children 40 and 30 wide get 100 to 140 and 140 to
// 170; the second passes the limit and gets m_clip 160.
void LayoutChildren(StatusObject* group) {
  if (!group->IsGroup() || !group->m_children) return;
  group->m_children->m_right = group->m_left;
  StatusLayout(group->m_children, group->m_right);
}

}  // namespace

StatusArea* FindArea(DWORD id) {
  // 0 is what the create calls return on failure, so it is turned away before the search.
  if (id == 0) return nullptr;
  for (StatusArea* a = g_areaHead.Next(); a; a = a->Next())
    if (a->m_id == id) return a;
  return nullptr;
}

StatusArea* FindAreaByWindow(HWND hwnd) {
  for (StatusArea* a = g_areaHead.Next(); a; a = a->Next())
    if (a->m_window == hwnd) return a;
  return nullptr;
}

// Looks at a member, then at its children, before going on to the next member. The head itself is
// not compared.
StatusObject* FindInList(StatusObject* head, DWORD id) {
  if (!head || id == 0) return nullptr;
  for (StatusObject* m = head->Next(); m; m = m->Next()) {
    if (m->m_id == id) return m;
    if (m->IsGroup() && m->m_children) {
      if (StatusObject* found = FindInList(m->m_children, id)) return found;
    }
  }
  return nullptr;
}

// An object owns the open list when its m_popup is set; ClosePopupList clears the field. Children
// of groups are searched as well, since they can own a list too.
StatusObject* FindOpenInList(StatusObject* head) {
  for (StatusObject* m = head->Next(); m; m = m->Next()) {
    if (m->m_popup) return m;
    if (m->IsGroup() && m->m_children) {
      if (StatusObject* found = FindOpenInList(m->m_children)) return found;
    }
  }
  return nullptr;
}

// Searches the areas in list order. areaOut is written only when the object is found, so callers
// test the returned pointer before they use the area.
StatusObject* FindObject(DWORD id, StatusArea** areaOut) {
  for (StatusArea* a = g_areaHead.Next(); a; a = a->Next()) {
    if (StatusObject* obj = FindInList(&a->m_head, id)) {
      if (areaOut) *areaOut = a;
      return obj;
    }
  }
  return nullptr;
}

// Takes the right edge of start as given and sets each later member against the one before it.
// start can therefore be a list head, or an object whose width has just changed. A limit of 0
// means no clipping.
void StatusLayout(StatusObject* start, int16_t limit) {
  if (!start) return;
  // The loop begins behind start, so the children of start are placed here. This matters when
  // start is a group that has just been given a new width.
  LayoutChildren(start);
  for (StatusObject* prev = start; StatusObject* m = prev->Next(); prev = m) {
    m->m_left = prev->m_right;
    m->m_right = static_cast<int16_t>(m->m_left + m->m_width);
    // The clip mark is the x coordinate of the limit itself, which DrawTextNow uses as a right
    // bound; 0 marks a member that fits.
    m->m_clip = (limit && m->m_right > limit) ? limit : 0;
    LayoutChildren(m);
  }
}

// Gives obj the room left between its left edge and the members behind it. With 400 available, a
// left edge of 100 and members of 60 and 40 behind, it becomes 200 wide and ends at 300; the
// others then start at 300 and 360. m_left must already be right, and the width does not go below
// 0.
void StatusFillWidth(StatusObject* obj, int16_t available) {
  int behind = 0;
  for (StatusObject* m = obj->Next(); m; m = m->Next()) behind += m->m_width;
  const int width = available - obj->m_left - behind;
  obj->m_width = static_cast<int16_t>(width > 0 ? width : 0);
  obj->m_right = static_cast<int16_t>(obj->m_left + obj->m_width);
  StatusLayout(obj, 0);
}

void SetLastText(StatusObject* obj, LPCSTR text) {
  // The copy is made before the old text is freed, so text may point into the old text.
  char* copy = StatusCopyText(text);
  if (!copy) return;  // memory is short: the old text stays
  StatusFree(obj->m_lastText);
  obj->m_lastText = copy;
}

namespace {

// Deletes every object of the area with the children of its groups.
void DeleteAreaObjects(StatusArea* area) {
  while (StatusObject* obj = area->m_head.Next()) {
    // The children go first: FreeObject does not look at m_children, and the child list would be
    // lost with its group.
    DeleteChildren(obj);
    area->m_head.m_next = obj->m_next;
    FreeObject(obj);
  }
}

// Removes the area from the list of areas, releases its id and frees it; the window goes
// unless it is already gone.
void FreeArea(StatusArea* area) {
  for (StatusArea* prev = &g_areaHead; prev->Next(); prev = prev->Next()) {
    if (prev->Next() == area) {
      prev->m_next = area->m_next;
      break;
    }
  }
  ReleaseId(area->m_id);
  // The handle is saved because the area is freed before its window is destroyed. Messages sent
  // during DestroyWindow thus arrive when the area is out of the list and cannot be found through
  // it.
  HWND window = area->m_window;
  StatusDelete(area);
  if (window && IsWindow(window)) DestroyWindow(window);
}

}  // namespace

// Frees everything still held when the library unloads: the callers' windows are gone by
// then, so no callback is called.
void FreeAllAreas() {
  while (StatusArea* area = g_areaHead.Next()) {
    DeleteAreaObjects(area);
    // With the handle cleared, FreeArea skips its DestroyWindow call.
    area->m_window = nullptr;
    FreeArea(area);
  }
  while (StatusIdEntry* e = g_idHead.Next()) {
    g_idHead.m_next = e->m_next;
    StatusDelete(e);
  }
}

}  // namespace sb

using namespace sb;

// Returns the new id, or 0 after undoing the steps done so far. The area joins the list only once
// its window exists, so messages sent while the window is being created do not find it there.
KVRSB04_API DWORD CREATESTATUSAREA(WORD, HWND owner, WORD tableSize, StatusCallbackTable* table) {
  StatusArea* area = StatusNew<StatusArea>();
  if (!area) return 0;
  const DWORD id = NewId();
  if (!id) {
    StatusDelete(area);
    return 0;
  }
  area->m_id = id;
  area->m_owner = owner;
  // Only the pointer is stored here, not a copy of the table.
  area->m_table = table;
  // tableSize is in bytes, and a partly covered slot does not count. A table with room for three
  // slots marks 0 to 2 as present and 3 to 8 as absent.
  const int slots = tableSize / kStatusCallbackSlotBytes;
  for (int i = 0; i < 9; ++i) area->m_slotPresent[i] = i < slots ? 1 : 0;
  area->m_popupDismiss = 0;
  char cls[32];
  LoadString(g_lib.instance, 2000, cls, sizeof cls);
  // The style has no WS_VISIBLE, so the window stays hidden until SHOWSTATUSAREA. SETSTATUSAREA
  // gives it its place and size.
  area->m_window = CreateWindow(cls, "", WS_CHILD | WS_BORDER | WS_CLIPSIBLINGS, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                owner, nullptr, g_lib.instance, nullptr);
  if (!area->m_window) {
    ReleaseId(id);
    StatusDelete(area);
    return 0;
  }
  // Searches run from the front: the newest area is found first.
  area->m_next = g_areaHead.m_next;
  g_areaHead.m_next = area;
  return id;
}

// The last parameter is ignored: the height comes from g_lib.barHeight, which follows the font.
// The values are also stored in the area, where GETSTATUSAREA reads them back.
KVRSB04_API int16_t SETSTATUSAREA(DWORD areaId, int16_t x, int16_t y, int16_t width, int16_t) {
  StatusArea* area = FindArea(areaId);
  if (!area) return 0;
  if (area->m_window) SetWindowPos(area->m_window, nullptr, x, y, width, g_lib.barHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  area->m_x = x;
  area->m_y = y;
  area->m_width = width;
  area->m_height = g_lib.barHeight;
  return 1;
}

// Returns 0 only for an unknown area; one without a window counts as success. UpdateWindow paints
// at once instead of waiting for the message queue.
KVRSB04_API int16_t SHOWSTATUSAREA(DWORD areaId) {
  StatusArea* area = FindArea(areaId);
  if (!area) return 0;
  if (!area->m_window) return 1;
  ShowWindow(area->m_window, SW_SHOW);
  EnableWindow(area->m_window, TRUE);
  UpdateWindow(area->m_window);
  return 1;
}

KVRSB04_API int16_t HIDESTATUSAREA(DWORD areaId) {
  StatusArea* area = FindArea(areaId);
  if (!area) return 0;
  if (!area->m_window) return 1;
  ShowWindow(area->m_window, SW_HIDE);
  EnableWindow(area->m_window, FALSE);
  return 1;
}

KVRSB04_API int16_t DESTROYSTATUSAREA(DWORD areaId) {
  StatusArea* area = FindArea(areaId);
  if (!area) return 0;
  // An open list of this area would be left on the screen with a list procedure that
  // points at freed objects: it is closed first, as a dismissal.
  if (StatusObject* owner = FindOpenInList(&area->m_head)) ClosePopupList(area, owner, -1, "");
  // The objects go before the area, because the head of their list is part of it.
  DeleteAreaObjects(area);
  FreeArea(area);
  return 1;
}

// Reports what SETSTATUSAREA stored and does not ask the window. A null pointer skips that value.
KVRSB04_API int16_t GETSTATUSAREA(DWORD areaId, int16_t* x, int16_t* y, int16_t* width, int16_t* height) {
  StatusArea* area = FindArea(areaId);
  if (!area) return 0;
  if (x) *x = area->m_x;
  if (y) *y = area->m_y;
  if (width) *width = area->m_width;
  if (height) *height = area->m_height;
  return 1;
}

KVRSB04_API int16_t INVALIDATESTATUSAREA(DWORD areaId, int16_t update) {
  StatusArea* area = FindArea(areaId);
  if (!area) return 0;
  if (!area->m_window) return 1;
  InvalidateRect(area->m_window, nullptr, TRUE);
  if (update) UpdateWindow(area->m_window);
  return 1;
}

// The 5 matches the margins in DrawObjectText, which takes 2 pixels off on the left and 3 on the
// right: a text 40 wide gives 45, and an object of that width leaves exactly 40 for the text.
KVRSB04_API int16_t GETSTATUSSTRINGWIDTH(DWORD, LPCSTR text) {
  return static_cast<int16_t>(StatusTextWidth(text ? text : "") + 5);
}

KVRSB04_API int16_t SETSTATUSCURSORSTATE(DWORD areaId, int16_t state) {
  StatusArea* area = FindArea(areaId);
  if (!area) return 0;
  area->m_cursorState = state;
  // 1 selects the arrow and 3 the cross; other values give the wait cursor.
  LPCSTR cursor = state == 1 ? IDC_ARROW : state == 3 ? IDC_CROSS : IDC_WAIT;
  SetCursor(LoadCursor(nullptr, cursor));
  return 1;
}

KVRSB04_API int16_t GETSTATUSBARHEIGHT(DWORD, int16_t* height) {
  if (height) *height = g_lib.barHeight;
  return 1;
}

KVRSB04_API DWORD CREATEOBJECT(DWORD areaId, DWORD groupId, DWORD after, int16_t width, WORD flags) {
  StatusArea* area = FindArea(areaId);
  if (!area) return 0;
  StatusObject* group = nullptr;
  StatusObject* list = &area->m_head;
  if (groupId) {
    group = FindInList(&area->m_head, groupId);
    if (!group) return 0;  // a group that is not there: nothing is made
    // The child head is made with the first child. If a later step fails, the empty head stays,
    // and the list code treats it as a group without children.
    if (!group->m_children) {
      group->m_children = StatusNew<StatusObject>();
      if (!group->m_children) return 0;
    }
    list = group->m_children;
  }
  StatusObject* obj = StatusNew<StatusObject>();
  if (!obj) return 0;
  obj->m_id = NewId();
  if (!obj->m_id) {
    StatusDelete(obj);
    return 0;
  }
  obj->m_flags = flags;
  obj->m_width = width;
  // A button starts with its kind bits as state, which is not 0, so its text is not drawn in the
  // disabled gray. SETOBJECTSTATE with 0 turns it gray.
  obj->m_state = static_cast<int16_t>(flags & SBO_BUTTONKIND);
  obj->m_height = g_lib.objectHeight;
  obj->m_left = 0;
  obj->m_right = width;
  // SETOBJECTTEXT reads this bit and draws no frame for a child; the frame belongs to the group.
  if (group) obj->m_flags |= SBO_INGROUP;

  // With after 0, or an id that is not found, the new object goes directly behind the head and
  // becomes the first of its list.
  StatusObject* behind = after ? FindInList(list, after) : nullptr;
  StatusObject* at = behind ? behind : list;
  obj->m_next = at->m_next;
  at->m_next = obj;
  if (group && (obj->m_flags & SBO_FILL)) StatusFillWidth(obj, group->m_width);
  // Laying out the whole list gives the members before the insertion point the places
  // they had, and moves the ones behind it (groups' children with them).
  StatusLayout(&area->m_head, 0);
  return obj->m_id;
}

KVRSB04_API int16_t INVALIDATEOBJECT(DWORD objectId, int16_t update) {
  StatusArea* area = nullptr;
  StatusObject* obj = FindObject(objectId, &area);
  if (!obj) return 0;
  if (!area->m_window) return 1;
  RECT r = obj->Rect();
  InvalidateRect(area->m_window, &r, FALSE);
  if (update) UpdateWindow(area->m_window);
  return 1;
}

KVRSB04_API int16_t SETOBJECTTEXT(DWORD objectId, LPCSTR text, WORD style) {
  StatusArea* area = nullptr;
  StatusObject* obj = FindObject(objectId, &area);
  if (!obj) return 0;
  if (!text) text = "";
  // Only the texts are compared, not the style, and a missing last text counts as empty. An equal
  // text ends the call without drawing.
  if (strcmp(text, obj->m_lastText ? obj->m_lastText : "") == 0) return 1;
  // The text is stored before it is drawn, so a later paint that gets the same text from the
  // callback sees no change.
  SetLastText(obj, text);
  if (!area->m_window) return 1;
  // The frame comes before the text, because DrawFrame may fill the whole rectangle and also sets
  // the pressed shift the text is drawn with.
  if (!(obj->m_flags & SBO_INGROUP)) {
    HDC dc = GetDC(area->m_window);
    DrawFrame(area, dc, obj);
    ReleaseDC(area->m_window, dc);
  }
  DrawTextNow(area, obj, text, style);
  return 1;
}

KVRSB04_API int16_t STATUSDELETEOBJECT(DWORD objectId) {
  StatusArea* area = nullptr;
  StatusObject* obj = FindObject(objectId, &area);
  if (!obj) return 0;
  StatusArea* open = nullptr;
  StatusObject* owner = nullptr;
  // The list is closed whichever object of the area owns it, since the owner may be this object or
  // one of its children. It happens before anything is freed, as the closing callback is given the
  // owner's id.
  if (FindOpenPopup(&open, &owner) && open == area) ClosePopupList(area, owner, -1, "");
  DeleteChildren(obj);
  if (StatusObject* prev = FindPrevious(&area->m_head, obj)) prev->m_next = obj->m_next;
  FreeObject(obj);
  // The layout starts from the head's right edge, so 0 puts the first object at the left of the
  // bar. Objects behind the deleted one move up, hence the repaint of the whole window.
  area->m_head.m_right = 0;
  StatusLayout(&area->m_head, 0);
  if (area->m_window) InvalidateRect(area->m_window, nullptr, TRUE);
  return 1;
}

KVRSB04_API int16_t SETOBJECTSTATE(DWORD objectId, int16_t state) {
  StatusArea* area = nullptr;
  StatusObject* obj = FindObject(objectId, &area);
  if (!obj) return 0;
  obj->m_state = state;
  RECT r = obj->Rect();
  if (area->m_window) InvalidateRect(area->m_window, &r, FALSE);
  return 1;
}

KVRSB04_API int16_t SETOBJECTGRAPHIC(DWORD objectId, WORD, HBITMAP bitmap) {
  StatusArea* area = nullptr;
  StatusObject* obj = FindObject(objectId, &area);
  if (!obj) {
    if (bitmap) DeleteObject(bitmap);  // the library owns what it is given
    return 0;
  }
  if (!area->m_window) {
    if (bitmap) DeleteObject(bitmap);
    return 1;
  }
  HDC dc = GetDC(area->m_window);
  DrawFrame(area, dc, obj);
  // DrawObjectBitmap deletes the bitmap after drawing, so nothing is kept for later: the next
  // paint asks the bitmap callback again.
  DrawObjectBitmap(dc, obj, bitmap);
  ReleaseDC(area->m_window, dc);
  return 1;
}

KVRSB04_API int16_t INITTERMDLL(WORD, WORD, WORD, WORD) { return 0; }

KVRSB04_API int16_t ACTIVATEBUTTON(DWORD objectId) {
  // The list is closed before the object is looked up, because closing runs a callback of the
  // program that may change the objects. ActivateLeft is told whether a list was open.
  const BOOL wasOpen = StatusClosePopup();
  StatusArea* area = nullptr;
  StatusObject* obj = FindObject(objectId, &area);
  if (!obj) return 0;
  if (obj->IsEnabledButton() && (obj->m_flags & SBO_LEFTBUTTON)) ActivateLeft(area, obj, wasOpen);
  return 1;
}

// The result says that the object exists, not that the callback ran: a disabled button, one
// without the right-button flag or a missing slot also gives 1.
KVRSB04_API int16_t ACTIVATEBUTTONRIGHT(DWORD objectId) {
  StatusClosePopup();
  StatusArea* area = nullptr;
  StatusObject* obj = FindObject(objectId, &area);
  if (!obj) return 0;
  if (obj->IsEnabledButton() && (obj->m_flags & SBO_RIGHTBUTTON) && area->HasSlot(kStatusCbRightButton))
    area->Slot<StatusObjectProc>(kStatusCbRightButton)(obj->m_id, area->SlotData(kStatusCbRightButton));
  return 1;
}

KVRSB04_API int16_t WHEREIS(DWORD, StatusWhereIsRequest* request) {
  if (!request) return kWhereIsNoRequest;
  StatusWhereIsAnswer* answer = request->answer;
  // Cleared before the checks, so an error return leaves zeros in the answer and not old values.
  if (answer) *answer = StatusWhereIsAnswer{};
  if (request->version != kStatusWhereIsVersion) return kWhereIsBadVersion;
  if (request->count < 1) return kWhereIsNoCount;
  if (!request->query || !answer) return kWhereIsNoRequest;
  const StatusWhereIsQuery& q = *request->query;
  // The low word of the area id is widened with its sign: 5 stays 5, while 0xFFFF becomes
  // 0xFFFFFFFF.
  StatusArea* area = FindArea(static_cast<DWORD>(static_cast<int32_t>(static_cast<int16_t>(q.areaId))));
  if (!area) return kWhereIsNoArea;
  StatusObject* obj = nullptr;
  // An object id takes precedence over an index. The index counts from 1 along the top level,
  // without the children of groups: 3 means First() and two steps on. With both 0, the answer
  // describes the area itself.
  if (q.objectId) {
    obj = FindInList(&area->m_head, q.objectId);
    if (!obj) return kWhereIsNoObject;
  } else if (q.index) {
    obj = area->First();
    for (WORD i = 1; obj && i < q.index; ++i) obj = obj->Next();
    if (!obj) return kWhereIsNoIndex;
  }
  answer->window = WinHandleWord(area->m_window);
  if (obj) {
    answer->left = static_cast<WORD>(obj->m_left);
    answer->top = 0;
    answer->right = static_cast<WORD>(obj->m_right);
    answer->bottom = static_cast<WORD>(obj->m_height);
  } else {
    answer->right = static_cast<WORD>(area->m_width);
    answer->bottom = static_cast<WORD>(area->m_height);
  }
  return kWhereIsOk;
}
