// What the streams of the storage layer share: their reference count and CopyTo, which
// every kind of stream does the same way (its own Read into the other's Write).
#pragma once

#include "ole/storage.h"

class StreamBase : public IStream {
 public:
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override;
  HRESULT CopyTo(IStream* dest, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                 ULARGE_INTEGER* written) override;

 protected:
  StreamBase() = default;
  ~StreamBase() override = default;
  StreamBase(const StreamBase&) = delete;
  StreamBase& operator=(const StreamBase&) = delete;

 private:
  ULONG m_references = 1;
};
