// Little-endian encode and decode helpers of the layer's byte-exact records (file headers,
// descriptors, registry images, cache records): the system's one set, shared with the
// expression library's encodings.
#pragma once

#include <cstdint>

#include "exprcodec.h"

inline uint16_t LeGet16(const uint8_t* p) { return exprcodec::Get16(p); }
inline uint32_t LeGet32(const uint8_t* p) { return exprcodec::Get32(p); }
inline void LePut16(uint8_t* p, uint16_t v) { exprcodec::Put16(p, v); }
inline void LePut32(uint8_t* p, uint32_t v) { exprcodec::Put32(p, v); }
inline double LeGetDouble(const uint8_t* p) { return exprcodec::GetDouble(p); }
inline void LePutDouble(uint8_t* p, double d) { exprcodec::PutDouble(p, d); }
