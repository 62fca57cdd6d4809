// The objects of a topology map: the CXObject family.
//
//   CXObject                 selection, hidden flag, status
//     CXNode                 an icon with a label (xnode.h)
//       CXPO, CXMobileUser, CXDayruneAgent, CXRouterQueue, CXExternalQueue
//       CXPOGroup            a collapsible group of nodes (xgroup.h)
//     CXConnection           a line between two nodes, one half per direction (xconn.h)
//       CXRouterConn         with the per-direction figures of the connection cache
//
// Every class is created by name from the map file (TALWIEWM.CFG) and the clipboard, so
// its name and schema are part of those formats. Each object has one owner: a top-level
// node the node list of its map's object manager, a group member its group, a connection
// the manager's connection list. The manager (objmanager.h) is the only one that links
// and unlinks objects.
//
// Archive record of CXObject (each class writes its base's record first):
//
//   BYTE selected | BYTE hidden | WORD status
//
// A BYTE is widened into its 16-bit field when read.
#pragma once

#include <cstdint>

#include "afxwin.h"
#include "stats/items/tableitems.h"

// The cache entries the statistics side hands to the maps.
using ObjectCacheEntry = CObjectItem;
using ConnectionCacheEntry = CObjConnItem;

class CXObjManager;

// Status of an object or of one direction of a connection; a higher value is worse.
enum : int16_t { kStatusNormal = 0, kStatusWarning = 1, kStatusError = 2 };

// GetObjectType: the kind of an object; its pop-up menu is sub-menu type - 1 of menu 110
// (type 0 has none).
enum : WORD {
  kXTypeNone = 0,
  kXTypePO = 1,
  kXTypeGroup = 2,
  kXTypeConnection = 3,
  kXTypeQueue = 4,
  kXTypeMobileUser = 5,
  kXTypeAgent = 6,
};

class CXObject : public CObject {
  DECLARE_SERIAL(CXObject)
 public:
  CXObject() = default;

  void Serialize(CArchive& ar) override;

  // The status from the record's status byte (nodes take more, see their classes).
  virtual void UpdateFromRecord(const ObjectCacheEntry* record);
  // Makes sure a visible node's label is measured; nothing for other objects.
  virtual void MeasureLabel(CDC* pDC);
  // Repaints the object in pView at pt / at its own place (the map view's drawing).
  virtual void InvalidateAt(CView* pView, CPoint pt, BOOL erase);
  virtual void Invalidate(CView* pView, BOOL erase);
  // TRUE when pt (map coordinates) hits the object; connections are hit by HitTestHalf.
  virtual BOOL HitTest(CPoint pt);
  virtual BOOL HasInformation();
  virtual BOOL HasKYVInformation();
  // The information dialogs of the statistics side. The base shows nothing and answers
  // TRUE; the classes that have dialogs override these (post offices, connections).
  virtual BOOL ShowInformation(CWnd* pParent);
  virtual BOOL ShowKYVInformation(CWnd* pParent);
  virtual BOOL HasStatus();
  // The notification status dialog of the object; nothing for objects without one.
  virtual void ShowStatus(CWnd* pParent);
  virtual void SetSelected(BOOL selected);
  virtual WORD GetObjectType();

  BOOL IsSelected() const { return m_selected != 0; }
  int16_t GetStatus() const { return m_status; }

  uint16_t m_selected = 0;  // selected on its map
  uint16_t m_hidden = 0;    // a member of a collapsed group (drawing follows IsVisible)
  int16_t m_status = kStatusNormal;
};

// The status clamped to 0..2, for tables indexed by status (a status read from a file or
// a record may be anything).
inline int StatusIndex(int16_t status) { return status < kStatusNormal ? 0 : status > kStatusError ? 2 : status; }

// Reads a WORD, or a BYTE widened to 16 bits, into a 16-bit field. End of data throws.
void ReadArchiveWord(CArchive& ar, uint16_t& field);
void ReadArchiveWord(CArchive& ar, int16_t& field);
void ReadArchiveByte(CArchive& ar, uint16_t& field);
// Reads an object list whose elements must all be of cls (WORD count, then one object
// reference each) into list; a missing element or one of another class throws
// CArchiveException. On any failure the elements read are freed with release (which
// empties the list) and the exception passes on. REQUIRES: loading; list is empty.
void ReadObjectList(CArchive& ar, CObList& list, const CRuntimeClass* cls, void (*release)(CObList&));
// Points and sizes are stored as two 16-bit signed WORDs (x, y / cx, cy).
void WriteArchivePoint(CArchive& ar, POINT pt);
CPoint ReadArchivePoint(CArchive& ar);
void WriteArchiveSize(CArchive& ar, SIZE size);
CSize ReadArchiveSize(CArchive& ar);
