// CObject and its runtime classes.
//
// Every class of the system that is created by name, tested with IsKindOf or written to an
// archive carries one CRuntimeClass record: its name, its object size, its schema number
// (the version written beside the name in archives), its base class and, for classes that
// can be created by name, a creation function. Records of serial and dynamic-create
// classes join a process-wide registry at static initialisation, so that an archive can
// find a class by the name it reads (names compare case-sensitively).
#pragma once

#include "win/types.h"

class CArchive;
class CObject;

// Schema of classes that are not serialisable.
#define AFX_NOSCHEMA 0xFFFF

struct CRuntimeClass {
  LPCSTR m_lpszClassName;         // the class name as it appears in archives
  int m_nObjectSize;              // sizeof the class
  UINT m_wSchema;                 // schema number; AFX_NOSCHEMA when not serialisable
  CObject* (*m_pfnCreateObject)();  // nullptr when the class cannot be created by name
  CRuntimeClass* m_pBaseClass;    // nullptr for CObject
  CRuntimeClass* m_pNextClass;    // registry chain, set by registration

  // A new object of this class, or nullptr when the class has no creation function.
  // Allocation failure throws CMemoryException.
  CObject* CreateObject();

  // TRUE when this class is pBaseClass or derives from it.
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

  // The registered class of that exact (case-sensitive) name, or nullptr.
  static CRuntimeClass* FromName(LPCSTR lpszClassName);

  // Writes the class record body (WORD schema, WORD name length, name) to an archive.
  void Store(CArchive& ar) const;
  // Reads a class record body; returns the registered class, or nullptr (with *pwSchema
  // set) when the name is unknown. Throws CArchiveException on malformed names.
  static CRuntimeClass* Load(CArchive& ar, UINT* pwSchema);
};

// Adds a class record to the registry; used by the IMPLEMENT_ macros.
struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
};

class CObject {
 public:
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;

  // Writes or reads this object's own fields. The base has none.
  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const {}

  BOOL IsKindOf(const CRuntimeClass* pClass) const;
  BOOL IsSerializable() const;

  static CRuntimeClass classCObject;

 protected:
  CObject() = default;

 private:
  // Objects of the class library are not copied by accident; classes that need copies
  // (the exceptions) say so themselves.
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)           \
 public:                                      \
  static CRuntimeClass class##class_name;     \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) \
  DECLARE_DYNCREATE(class_name)    \
  friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)        \
  CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class_name), wSchema, \
                                                 pfnNew, RUNTIME_CLASS(base_class_name),  \
                                                 nullptr};                               \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                            \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, AFX_NOSCHEMA, nullptr)  \
  static const AFX_CLASSINIT afx_init_##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                \
  CObject* class_name::CreateObject() { return new class_name; }                        \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, AFX_NOSCHEMA,                 \
                             class_name::CreateObject)                                  \
  static const AFX_CLASSINIT afx_init_##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                          \
  CObject* class_name::CreateObject() { return new class_name; }                        \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema,                      \
                             class_name::CreateObject)                                  \
  static const AFX_CLASSINIT afx_init_##class_name(RUNTIME_CLASS(class_name));             \
  [[maybe_unused]] CArchive& operator>>(CArchive& ar, class_name*& pOb) {               \
    pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));           \
    return ar;                                                                          \
  }
