// The growable arrays of the class library (CByteArray, CWordArray, CDWordArray,
// CObArray, CPtrArray, CStringArray) on one template. Indexes are ints from 0; the
// array grows by nGrowBy elements at a time (or by a growing step when nGrowBy is -1).
#pragma once

#include <algorithm>
#include <vector>

#include "afx/object.h"
#include "afx/string.h"

template <class T, class ARG = T>
class AfxArray {
 public:
  int GetSize() const { return static_cast<int>(m_data.size()); }
  int GetUpperBound() const { return GetSize() - 1; }
  // Sets the number of elements; new ones are zero (or empty). nGrowBy -1 keeps the step.
  void SetSize(int nNewSize, int nGrowBy = -1) {
    if (nGrowBy != -1) m_nGrowBy = nGrowBy;
    if (nNewSize < 0) nNewSize = 0;
    Reserve(nNewSize);
    m_data.resize(nNewSize);
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  void RemoveAll() { m_data.clear(); m_data.shrink_to_fit(); }

  // REQUIRES: 0 <= nIndex < GetSize() for GetAt, SetAt, ElementAt and operator[].
  const T& GetAt(int nIndex) const { return m_data[nIndex]; }
  void SetAt(int nIndex, ARG newElement) { m_data[nIndex] = newElement; }
  T& ElementAt(int nIndex) { return m_data[nIndex]; }
  T& operator[](int nIndex) { return m_data[nIndex]; }
  const T& operator[](int nIndex) const { return m_data[nIndex]; }
  T* GetData() { return m_data.data(); }
  const T* GetData() const { return m_data.data(); }

  // Sets element nIndex, growing the array to reach it. REQUIRES: nIndex >= 0.
  void SetAtGrow(int nIndex, ARG newElement) {
    if (nIndex >= GetSize()) SetSize(nIndex + 1);
    m_data[nIndex] = newElement;
  }
  int Add(ARG newElement) {
    int n = GetSize();
    SetAtGrow(n, newElement);
    return n;
  }
  // Inserts nCount copies at nIndex (past the end: the array grows to take them).
  void InsertAt(int nIndex, ARG newElement, int nCount = 1) {
    if (nIndex >= GetSize()) {
      SetSize(nIndex + nCount);
      std::fill(m_data.begin() + nIndex, m_data.end(), newElement);
      return;
    }
    Reserve(GetSize() + nCount);
    m_data.insert(m_data.begin() + nIndex, nCount, newElement);
  }
  // REQUIRES: the range lies inside the array.
  void RemoveAt(int nIndex, int nCount = 1) {
    m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
  }

 protected:
  AfxArray() = default;
  AfxArray(const AfxArray&) = delete;
  AfxArray& operator=(const AfxArray&) = delete;

  std::vector<T> m_data;

 private:
  void Reserve(int nNewSize) {
    if (static_cast<size_t>(nNewSize) <= m_data.capacity()) return;
    int step = m_nGrowBy;
    if (step <= 0) step = std::clamp(GetSize() / 8, 4, 1024);
    m_data.reserve(std::max<size_t>(nNewSize, m_data.size() + step));
  }

  int m_nGrowBy = -1;
};

#define AFX_DECLARE_ARRAY(name, T, ARG, declare) \
  class name : public CObject, public AfxArray<T, ARG> { \
    declare(name)                                        \
   public:                                               \
    name() = default;                                    \
    AFX_ARRAY_SERIALIZE_##declare                        \
  };
#define AFX_ARRAY_SERIALIZE_DECLARE_SERIAL void Serialize(CArchive& ar) override;
#define AFX_ARRAY_SERIALIZE_DECLARE_DYNAMIC

// Serialize of each serialisable array: WORD count, then the elements (BYTE, WORD,
// DWORD, strings, or object references).
AFX_DECLARE_ARRAY(CByteArray, BYTE, BYTE, DECLARE_SERIAL)
AFX_DECLARE_ARRAY(CWordArray, WORD, WORD, DECLARE_SERIAL)
AFX_DECLARE_ARRAY(CDWordArray, DWORD, DWORD, DECLARE_SERIAL)
AFX_DECLARE_ARRAY(CObArray, CObject*, CObject*, DECLARE_SERIAL)
AFX_DECLARE_ARRAY(CStringArray, CString, const CString&, DECLARE_SERIAL)
AFX_DECLARE_ARRAY(CPtrArray, void*, void*, DECLARE_DYNAMIC)

#undef AFX_DECLARE_ARRAY
#undef AFX_ARRAY_SERIALIZE_DECLARE_SERIAL
#undef AFX_ARRAY_SERIALIZE_DECLARE_DYNAMIC
