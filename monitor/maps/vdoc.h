// A topology map: a document of the map template holding the map's objects (its object
// manager), its properties, its extent, its group counter, its undo list and whether a
// notification has alerted it. Maps are not files of their own: all open maps are
// written together into TALWIEWM.CFG (mapfile.h).
//
// Archive record of the document's own part (the map file then holds its first view's
// record, see vview.h):
//
//   the objects (objmanager.h) | CViewProperties: string name, WORD routing type,
//   BYTE show queue counts, BYTE show KYV counts, BYTE auto-add post offices,
//   BYTE auto-add mobile users | string title | WORD extent x, WORD extent y |
//   DWORD group counter (signed)
//
// The extent is recomputed from the objects before it is written.
#pragma once

#include <exception>

#include "monitor/maps/undo.h"
#include "monitor/netobj/objmanager.h"

class CVoskView;

// The properties of a map. Schema 2 (its record is written inline by the document).
class CViewProperties : public CObject {
  DECLARE_SERIAL(CViewProperties)
 public:
  CViewProperties() = default;
  void Serialize(CArchive& ar) override;
  // Copies name and the five values.
  void CopyFrom(const CViewProperties& other);
  // TRUE when name and all five values are equal.
  BOOL Equals(const CViewProperties& other) const;
  BOOL IsKYVMap() const { return m_routingType == kKYVRouting; }

  enum : uint16_t { kMessageRouting = 0, kKYVRouting = 1 };
  CString m_name;                      // also the document's title
  uint16_t m_routingType = kMessageRouting;
  uint16_t m_showQueueCounts = 1;      // message maps: numbers of messages in queues
  uint16_t m_showKYVCounts = 1;        // KYV maps: unapplied KYV messages
  uint16_t m_autoAddPOs = 1;           // new post offices join the map
  uint16_t m_autoAddMobileUsers = 0;   // new mobile users join the map
};

class CVoskDoc : public CDocument {
  DECLARE_DYNCREATE(CVoskDoc)
 public:
  CVoskDoc();
  ~CVoskDoc() override;

  // The class library's new document, then the properties (when given; no view update)
  // and the extent (1, 1). FALSE when the class library's part fails.
  virtual BOOL InitNewMap(const CViewProperties* properties);
  // Stores the modified flag; setting it also forgets the extent.
  virtual void SetModified(BOOL modified);
  // The bottom-right of the map's contents, computed from the nodes when not known.
  CSize GetExtent();
  CVoskView* GetFirstView() const;
  // Takes the properties when they differ (the title follows the name); with update the
  // views repaint.
  void SetProperties(const CViewProperties& properties, BOOL update);
  const CViewProperties& GetProperties() const { return m_properties; }
  // Setting it starts the flashing of alerted map windows.
  void SetAlerted(BOOL alerted);
  BOOL IsAlerted() const { return m_alerted != 0; }
  // Reads the document's part of a map record (the contents are emptied first). FALSE
  // when the class library's new document fails.
  BOOL LoadFromArchive(CArchive& ar);
  // A node for the cache entry, added where the map has room; with undo an add-node
  // entry records it. The views repaint.
  void InsertObject(const ObjectCacheEntry* entry, BOOL undo);
  // Adds a node given back by undo (taking it over) and selects it; deletes it when the
  // map holds a node of its id.
  void AddObject(CXNode* node);
  void DeleteObject(CXNode* node);
  void DeleteObjectById(DWORD id);
  // A new group of the selected nodes with the next group id.
  void CreateGroup(LPCSTR name);
  void UpdateObject(int16_t kind, const void* entry, int16_t flags);
  void SerializeSelection(CArchive& ar);
  // The next group id (the counter counts down from -10).
  DWORD NextGroupId() { return static_cast<DWORD>(--m_nextGroupId); }

  void DeleteContents() override;
  // Asks "Permanently delete map '<name>'?"; TRUE only for Yes.
  BOOL CanCloseFrame(CFrameWnd* pFrame) override;
  void Serialize(CArchive& ar) override;

  void OnEditDelete();
  void OnUpdateEditDelete(CCmdUI* pCmdUI);
  void OnEditSelectAll();
  void OnUpdateEditSelectAll(CCmdUI* pCmdUI);
  void OnEditDeselectAll();
  void OnUpdateEditDeselectAll(CCmdUI* pCmdUI);
  void OnEditUndo();
  void OnUpdateEditUndo(CCmdUI* pCmdUI);

  CXObjManager m_objects;
  CViewProperties m_properties;
  CSize m_extent{1, 1};          // (0, 0): not known
  int32_t m_nextGroupId = -10;   // the id of the last group made
  CUndoList m_undo;
  uint16_t m_alerted = 0;
  CArchive* m_pLoadArchive = nullptr;  // while the views read their records at start (taken by the view)
  std::exception_ptr m_loadError;      // what went wrong when the view read its record

 protected:
  DECLARE_MESSAGE_MAP()
};

// Command ids the document handles.
enum : UINT {
  ID_MAP_DELETE = 32850,
  ID_MAP_SELECT_ALL = 32887,
  ID_MAP_DESELECT_ALL = 32888,
};
