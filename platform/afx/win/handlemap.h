// The maps from window-system handles to the class library's objects.
//
// Each kind of handle (windows, menus, DCs, drawing objects) has one map with two halves:
// permanent objects, which the program made and owns and which stay until they detach;
// and temporary objects, made by FromHandle for a handle nobody owns and deleted in idle
// time (DeleteTemp), after their handle is cleared so that deleting them frees nothing.
// Those still there when the map goes at program end are deleted the same way.
#pragma once

#include <unordered_map>

template <class H, class T>
class CHandleMap {
 public:
  // ClearHandle(T*) must forget the object's handle without freeing it.
  explicit CHandleMap(void (*clearHandle)(T*)) : m_clearHandle(clearHandle) {}
  ~CHandleMap() { DeleteTemp(); }
  CHandleMap(const CHandleMap&) = delete;
  CHandleMap& operator=(const CHandleMap&) = delete;

  T* LookupPermanent(H h) const {
    auto it = m_permanent.find(h);
    return it == m_permanent.end() ? nullptr : it->second;
  }
  T* LookupTemporary(H h) const {
    auto it = m_temporary.find(h);
    return it == m_temporary.end() ? nullptr : it->second;
  }
  // A temporary object of the same handle stays until idle time, but FromHandle answers
  // the permanent one from now on.
  void SetPermanent(H h, T* p) { m_permanent[h] = p; }
  void RemovePermanent(H h) { m_permanent.erase(h); }
  // The permanent object, or a temporary one made by make() and set to h by setHandle().
  template <class Make>
  T* FromHandle(H h, Make make) {
    if (h == H()) return nullptr;
    if (T* p = LookupPermanent(h)) return p;
    if (T* p = LookupTemporary(h)) return p;
    T* p = make(h);
    m_temporary[h] = p;
    return p;
  }
  void DeleteTemp() {
    auto temps = std::move(m_temporary);
    m_temporary.clear();
    for (auto& [h, p] : temps) {
      m_clearHandle(p);
      delete p;
    }
  }

 private:
  std::unordered_map<H, T*> m_permanent;
  std::unordered_map<H, T*> m_temporary;
  void (*m_clearHandle)(T*);
};
