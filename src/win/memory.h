// New memory made resident before it is drawn into.
#pragma once
#include <cstddef>

namespace win {

// Brings every page of a fresh (still zero) block into memory at once. Committed memory gets its pages only
// at their first write, one fault at a time, and for a screen-sized picture that costs more
// than drawing it; locking the block asks for them all in one call, and unlocking leaves them
// in place. Where the system refuses the lock (Windows keeps locked pages within the working
// set's minimum, which a picture exceeds), a byte is written to each page instead.
void makeResident(void* bits, size_t size);

} // namespace win
