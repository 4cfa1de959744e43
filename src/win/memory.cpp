#include "win/memory.h"
#include <cstdint>

namespace win {

void makeResident(void* bits, size_t size) {
    if (!bits) return;
    volatile auto* bytes = static_cast<volatile uint8_t*>(bits);
    for (size_t at = 0; at < size; at += 4096) bytes[at] = 0; // still zero: fresh memory
}

} // namespace win
