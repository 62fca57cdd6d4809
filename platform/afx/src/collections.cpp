// Serialisation of the lists and arrays.
//
// Each stores a WORD count, then its elements: objects as object references, strings and
// numbers in their archive forms. A count above 0xFFFF cannot be stored in that WORD; the
// archive is refused (generic error) rather than written with a count that lies.
#include "afxcoll.h"

IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)

namespace {

void StoreCount(CArchive& ar, int n) {
  if (n > 0xFFFF) AfxThrowArchiveException(CArchiveException::generic);
  ar << static_cast<WORD>(n);
}

WORD LoadCount(CArchive& ar) {
  WORD n;
  ar >> n;
  return n;
}

// Lists grow one element per record read, so a false count ends at the end of the data
// without a large allocation; the elements read before it stay in the list.
template <class List, class Store, class Load>
void SerializeList(CArchive& ar, List& list, Store store, Load load) {
  if (ar.IsStoring()) {
    StoreCount(ar, list.GetCount());
    for (POSITION pos = list.GetHeadPosition(); pos;) store(ar, list.GetNext(pos));
  } else {
    for (WORD n = LoadCount(ar); n > 0; --n) list.AddTail(load(ar));
  }
}

// Arrays take room for the whole count at once, so the count is first checked against the
// bytes that remain (each element needs at least nMinBytes).
template <class Array, class Store, class Load>
void SerializeArray(CArchive& ar, Array& array, UINT nMinBytes, Store store, Load load) {
  if (ar.IsStoring()) {
    StoreCount(ar, array.GetSize());
    for (int i = 0; i < array.GetSize(); ++i) store(ar, array[i]);
  } else {
    WORD n = LoadCount(ar);
    ar.CheckCount(n, nMinBytes);
    array.SetSize(n);
    for (int i = 0; i < n; ++i) array[i] = load(ar);
  }
}

auto StoreObject = [](CArchive& ar, CObject* p) { ar << p; };
auto LoadObject = [](CArchive& ar) { return ar.ReadObject(nullptr); };
auto StoreString = [](CArchive& ar, const CString& s) { ar << s; };
auto ReadString = [](CArchive& ar) {
  CString s;
  ar >> s;
  return s;
};
template <class T>
auto StoreValue = [](CArchive& ar, T v) { ar << v; };
template <class T>
auto LoadValue = [](CArchive& ar) {
  T v;
  ar >> v;
  return v;
};

}  // namespace

void CObList::Serialize(CArchive& ar) { SerializeList(ar, *this, StoreObject, LoadObject); }
void CStringList::Serialize(CArchive& ar) { SerializeList(ar, *this, StoreString, ReadString); }

void CByteArray::Serialize(CArchive& ar) {
  SerializeArray(ar, *this, 1, StoreValue<BYTE>, LoadValue<BYTE>);
}
void CWordArray::Serialize(CArchive& ar) {
  SerializeArray(ar, *this, 2, StoreValue<WORD>, LoadValue<WORD>);
}
void CDWordArray::Serialize(CArchive& ar) {
  SerializeArray(ar, *this, 4, StoreValue<DWORD>, LoadValue<DWORD>);
}
void CObArray::Serialize(CArchive& ar) { SerializeArray(ar, *this, 2, StoreObject, LoadObject); }
void CStringArray::Serialize(CArchive& ar) {
  SerializeArray(ar, *this, 1, StoreString, ReadString);
}
