// Lists and arrays: positions, insertion and removal, finding, and array storage.
#include <gtest/gtest.h>

#include <vector>

#include "afxcoll.h"
#include "testutil.h"

namespace {

// GetNext returns the element at pos and then moves pos on. It turns null after the tail, which
// ends the loop, so an empty list gives an empty vector.
std::vector<CString> Items(const CStringList& l) {
  std::vector<CString> v;
  for (POSITION pos = l.GetHeadPosition(); pos;) v.push_back(l.GetNext(pos));
  return v;
}

TEST(List, PositionsInsertRemove) {
  CStringList l(2);  // small blocks: nodes come from several blocks and are reused
  // Positions b and d stay usable while other nodes are added around them; the later Find,
  // RemoveAt and SetAt checks depend on that.
  POSITION b = l.AddTail("b");
  l.AddHead("a");
  POSITION d = l.AddTail("d");
  l.InsertBefore(d, "c");
  l.InsertAfter(d, "e");
  EXPECT_EQ(Items(l), (std::vector<CString>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(l.GetCount(), 5);
  EXPECT_EQ(l.Find("d"), d);
  // The search starts after the given position, so the one "b" in the list is not found from its
  // own node.
  EXPECT_EQ(l.Find("b", b), nullptr);
  EXPECT_EQ(l.FindIndex(1), b);
  EXPECT_EQ(l.FindIndex(5), nullptr);
  EXPECT_EQ(l.FindIndex(-1), nullptr);
  l.RemoveAt(b);
  l.SetAt(d, "D");
  EXPECT_EQ(l.RemoveHead(), "a");
  EXPECT_EQ(l.RemoveTail(), "e");
  EXPECT_EQ(Items(l), (std::vector<CString>{"c", "D"}));
  POSITION pos = l.GetTailPosition();
  EXPECT_EQ(l.GetPrev(pos), "D");
  EXPECT_EQ(l.GetPrev(pos), "c");
  EXPECT_EQ(pos, nullptr);
  for (int i = 0; i < 20; ++i) l.AddTail("x");
  EXPECT_EQ(l.GetCount(), 22);
  while (!l.IsEmpty()) l.RemoveHead();
  l.AddTail("again");
  EXPECT_EQ(l.GetHead(), "again");
  EXPECT_EQ(l.GetTail(), "again");
}

TEST(List, PointerListsAndCopies) {
  int x = 0, y = 0;
  CPtrList p;
  p.AddTail(&x);
  p.AddTail(&y);
  EXPECT_EQ(p.Find(&y), p.GetTailPosition());
  CPtrList q;
  q.AddTail(&y);
  // A list argument adds its elements, not its address: q goes from {y} to {x, y, y} and then to
  // {x, y, y, x, y}, which makes five.
  q.AddHead(&p);
  q.AddTail(&p);
  EXPECT_EQ(q.GetCount(), 5);
  EXPECT_EQ(q.GetHead(), &x);
  EXPECT_EQ(q.GetAt(q.FindIndex(2)), &y);
}

TEST(Array, GrowInsertRemoveAndStore) {
  CWordArray a;
  // Growing to index 3 fills the gap with zeros: 0 0 0 7. The next steps give 0 0 0 7 9, then 0 5
  // 5 0 0 7 9, and RemoveAt(0) drops the first zero.
  a.SetAtGrow(3, 7);
  EXPECT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a[0], 0);
  a.Add(9);
  a.InsertAt(1, 5, 2);
  a.RemoveAt(0);
  EXPECT_EQ(a.GetUpperBound(), 5);
  std::vector<WORD> got(a.GetData(), a.GetData() + a.GetSize());
  EXPECT_EQ(got, (std::vector<WORD>{5, 5, 0, 0, 7, 9}));
  // Inserting past the end also grows the array: index 8 on six elements gives size 9.
  a.InsertAt(8, 1);
  EXPECT_EQ(a.GetSize(), 9);
  EXPECT_EQ(a[8], 1);

  CStringArray s;
  s.Add("one");
  // 255 is the first length that does not fit the one-byte length prefix, so it exercises the
  // longer form.
  s.Add(CString('x', 255));
  CMemFile f;
  {
    // The inner scope destroys the archive, which flushes its buffer, before the bytes are read
    // from f.
    CArchive ar(&f, CArchive::store);
    ar << &s;
  }
  Bytes b = Content(f);
  // New-class tag, schema 0, name length 12, the name, element count 2, then length 3 and "one":
  // 2+2+2+12+2+1+3 = 24 bytes.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 24),
            B({0xFF, 0xFF, 0, 0, 12, 0, "CStringArray", 2, 0, 3, "one"}));
  f.SeekToBegin();
  CArchive ar(&f, CArchive::load);
  CStringArray* back = nullptr;
  ar >> back;
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetSize(), 2);
  EXPECT_EQ(back->GetAt(1).GetLength(), 255);
  // Loading through a pointer creates the object on the heap, and the caller owns it.
  delete back;
}

}  // namespace
