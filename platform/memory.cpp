// Memory for the programs' tables. Kept in a file of its own so that a test
// can link a fake in its place.
#include <new>

#include "platform/platform.h"

namespace platform {

void* TryAllocate(std::size_t bytes) { return ::operator new(bytes, std::nothrow); }

void Release(void* block) { ::operator delete(block); }

}  // namespace platform
