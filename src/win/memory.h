// New memory made resident before it is drawn into.
#pragma once
#include <cstddef>

namespace win {

// Brings every page of a fresh block into memory in one call. Committed memory gets its pages
// only at their first write, one fault at a time, and for a screen-sized picture that costs
// more than drawing it. Windows locks no more than the working set's minimum (about 200 KB by
// default), so the minimum is raised by the block's size for the moment of the lock and then
// put back, as VirtualLock's documentation describes. Where the system refuses, nothing is
// done: the pages come in at their first write.
void makeResident(void* bits, size_t size);

} // namespace win
