// The host's own headers, without the macros that would rename the layer's
// operations (WriteConsole, FindFirstFile, FindNextFile)
// wherever both are seen.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef WriteConsole
#undef FindFirstFile
#undef FindNextFile
