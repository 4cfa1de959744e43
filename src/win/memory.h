// New memory made resident before it is drawn into.
#pragma once
#include <cstddef>

namespace win {

// Brings every page of a fresh (still zero) block into memory now. Committed memory gets its
// pages only at their first write, one fault at a time, and for a screen-sized picture that
// costs more than drawing it: done here, it can overlap other work. A byte is written to each
// page; locking the block would ask for them in one call, but Windows refuses that for a block
// larger than the working set's minimum (about 200 KB by default).
void makeResident(void* bits, size_t size);

} // namespace win
