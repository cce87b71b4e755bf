#include "platform/memory.h"

#include <malloc.h>

namespace platform::memory {

// glibc keeps freed memory in each thread's arena; malloc_trim returns what it can of all arenas.
void release_free_memory() { malloc_trim(0); }

}
