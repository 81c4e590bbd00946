// The free space of drive C:: WASI tells nothing of it. Its folder lives in
// the embedder's memory or on a disk the embedder alone knows, so the check
// is left to the writes, whose failure is reported as any full disk's.
#include <limits>

#include "platform/posix/host.h"

namespace platform::host {

std::int64_t FreeSpaceOf(const std::string&) { return std::numeric_limits<std::int32_t>::max(); }

}  // namespace platform::host
