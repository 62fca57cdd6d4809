// CArchive: the class library's persistent byte stream.
//
// Everything is little-endian and written field by field:
//
//   BYTE 1 byte | WORD 2 | LONG, DWORD 4 | float 4 (IEEE single) | double 8 (IEEE double)
//
// String (CString), by length n:
//   n < 255          BYTE n, then n bytes
//   n < 0xFFFF       BYTE 0xFF, WORD n, then n bytes
//   otherwise        BYTE 0xFF, WORD 0xFFFF, DWORD n, then n bytes
//   No terminator. (Files of the system hold only the first two forms.)
//
// Object reference (WriteObject / ReadObject), a WORD tag first:
//
//   +------------------+------------------------------------------------------------+
//   | 0x0000           | no object (null)                                           |
//   | 0xFFFF           | new class: WORD schema, WORD name length (< 64), the name's |
//   |                  | characters, then the object's own record                   |
//   | 0x8000 | n       | an object of the class that got index n, then its record   |
//   | n (1 .. 0x7FFE)  | the object that got index n, written or read before        |
//   +------------------+------------------------------------------------------------+
//
// Indexes: one counter from 1 numbers classes and objects together in the order they
// first appear: a new class takes the next number when its record is written, and its
// object the number after it. So a first object "CA" is FFFF <schema> <len> "CA" (class 1,
// object 2) and a second object of that class is 8001 (object 3). At most 0x7FFE indexes
// fit in an archive; more is a bad index.
//
// Loading checks every step: the tag must name an index already seen and of the right
// kind (class or object), a class name must be registered and serialisable, its schema
// must equal the program's, the object must be of the requested class, and no length
// may reach past the end of the data. Any breach throws CArchiveException.
//
// The files in this format: TALWIEWM.CFG (maps), TALWIEWN.CFG (rules), SAVED.MSG
// (attachment queue); their owners describe their records.
#include <cstring>
#include <new>

#include "afx.h"

namespace {

constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr DWORD kMaxMapCount = 0x7FFE;   // highest index an archive may give out
constexpr UINT kMaxClassName = 64;       // a class name is shorter than this
// Objects read inside objects: the files of the system nest four deep; a file that nests
// far deeper would only exhaust the stack.
constexpr UINT kMaxDepth = 256;

}  // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void*)
    : m_pFile(pFile), m_nMode(nMode), m_nBufSize(nBufSize < 128 ? 128 : nBufSize) {
  m_buf.resize(m_nBufSize);
  m_lpBufCur = m_buf.data();
  m_lpBufMax = IsLoading() ? m_buf.data() : m_buf.data() + m_nBufSize;
  if (IsLoading()) m_loadArray.push_back({nullptr, false});
}

CArchive::~CArchive() {
  if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
    try {
      Close();
    } catch (...) {
      // A destructor cannot report; Close reports to those who call it.
    }
  }
}

void CArchive::Flush() {
  if (!m_pFile) return;
  if (IsLoading()) {
    // Give back what was read ahead, so that the file stands where the data was used up.
    LONG unread = static_cast<LONG>(m_lpBufMax - m_lpBufCur);
    if (unread > 0) m_pFile->Seek(-unread, CFile::current);
    m_lpBufCur = m_lpBufMax = m_buf.data();
    return;
  }
  UINT n = static_cast<UINT>(m_lpBufCur - m_buf.data());
  m_lpBufCur = m_buf.data();
  if (n) m_pFile->Write(m_buf.data(), n);
}

void CArchive::Close() {
  Flush();
  m_pFile = nullptr;
}

void CArchive::Abort() { m_pFile = nullptr; }

void CArchive::FillBuffer(UINT nBytesNeeded) {
  if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly);
  if (!m_pFile) AfxThrowArchiveException(CArchiveException::generic);
  UINT unread = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
  if (unread >= nBytesNeeded) return;
  std::memmove(m_buf.data(), m_lpBufCur, unread);
  UINT got = m_pFile->Read(m_buf.data() + unread, m_nBufSize - unread);
  m_lpBufCur = m_buf.data();
  m_lpBufMax = m_buf.data() + unread + got;
}

DWORD CArchive::BytesRemaining() const {
  DWORD buffered = IsLoading() ? static_cast<DWORD>(m_lpBufMax - m_lpBufCur) : 0;
  if (!m_pFile || !IsLoading()) return buffered;
  DWORD len = m_pFile->GetLength(), pos = m_pFile->GetPosition();
  return buffered + (len > pos ? len - pos : 0);
}

void CArchive::CheckCount(DWORD nCount, UINT nMinBytes) {
  unsigned long long need = static_cast<unsigned long long>(nCount) * nMinBytes;
  if (need <= static_cast<unsigned long long>(m_lpBufMax - m_lpBufCur)) return;
  if (need > BytesRemaining()) AfxThrowArchiveException(CArchiveException::endOfFile);
}

UINT CArchive::Read(void* lpBuf, UINT nMax) {
  if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly);
  BYTE* out = static_cast<BYTE*>(lpBuf);
  UINT done = 0;
  while (done < nMax) {
    if (m_lpBufCur == m_lpBufMax) {
      UINT left = nMax - done;
      if (left >= m_nBufSize) {  // a large block goes straight from the file
        if (!m_pFile) AfxThrowArchiveException(CArchiveException::generic);
        done += m_pFile->Read(out + done, left);
        break;
      }
      FillBuffer(1);
      if (m_lpBufCur == m_lpBufMax) break;
    }
    UINT n = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
    if (n > nMax - done) n = nMax - done;
    std::memcpy(out + done, m_lpBufCur, n);
    m_lpBufCur += n;
    done += n;
  }
  return done;
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
  if (IsLoading()) AfxThrowArchiveException(CArchiveException::readOnly);
  if (!m_pFile) AfxThrowArchiveException(CArchiveException::generic);
  const BYTE* in = static_cast<const BYTE*>(lpBuf);
  while (nMax > 0) {
    UINT n = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
    if (n > nMax) n = nMax;
    std::memcpy(m_lpBufCur, in, n);
    m_lpBufCur += n;
    in += n;
    nMax -= n;
    if (m_lpBufCur == m_lpBufMax) Flush();
  }
}

template <class T>
void CArchive::Put(T v) {
  if (IsLoading()) AfxThrowArchiveException(CArchiveException::readOnly);
  if (!m_pFile) AfxThrowArchiveException(CArchiveException::generic);
  if (static_cast<size_t>(m_lpBufMax - m_lpBufCur) < sizeof(T)) Flush();
  for (size_t i = 0; i < sizeof(T); ++i) *m_lpBufCur++ = static_cast<BYTE>(v >> (8 * i));
}

template <class T>
T CArchive::Get() {
  if (static_cast<size_t>(m_lpBufMax - m_lpBufCur) < sizeof(T)) {
    FillBuffer(sizeof(T));
    if (static_cast<size_t>(m_lpBufMax - m_lpBufCur) < sizeof(T))
      AfxThrowArchiveException(CArchiveException::endOfFile);
  } else if (!IsLoading()) {
    AfxThrowArchiveException(CArchiveException::writeOnly);
  }
  T v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(*m_lpBufCur++) << (8 * i));
  return v;
}

CArchive& CArchive::operator<<(BYTE by) { Put<BYTE>(by); return *this; }
CArchive& CArchive::operator<<(WORD w) { Put<WORD>(w); return *this; }
CArchive& CArchive::operator<<(LONG l) { Put<DWORD>(static_cast<DWORD>(l)); return *this; }
CArchive& CArchive::operator<<(DWORD dw) { Put<DWORD>(dw); return *this; }
CArchive& CArchive::operator<<(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  Put<uint32_t>(bits);
  return *this;
}
CArchive& CArchive::operator<<(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  Put<uint64_t>(bits);
  return *this;
}

CArchive& CArchive::operator>>(BYTE& by) { by = Get<BYTE>(); return *this; }
CArchive& CArchive::operator>>(WORD& w) { w = Get<WORD>(); return *this; }
CArchive& CArchive::operator>>(LONG& l) { l = static_cast<LONG>(Get<DWORD>()); return *this; }
CArchive& CArchive::operator>>(DWORD& dw) { dw = Get<DWORD>(); return *this; }
CArchive& CArchive::operator>>(float& f) {
  uint32_t bits = Get<uint32_t>();
  std::memcpy(&f, &bits, sizeof f);
  return *this;
}
CArchive& CArchive::operator>>(double& d) {
  uint64_t bits = Get<uint64_t>();
  std::memcpy(&d, &bits, sizeof d);
  return *this;
}

CArchive& CArchive::operator<<(const CString& s) {
  DWORD n = static_cast<DWORD>(s.GetLength());
  if (n < 0xFF) {
    *this << static_cast<BYTE>(n);
  } else if (n < 0xFFFF) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(n);
  } else {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << n;
  }
  Write(s.Bytes().data(), n);
  return *this;
}

CArchive& CArchive::operator>>(CString& s) {
  DWORD n = Get<BYTE>();
  if (n == 0xFF) {
    n = Get<WORD>();
    if (n == 0xFFFF) n = Get<DWORD>();
  }
  CheckCount(n, 1);
  LPSTR p = s.GetBufferSetLength(static_cast<int>(n));
  if (Read(p, n) != n) {
    s.Empty();
    AfxThrowArchiveException(CArchiveException::endOfFile);
  }
  return *this;
}

void CArchive::MapObject(const void* p, bool isClass) {
  if (IsStoring()) {
    if (m_storeMap.size() >= kMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex);
    DWORD index = static_cast<DWORD>(m_storeMap.size()) + 1;
    m_storeMap.emplace(p, index);
  } else {
    if (m_loadArray.size() > kMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex);
    m_loadArray.push_back({const_cast<void*>(p), isClass});
  }
}

void CRuntimeClass::Store(CArchive& ar) const {
  WORD n = static_cast<WORD>(std::strlen(m_lpszClassName));
  ar << static_cast<WORD>(m_wSchema) << n;
  ar.Write(m_lpszClassName, n);
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchema) {
  WORD schema, n;
  ar >> schema >> n;
  *pwSchema = schema;
  if (n >= kMaxClassName) AfxThrowArchiveException(CArchiveException::badClass);
  char name[kMaxClassName];
  if (ar.Read(name, n) != n) AfxThrowArchiveException(CArchiveException::endOfFile);
  name[n] = 0;
  if (std::strlen(name) != n) return nullptr;  // a zero byte inside: no class has that name
  return FromName(name);
}

void CArchive::WriteObject(const CObject* pOb) {
  if (!pOb) {
    *this << kNullTag;
    return;
  }
  auto known = m_storeMap.find(pOb);
  if (known != m_storeMap.end()) {
    *this << static_cast<WORD>(known->second);
    return;
  }
  CRuntimeClass* pClass = pOb->GetRuntimeClass();
  if (pClass->m_wSchema == AFX_NOSCHEMA) AfxThrowArchiveException(CArchiveException::badClass);
  auto cls = m_storeMap.find(pClass);
  if (cls != m_storeMap.end()) {
    *this << static_cast<WORD>(kClassTag | cls->second);
  } else {
    *this << kNewClassTag;
    pClass->Store(*this);
    MapObject(pClass, true);
  }
  MapObject(pOb, false);
  const_cast<CObject*>(pOb)->Serialize(*this);
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
  if (!pClassRefRequested) pClassRefRequested = m_pElementClass;
  WORD tag = Get<WORD>();
  if (tag == kNullTag) return nullptr;

  CRuntimeClass* pClass;
  if (tag == kNewClassTag) {
    UINT schema;
    pClass = CRuntimeClass::Load(*this, &schema);
    // Only serialisable classes are made from a file: a class without a schema (a window,
    // a file) must never be built and handed data by whoever wrote the archive.
    if (!pClass || pClass->m_wSchema == AFX_NOSCHEMA || !pClass->m_pfnCreateObject)
      AfxThrowArchiveException(CArchiveException::badClass);
    if (pClass->m_wSchema != schema) AfxThrowArchiveException(CArchiveException::badSchema);
    MapObject(pClass, true);
  } else if (tag & kClassTag) {
    DWORD n = tag & ~kClassTag;
    if (n == 0 || n >= m_loadArray.size() || !m_loadArray[n].isClass)
      AfxThrowArchiveException(CArchiveException::badIndex);
    pClass = static_cast<CRuntimeClass*>(m_loadArray[n].p);
  } else {
    if (m_bNoObjectRefs || tag >= m_loadArray.size() || m_loadArray[tag].isClass || !m_loadArray[tag].p)
      AfxThrowArchiveException(CArchiveException::badIndex);
    CObject* pOb = static_cast<CObject*>(m_loadArray[tag].p);
    if (pClassRefRequested && !pOb->IsKindOf(pClassRefRequested))
      AfxThrowArchiveException(CArchiveException::badClass);
    return pOb;
  }

  if (pClassRefRequested && !pClass->IsDerivedFrom(pClassRefRequested))
    AfxThrowArchiveException(CArchiveException::badClass);
  if (m_nDepth >= kMaxDepth) AfxThrowArchiveException(CArchiveException::generic);
  CObject* pOb = pClass->CreateObject();
  size_t index = m_loadArray.size();
  struct DepthGuard {
    UINT& depth;
    explicit DepthGuard(UINT& d) : depth(++d) {}
    ~DepthGuard() { --depth; }
  } guard(m_nDepth);
  try {
    MapObject(pOb, false);
    pOb->Serialize(*this);
  } catch (const std::bad_alloc&) {
    if (index < m_loadArray.size()) m_loadArray[index].p = nullptr;
    delete pOb;
    AfxThrowMemoryException();
  } catch (...) {
    if (index < m_loadArray.size()) m_loadArray[index].p = nullptr;
    delete pOb;
    throw;
  }
  return pOb;
}
