// Nodes: the objects drawn as a 32 x 32 icon in a cell with the name as a label below.
//
// Geometry (map coordinates, y down; the position is the cell's top-left corner; all
// divisions truncate; (lcx, lcy) is the label size):
//
//   cell       x, y, x + cx, y + cy                    (cx, cy) = system icon size + 1
//   label      x + cx/2 - lcx/2, y + cy, x + cx/2 + lcx/2, y + cy + lcy
//   bounding   x + cx/2 - max(cx/2, lcx/2), y, x + cx/2 + max(cx/2, lcx/2),
//              y + cy + max(lcy, 10)
//
// A hit counts on the cell only; overlaps, placement and the map's extent use the
// bounding rectangle. The label is measured in the label font (face "ARIAL", height -10)
// on a reference context in MM_TEXT, so its size is in map units whatever the zoom of the
// view that asks, and placement and extent depend only on the name and the fonts.
//
// Archive records, after CXObject's:
//
//   CXNode           string name | DWORD id | WORD x, WORD y | WORD cx, WORD cy |
//                    DWORD parent group id (0 none)
//   CXPO             DWORD pending directory-exchange count
//   CXRouterQueue,   WORD subtype (the object type code)
//   CXExternalQueue
//   CXMobileUser,    nothing
//   CXDayruneAgent
//
// The label size and the pointers are not stored. Schemas: CXNode 3, CXPO 2, the others 1.
#pragma once

#include "monitor/netobj/xobject.h"

class CXPOGroup;

class CXNode : public CXObject {
  DECLARE_SERIAL(CXNode)
 public:
  explicit CXNode(DWORD id = 0);

  void Serialize(CArchive& ar) override;
  // Also the name, when the node has none yet.
  void UpdateFromRecord(const ObjectCacheEntry* record) override;
  void MeasureLabel(CDC* pDC) override;
  void InvalidateAt(CView* pView, CPoint pt, BOOL erase) override;
  void Invalidate(CView* pView, BOOL erase) override;
  // FALSE when not visible; else TRUE when pt is inside the cell at the node's position.
  BOOL HitTest(CPoint pt) override;

  // Removes and deletes every connection of manager's map that touches the node (none
  // without a manager), then deletes the node. REQUIRES: the node is in no list.
  virtual void Delete(CXObjManager* manager);
  // TRUE when the bounding rectangle at the node's position meets rect.
  virtual BOOL IntersectsRect(const CRect& rect);
  // TRUE when no group on the parent chain is collapsed (a group: see CXPOGroup).
  virtual BOOL IsVisible();
  // Drawing by the map view, in map units on a context it prepared. DrawIconAt draws the
  // label and the icon at pt (transparently, the bitmaps of the map's kind) when the
  // node is visible and its bounding rectangle meets the clip box; flag is not used by
  // nodes. DrawIcon draws the node at its place. DrawFocus inverts a dotted frame round
  // the cell and the label (drawing it twice takes it away).
  virtual void DrawIconAt(CDC* pDC, BOOL kyvMap, CPoint pt, BOOL flag);
  virtual void DrawIcon(CDC* pDC, BOOL kyvMap, BOOL dragging);
  virtual void DrawFocus(CDC* pDC);
  virtual CSize GetCellSize() { return m_cellSize; }
  virtual CRect GetRectAt(CPoint pt);
  virtual CRect GetRect() { return GetRectAt(m_position); }
  // The bitmap resources: image, mask and monochrome image, for message-routing maps
  // and for KYV maps. 0 where a class has none.
  virtual UINT GetBitmapId();
  virtual UINT GetMaskId();
  virtual UINT GetMonoBitmapId();
  virtual UINT GetKYVBitmapId();
  virtual UINT GetKYVMaskId();
  virtual UINT GetKYVMonoBitmapId();

  // Stores the name; the label is measured again when next asked for after the view has
  // repainted the old one.
  void SetName(LPCSTR name);
  const CString& GetName() const { return m_name; }
  DWORD GetNodeId() const { return m_id; }

  // The label's size in map units, measured on first use; (0, 10) when it cannot be.
  CSize GetLabelSize();
  // Makes sure the label is measured; with draw, writes the name centred under the cell
  // at pt in the label font, on the highlight colours when the node is selected (not on
  // paper), else on the window colours; the context's colours and font are kept.
  void DrawLabel(CDC* pDC, CPoint at, BOOL draw);
  CRect GetLabelRectAt(CPoint pt);
  // The label rectangle grown by 2 to the right and down (what a repaint covers).
  CRect GetLabelInvalidRectAt(CPoint pt);
  CRect GetBoundingRectAt(CPoint pt);
  CRect GetBoundingRect() { return GetBoundingRectAt(m_position); }
  // TRUE when group is this node's parent or further up its parent chain.
  BOOL IsInside(const CXPOGroup* group) const;

  CString m_name;
  DWORD m_id = 0;                 // database object id; negative for a group; 0 none
  CPoint m_position;              // top-left corner of the cell (16-bit in the file)
  CSize m_cellSize;               // system icon size + 1
  DWORD m_pendingParentId = 0;    // parent id read from a file, until the manager links
  CSize m_labelSize{-1, -1};      // -1: not measured
  uint16_t m_labelChanged = 1;    // the old label area still has to be repainted
  CXPOGroup* m_pParent = nullptr; // the group holding the node; null at top level

  // The icons are 32 x 32 in their cell.
  static constexpr int kIconSize = 32;

 protected:
  // TRUE when the node is visible and its bounding rectangle at pt meets pDC's clip box.
  BOOL IsDrawnIn(CDC* pDC, CPoint pt);
  // The bitmap of a class's table for the node's status.
  UINT ByStatus(const UINT (&ids)[3]) const { return ids[StatusIndex(m_status)]; }
};

class CXPO : public CXNode {
  DECLARE_SERIAL(CXPO)
 public:
  explicit CXPO(DWORD id = 0) : CXNode(id) {}
  void Serialize(CArchive& ar) override;
  // Also the pending count: the first directory-exchange counter minus the second.
  void UpdateFromRecord(const ObjectCacheEntry* record) override;
  BOOL HasInformation() override { return TRUE; }
  BOOL HasKYVInformation() override { return TRUE; }
  BOOL ShowInformation(CWnd* pParent) override;
  BOOL ShowKYVInformation(CWnd* pParent) override;
  BOOL HasStatus() override { return TRUE; }
  void ShowStatus(CWnd* pParent) override;
  WORD GetObjectType() override { return kXTypePO; }
  void DrawIconAt(CDC* pDC, BOOL kyvMap, CPoint pt, BOOL flag) override;
  UINT GetBitmapId() override;
  UINT GetMaskId() override;
  UINT GetMonoBitmapId() override;
  UINT GetKYVBitmapId() override;
  UINT GetKYVMaskId() override;
  UINT GetKYVMonoBitmapId() override;

  int32_t m_pendingCount = 0;  // directory-exchange updates not yet applied
};

// Bitmap numbers of a node class: image by status, mask, monochrome image by status.
struct NodeBitmaps {
  UINT image[3];
  UINT mask;
  UINT mono[3];
};

// The node classes with one set of bitmaps for both kinds of map.
class CXPlainNode : public CXNode {
 public:
  explicit CXPlainNode(DWORD id) : CXNode(id) {}
  UINT GetBitmapId() override { return ByStatus(Bitmaps().image); }
  UINT GetMaskId() override { return Bitmaps().mask; }
  UINT GetMonoBitmapId() override { return ByStatus(Bitmaps().mono); }
  UINT GetKYVBitmapId() override { return GetBitmapId(); }
  UINT GetKYVMaskId() override { return GetMaskId(); }
  UINT GetKYVMonoBitmapId() override { return GetMonoBitmapId(); }

 protected:
  virtual const NodeBitmaps& Bitmaps() const = 0;
};

class CXMobileUser : public CXPlainNode {
  DECLARE_SERIAL(CXMobileUser)
 public:
  explicit CXMobileUser(DWORD id = 0) : CXPlainNode(id) {}
  void ShowStatus(CWnd* pParent) override;
  WORD GetObjectType() override { return kXTypeMobileUser; }

 protected:
  const NodeBitmaps& Bitmaps() const override;
};

class CXDayruneAgent : public CXPlainNode {
  DECLARE_SERIAL(CXDayruneAgent)
 public:
  explicit CXDayruneAgent(DWORD id = 0) : CXPlainNode(id) {}
  WORD GetObjectType() override { return kXTypeAgent; }

 protected:
  const NodeBitmaps& Bitmaps() const override;
};

// The two queue classes: a subtype (the database object's type code) picks the bitmaps;
// a subtype their table does not have gives 0 for each.
class CXQueueNode : public CXPlainNode {
 public:
  explicit CXQueueNode(DWORD id) : CXPlainNode(id) {}
  void Serialize(CArchive& ar) override;
  BOOL HasStatus() override { return TRUE; }
  WORD GetObjectType() override { return kXTypeQueue; }

  uint16_t m_subtype = 0;
};

class CXRouterQueue : public CXQueueNode {
  DECLARE_SERIAL(CXRouterQueue)
 public:
  explicit CXRouterQueue(DWORD id = 0) : CXQueueNode(id) {}
  void ShowStatus(CWnd* pParent) override;

 protected:
  const NodeBitmaps& Bitmaps() const override;  // subtypes 1 to 8
};

class CXExternalQueue : public CXQueueNode {
  DECLARE_SERIAL(CXExternalQueue)
 public:
  explicit CXExternalQueue(DWORD id = 0) : CXQueueNode(id) {}
  void ShowStatus(CWnd* pParent) override;

 protected:
  const NodeBitmaps& Bitmaps() const override;  // subtypes 30 to 34
};

// The node class a database object type code makes (0 and unknown codes: a post office),
// with the record's id (and, for queues, the code as subtype).
CXNode* NewNodeForType(BYTE typeCode, DWORD id);

// The cell size of a node made now: the system icon size plus one each way.
CSize SystemCellSize();

// Draws the part (sx, sy, width, height) of a picture at (x, y) so that the ground shows
// around it: on devices of more than two colours the mask is copied with AND and the
// image with XOR (the image alone, opaque, when there is no mask); on two-colour devices
// the monochrome image is copied (the colour way when there is none). A bitmap that does
// not load draws nothing.
void DrawTransparentBitmap(CDC* pDC, int x, int y, int width, int height, UINT image, UINT mask, UINT mono, int sx,
                           int sy);
