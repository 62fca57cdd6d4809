// Compound files read through libgsf: the signature test, the storage over the file's
// bytes, and its streams.
//
// The file is read whole into memory under the DOS share mode the caller names and kept
// open until the storage ends (so that the share mode holds as long as the storage is in
// use); libgsf reads the header, the sector tables and the directory from that copy and
// refuses chains that leave the file, run in a loop or are too short for their stream.
#include <gsf/gsf.h>
#include <gsf/gsf-infile-impl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "dos/dos.h"
#include "streambase.h"
#include "win/text.h"

namespace {

const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// libgsf reports what it finds wrong in a file on the log as well; the callers get the
// failure as a result, so its messages are not shown.
void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void InitGsf() {
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR);
    g_log_set_handler("libgsf:msole", levels, Quiet, nullptr);
    g_log_set_handler("libgsf", levels, Quiet, nullptr);
  });
}

HRESULT DosResult(uint16_t code) {
  switch (code) {
    case DOSERR_NOT_FOUND: return STG_E_FILENOTFOUND;
    case DOSERR_PATH_NOT_FOUND: return STG_E_PATHNOTFOUND;
    case DOSERR_TOO_MANY_OPEN: return STG_E_TOOMANYOPENFILES;
    case DOSERR_ACCESS: return E_ACCESSDENIED;
    case DOSERR_SHARING: return STG_E_SHAREVIOLATION;
    case DOSERR_LOCK: return STG_E_LOCKVIOLATION;
    default: return STG_E_UNKNOWN;
  }
}

// An open DOS handle, closed when it goes.
class DosFile {
 public:
  DosFile() = default;
  ~DosFile() {
    if (m_handle) Int21Close(m_handle);
  }
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  HRESULT Open(const char* ansiPath, uint16_t mode) {
    std::string oem(ansiPath);
    AnsiToOemBuff(oem.data(), oem.data(), static_cast<UINT>(oem.size()));
    const uint16_t rc = Int21Open(oem.c_str(), mode, &m_handle);
    if (rc != 0) m_handle = 0;
    return rc == 0 ? S_OK : DosResult(rc);
  }
  // Reads n bytes from the position into out: S_OK, or STG_E_READFAULT when fewer come.
  HRESULT ReadAll(void* out, uint32_t n) {
    uint32_t got = 0;
    const uint16_t rc = Int21Read(m_handle, out, n, &got);
    if (rc != 0) return rc == DOSERR_LOCK ? STG_E_LOCKVIOLATION : STG_E_READFAULT;
    return got == n ? S_OK : STG_E_READFAULT;
  }
  int16_t Handle() const { return m_handle; }
  int16_t Release() {
    const int16_t h = m_handle;
    m_handle = 0;
    return h;
  }

 private:
  int16_t m_handle = 0;
};

// A stream of a compound file, read from the storage's copy of the file.
class CompoundStream final : public StreamBase {
 public:
  CompoundStream(IStorage* owner, GsfInput* input) : m_owner(owner), m_input(input) { m_owner->AddRef(); }

  HRESULT Read(void* buffer, ULONG cb, ULONG* read) override {
    if (read) *read = 0;
    const gsf_off_t left = gsf_input_remaining(m_input);
    const ULONG n = left <= 0 ? 0 : (static_cast<uint64_t>(left) < cb ? static_cast<ULONG>(left) : cb);
    if (n == 0) return S_OK;
    // libgsf gives null when a sector of the stream cannot be reached.
    if (!gsf_input_read(m_input, n, static_cast<guint8*>(buffer))) return STG_E_READFAULT;
    if (read) *read = n;
    return S_OK;
  }

  HRESULT Write(const void*, ULONG, ULONG* written) override {
    if (written) *written = 0;
    return STG_E_ACCESSDENIED;
  }

 private:
  ~CompoundStream() override {
    g_object_unref(m_input);
    m_owner->Release();
  }

  IStorage* m_owner;
  GsfInput* m_input;
};

bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
    if (!x) return true;
  }
}

class Storage final : public IStorage {
 public:
  Storage(std::unique_ptr<uint8_t[]> bytes, int16_t file) : m_bytes(std::move(bytes)), m_file(file) {}

  // Reads the header and directory: S_OK, or the reason the bytes are no compound file.
  HRESULT Load(uint32_t size) {
    InitGsf();
    if (size < sizeof kSignature || std::memcmp(m_bytes.get(), kSignature, sizeof kSignature) != 0)
      return STG_E_FILEALREADYEXISTS;
    m_source = gsf_input_memory_new(m_bytes.get(), size, FALSE);
    if (!m_source) return E_OUTOFMEMORY;
    GError* error = nullptr;
    m_root = gsf_infile_msole_new(m_source, &error);
    if (error) g_error_free(error);
    return m_root ? S_OK : STG_E_DOCFILECORRUPT;
  }

  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

  HRESULT OpenStream(const char* name, void* reserved1, DWORD mode, DWORD reserved2,
                     IStream** stream) override {
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    if (!name || reserved1 || reserved2) return STG_E_INVALIDPARAMETER;
    if (mode != (STGM_READ | STGM_SHARE_EXCLUSIVE)) return STG_E_INVALIDFLAG;
    const int n = gsf_infile_num_children(m_root);
    for (int i = 0; i < n; ++i) {
      const char* own = gsf_infile_name_by_index(m_root, i);
      if (!own || !SameName(own, name)) continue;
      // Through the reader's own entry, which hands back its error instead of logging it.
      GError* error = nullptr;
      GsfInput* child = GSF_INFILE_CLASS(G_OBJECT_GET_CLASS(m_root))->child_by_index(m_root, i, &error);
      if (error) g_error_free(error);
      if (!child) return STG_E_DOCFILECORRUPT;
      if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
        g_object_unref(child);  // a storage, not a stream
        continue;
      }
      auto* s = new (std::nothrow) CompoundStream(this, child);
      if (!s) {
        g_object_unref(child);
        return E_OUTOFMEMORY;
      }
      *stream = s;
      return S_OK;
    }
    return STG_E_FILENOTFOUND;
  }

 private:
  ~Storage() override {
    if (m_root) g_object_unref(m_root);
    if (m_source) g_object_unref(m_source);
    if (m_file) Int21Close(m_file);
  }

  ULONG m_references = 1;
  std::unique_ptr<uint8_t[]> m_bytes;  // the whole file
  int16_t m_file;                      // held open for its share mode; 0 for bytes in memory
  GsfInput* m_source = nullptr;
  GsfInfile* m_root = nullptr;
};

HRESULT MakeStorage(std::unique_ptr<uint8_t[]> bytes, uint32_t size, int16_t file, IStorage** out) {
  auto* s = new (std::nothrow) Storage(std::move(bytes), file);
  if (!s) {
    if (file) Int21Close(file);
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = s->Load(size);
  if (FAILED(hr)) {
    s->Release();
    return hr;
  }
  *out = s;
  return S_OK;
}

}  // namespace

HRESULT StgIsStorageFile(const char* path) {
  if (!path) return E_INVALIDARG;
  DosFile file;
  HRESULT hr = file.Open(path, DOS_READ | DOS_DENY_NONE);
  if (FAILED(hr)) return hr;
  uint8_t head[sizeof kSignature];
  uint32_t got = 0;
  if (Int21Read(file.Handle(), head, sizeof head, &got) != 0) return STG_E_READFAULT;
  return got == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0 ? S_OK : S_FALSE;
}

HRESULT StgOpenStorage(const char* path, IStorage* priority, DWORD mode, char** exclude,
                       DWORD reserved, IStorage** storage) {
  if (!storage) return E_INVALIDARG;
  *storage = nullptr;
  if (!path || priority || exclude || reserved) return STG_E_INVALIDPARAMETER;
  if ((mode & ~0x70u) != STGM_READ || (mode & 0x70u) > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
  const uint16_t share = (mode & 0x70u) ? static_cast<uint16_t>(mode & 0x70u) : static_cast<uint16_t>(DOS_DENY_NONE);
  DosFile file;
  HRESULT hr = file.Open(path, DOS_READ | share);
  if (FAILED(hr)) return hr;
  uint32_t size = 0;
  if (Int21FileSize(file.Handle(), &size) != 0) return STG_E_READFAULT;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!bytes) return E_OUTOFMEMORY;
  hr = file.ReadAll(bytes.get(), size);
  if (FAILED(hr)) return hr;
  return MakeStorage(std::move(bytes), size, file.Release(), storage);
}

HRESULT StgOpenStorageOnMemory(const void* bytes, DWORD size, IStorage** storage) {
  if (!storage) return E_INVALIDARG;
  *storage = nullptr;
  if (!bytes && size) return E_INVALIDARG;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!copy) return E_OUTOFMEMORY;
  if (size) std::memcpy(copy.get(), bytes, size);
  return MakeStorage(std::move(copy), size, 0, storage);
}
