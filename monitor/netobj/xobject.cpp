/*
 * Holds the archive helpers of the map objects and the defaults of their base class. The helpers
 * move values through fixed-width temporaries, so the record layout does not hang on the field
 * types, and ReadObjectList answers a failed read by releasing the partial list and passing the
 * exception on. The base class behaves as an object that has no dialogs and cannot be hit; derived
 * classes override what they support.
 */
#include "monitor/netobj/xobject.h"

IMPLEMENT_SERIAL(CXObject, CObject, 5)

void ReadArchiveWord(CArchive& ar, uint16_t& field) {
  WORD w;
  ar >> w;
  field = w;
}

void ReadArchiveWord(CArchive& ar, int16_t& field) {
  WORD w;
  ar >> w;
  field = static_cast<int16_t>(w);
}

void ReadArchiveByte(CArchive& ar, uint16_t& field) {
  BYTE b;
  ar >> b;
  field = b;
}

void WriteArchivePoint(CArchive& ar, POINT pt) {
  // Only -32768 to 32767 survives the 16 bits. A coordinate of -5 is stored as 0xFFFB, and the
  // signed cast in ReadArchivePoint turns it back into -5.
  ar << static_cast<WORD>(static_cast<int16_t>(pt.x)) << static_cast<WORD>(static_cast<int16_t>(pt.y));
}

CPoint ReadArchivePoint(CArchive& ar) {
  WORD x, y;
  ar >> x >> y;
  return CPoint(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

void WriteArchiveSize(CArchive& ar, SIZE size) { WriteArchivePoint(ar, POINT{size.cx, size.cy}); }

CSize ReadArchiveSize(CArchive& ar) {
  const CPoint p = ReadArchivePoint(ar);
  return CSize(p.x, p.y);
}

void ReadObjectList(CArchive& ar, CObList& list, const CRuntimeClass* cls, void (*release)(CObList&)) {
  try {
    WORD count;
    ar >> count;
    for (; count > 0; --count) {
      CObject* object = ar.ReadObject(cls);
      // ReadObject checks the class of an object it returns but yields null for a stored null
      // reference, so that case is refused here.
      if (!object) AfxThrowArchiveException(CArchiveException::badClass);
      list.AddTail(object);
    }
  } catch (...) {
    release(list);
    throw;
  }
}

void CXObject::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<BYTE>(m_selected) << static_cast<BYTE>(m_hidden) << static_cast<WORD>(m_status);
  } else {
    ReadArchiveByte(ar, m_selected);
    ReadArchiveByte(ar, m_hidden);
    ReadArchiveWord(ar, m_status);
  }
}

void CXObject::UpdateFromRecord(const ObjectCacheEntry* record) { m_status = record->m_status; }
void CXObject::MeasureLabel(CDC*) {}
void CXObject::InvalidateAt(CView*, CPoint, BOOL) {}
void CXObject::Invalidate(CView*, BOOL) {}
BOOL CXObject::HitTest(CPoint) { return FALSE; }
BOOL CXObject::HasInformation() { return FALSE; }
BOOL CXObject::HasKYVInformation() { return FALSE; }
BOOL CXObject::ShowInformation(CWnd*) { return TRUE; }
BOOL CXObject::ShowKYVInformation(CWnd*) { return TRUE; }
BOOL CXObject::HasStatus() { return FALSE; }
void CXObject::ShowStatus(CWnd*) {}
void CXObject::SetSelected(BOOL selected) { m_selected = selected ? 1 : 0; }
WORD CXObject::GetObjectType() { return kXTypeNone; }
