// The program's heap as the system sees it.
#pragma once

namespace platform::memory {

// Gives the free pages of the heap back to the system, so a burst of large allocations does not
// stay resident after it is freed. May be called from any thread; it costs a walk of the heap.
void release_free_memory();

}
