// The undo list of a map: one undo step is the whole list.
//
// An add-node entry holds a node that was added to the map (undo deletes it from the
// map); a delete-node entry holds a node taken off the map, which it owns until undo
// gives it back. The object manager tells the list when it deletes a node, so that no
// entry is left pointing at it.
#pragma once

#include "afxwin.h"

class CVoskDoc;
class CXNode;

class CUndoEntry {
 public:
  virtual ~CUndoEntry() = default;
  virtual void Undo(CVoskDoc* doc) = 0;
  // The string id of the Undo menu text.
  virtual UINT GetMenuTextId() = 0;
  CXNode* GetNode() const { return m_pNode; }
  // Lets go of the node without deleting it (its map deletes it).
  void Forget() { m_pNode = nullptr; }

 protected:
  explicit CUndoEntry(CXNode* node) : m_pNode(node) {}
  CXNode* m_pNode;
};

class CAddNodeUndo : public CUndoEntry {
 public:
  explicit CAddNodeUndo(CXNode* node) : CUndoEntry(node) {}
  // Deletes the node from the map.
  void Undo(CVoskDoc* doc) override;
  UINT GetMenuTextId() override { return 39; }  // "&Undo Add Node\tCtrl+Z"
};

class CDeleteNodeUndo : public CUndoEntry {
 public:
  explicit CDeleteNodeUndo(CXNode* node) : CUndoEntry(node) {}
  // Deletes the node when it was never given back.
  ~CDeleteNodeUndo() override;
  // Gives the node back to the map (which deletes it when a node of its id is there).
  void Undo(CVoskDoc* doc) override;
  UINT GetMenuTextId() override { return 40; }  // "&Undo Delete Node\tCtrl+Z"
};

class CUndoList {
 public:
  explicit CUndoList(CVoskDoc* doc) : m_pDocument(doc) {}
  ~CUndoList() { RemoveAll(); }
  CUndoList(const CUndoList&) = delete;
  CUndoList& operator=(const CUndoList&) = delete;

  // Append an entry for node; when it cannot be made, "Out of memory" is shown and
  // nothing is pushed. PushDeleteNode takes the node over (and then deletes it).
  void PushAddNode(CXNode* node);
  void PushDeleteNode(CXNode* node);
  // Destroys every entry, from the first.
  void RemoveAll();
  // Undoes every entry from the first to the last, then empties the list; a beep when it
  // is empty.
  void Undo();
  // The Undo item: the first entry's text (string 41 when empty), enabled when not empty.
  void UpdateUndoMenu(CCmdUI* pCmdUI);
  // Destroys the add-node entries whose node is node or lies inside it (a group): the
  // manager is about to delete them.
  void DropEntriesWithin(CXNode* node);
  BOOL IsEmpty() const { return m_entries.IsEmpty(); }
  int GetCount() const { return m_entries.GetCount(); }

 private:
  template <class Entry>
  void Push(CXNode* node);

  CPtrList m_entries{10};  // CUndoEntry*, owned
  CVoskDoc* m_pDocument;
};
