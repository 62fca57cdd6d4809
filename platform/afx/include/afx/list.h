// The doubly linked lists of the class library (CObList, CPtrList, CStringList) on one
// template. Nodes come from blocks of nBlockSize nodes, as the class library allocates
// them; a removed node goes back to a free chain and the blocks are released by
// RemoveAll or the destructor. A POSITION is a node pointer: it stays valid until that
// element is removed.
#pragma once

#include <memory>
#include <vector>

#include "afx/object.h"
#include "afx/string.h"

struct __POSITION {};
typedef __POSITION* POSITION;

template <class T, class ARG = T>
class AfxList {
 public:
  explicit AfxList(int nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
  AfxList(const AfxList&) = delete;
  AfxList& operator=(const AfxList&) = delete;
  ~AfxList() { RemoveAll(); }

  int GetCount() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  // REQUIRES for the head/tail accessors and removers: the list is not empty.
  T& GetHead() { return m_pNodeHead->data; }
  const T& GetHead() const { return m_pNodeHead->data; }
  T& GetTail() { return m_pNodeTail->data; }
  const T& GetTail() const { return m_pNodeTail->data; }
  T RemoveHead() {
    Node* n = m_pNodeHead;
    T v = n->data;
    Unlink(n);
    return v;
  }
  T RemoveTail() {
    Node* n = m_pNodeTail;
    T v = n->data;
    Unlink(n);
    return v;
  }

  POSITION AddHead(ARG newElement) { return Pos(Link(nullptr, m_pNodeHead, newElement)); }
  POSITION AddTail(ARG newElement) { return Pos(Link(m_pNodeTail, nullptr, newElement)); }
  // Copies every element of pNewList to the head (in order) or the tail.
  void AddHead(const AfxList* pNewList) {
    for (Node* n = pNewList->m_pNodeTail; n; n = n->pPrev) AddHead(n->data);
  }
  void AddTail(const AfxList* pNewList) {
    for (Node* n = pNewList->m_pNodeHead; n; n = n->pNext) AddTail(n->data);
  }
  void RemoveAll() {
    m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
    m_nCount = 0;
    m_blocks.clear();
  }

  POSITION GetHeadPosition() const { return Pos(m_pNodeHead); }
  POSITION GetTailPosition() const { return Pos(m_pNodeTail); }
  // The element at rPosition; rPosition moves to the next (previous) one, nullptr at
  // the end. REQUIRES: rPosition is a valid position of this list.
  T& GetNext(POSITION& rPosition) { return Step(rPosition, true)->data; }
  const T& GetNext(POSITION& rPosition) const { return Step(rPosition, true)->data; }
  T& GetPrev(POSITION& rPosition) { return Step(rPosition, false)->data; }
  const T& GetPrev(POSITION& rPosition) const { return Step(rPosition, false)->data; }
  T& GetAt(POSITION position) { return N(position)->data; }
  const T& GetAt(POSITION position) const { return N(position)->data; }
  void SetAt(POSITION pos, ARG newElement) { N(pos)->data = newElement; }
  void RemoveAt(POSITION position) { Unlink(N(position)); }
  POSITION InsertBefore(POSITION position, ARG newElement) {
    if (!position) return AddHead(newElement);
    Node* n = N(position);
    return Pos(Link(n->pPrev, n, newElement));
  }
  POSITION InsertAfter(POSITION position, ARG newElement) {
    if (!position) return AddTail(newElement);
    Node* n = N(position);
    return Pos(Link(n, n->pNext, newElement));
  }

  // The first element equal to searchValue after startAfter (from the head for nullptr),
  // or nullptr.
  POSITION Find(ARG searchValue, POSITION startAfter = nullptr) const {
    Node* n = startAfter ? N(startAfter)->pNext : m_pNodeHead;
    for (; n; n = n->pNext)
      if (n->data == searchValue) return Pos(n);
    return nullptr;
  }
  // The position of element nIndex counted from 0 at the head, or nullptr when out of range.
  POSITION FindIndex(int nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
    Node* n = m_pNodeHead;
    while (nIndex-- > 0) n = n->pNext;
    return Pos(n);
  }

 private:
  struct Node : __POSITION {
    Node* pNext = nullptr;
    Node* pPrev = nullptr;
    T data{};
  };

  static POSITION Pos(Node* n) { return n; }
  static Node* N(POSITION p) { return static_cast<Node*>(p); }
  // The node at rPosition; rPosition moves on to its neighbour.
  static Node* Step(POSITION& rPosition, bool forward) {
    Node* n = N(rPosition);
    rPosition = Pos(forward ? n->pNext : n->pPrev);
    return n;
  }

  Node* Link(Node* pPrev, Node* pNext, ARG value) {
    if (!m_pNodeFree) {
      m_blocks.emplace_back(new Node[m_nBlockSize]);
      Node* block = m_blocks.back().get();
      for (int i = m_nBlockSize - 1; i >= 0; --i) {
        block[i].pNext = m_pNodeFree;
        m_pNodeFree = &block[i];
      }
    }
    Node* n = m_pNodeFree;
    n->data = value;  // may throw (CString); the node is still on the free chain then
    m_pNodeFree = n->pNext;
    n->pPrev = pPrev;
    n->pNext = pNext;
    (pPrev ? pPrev->pNext : m_pNodeHead) = n;
    (pNext ? pNext->pPrev : m_pNodeTail) = n;
    ++m_nCount;
    return n;
  }
  void Unlink(Node* n) {
    (n->pPrev ? n->pPrev->pNext : m_pNodeHead) = n->pNext;
    (n->pNext ? n->pNext->pPrev : m_pNodeTail) = n->pPrev;
    n->data = T{};
    n->pPrev = nullptr;
    n->pNext = m_pNodeFree;
    m_pNodeFree = n;
    if (--m_nCount == 0) RemoveAll();  // the class library frees the blocks when empty
  }

  Node* m_pNodeHead = nullptr;
  Node* m_pNodeTail = nullptr;
  Node* m_pNodeFree = nullptr;
  int m_nCount = 0;
  int m_nBlockSize;
  std::vector<std::unique_ptr<Node[]>> m_blocks;
};

// A list of CObject pointers. The list does not own the objects.
// Serialize: WORD count, then each element as an object reference; loading appends.
class CObList : public CObject, public AfxList<CObject*> {
  DECLARE_SERIAL(CObList)
 public:
  explicit CObList(int nBlockSize = 10) : AfxList(nBlockSize) {}
  void Serialize(CArchive& ar) override;
};

// A list of untyped pointers; not serialisable.
class CPtrList : public CObject, public AfxList<void*> {
  DECLARE_DYNAMIC(CPtrList)
 public:
  explicit CPtrList(int nBlockSize = 10) : AfxList(nBlockSize) {}
};

// A list of strings. Serialize: WORD count, then each string; loading appends.
class CStringList : public CObject, public AfxList<CString, const CString&> {
  DECLARE_SERIAL(CStringList)
 public:
  explicit CStringList(int nBlockSize = 10) : AfxList(nBlockSize) {}
  void Serialize(CArchive& ar) override;
};
