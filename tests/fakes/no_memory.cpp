// A host with no memory to give: every allocation fails.
#include "platform/platform.h"

namespace platform {

void* TryAllocate(std::size_t) { return nullptr; }

void Release(void*) {}

}  // namespace platform
