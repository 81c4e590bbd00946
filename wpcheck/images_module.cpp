// The images module: The Sleuth Kit linked into a module of wpcheck's own
// with only what wpcheck calls of it and what that needs, its C++ runtime
// too, so that loading it maps one file rather than TSK's forty-four
// libraries. The module exports TSK's functions and nothing else.
#include "wpcheck/container_libraries.h"

namespace {

// The functions wpcheck looks up, which draw their parts of TSK in.
#define WP_ADDRESS(name) reinterpret_cast<const void*>(&::name),
[[gnu::used]] const void* const Calls[] = {WP_TSK_CALLS(WP_ADDRESS)};
#undef WP_ADDRESS

}  // namespace
