#pragma once
// The fuzz input as a text: after the first byte (the target's choice), the rest read as UTF-8
// when bit 7 of the first byte is clear, as UTF-16 when it is set.

#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzztext {
inline QString textOf(const uint8_t* data, size_t size) {
  const char* body = reinterpret_cast<const char*>(data + 1);
  const qsizetype n = qsizetype(size - 1);
  return (data[0] & 0x80) ? QString::fromUtf16(reinterpret_cast<const char16_t*>(body), n / 2)
                          : QString::fromUtf8(body, n);
}
}  // namespace fuzztext
