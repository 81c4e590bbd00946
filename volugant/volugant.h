// VOLUGANT, the printer-resource font lister: the printer's name and the
// names in the resource list of a printer resource (PRS) file.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "shared/text.h"

// Large enough for the longest list that the 16-bit list size can describe,
// so that every list is listed whole.
constexpr std::size_t kResourceBufferSize = 65535;

// The program's state, in one record; every field is named in capitalised
// words, as the program-wide variables of the three programs are.
struct VolugantState {
    platform::ByteFile InputFile;
    // Every block of the listing but the printer name lands here, from its
    // first byte; a read overwrites only as far as it reaches.
    std::array<std::uint8_t, kResourceBufferSize> ResourceBuffer{};
};

extern VolugantState Volugant;

void RunVolugant();
// Back to the state a run starts from, for a harness that runs several.
void ResetVolugant();
[[noreturn]] void ShowUsage(ShortText programName);
void ListPrinterFonts();
void CheckReadCount(std::uint16_t wanted, std::uint16_t got);
