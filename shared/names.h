// The names of product and file-type codes and the descriptions of packet
// types, as TAMBRIL prints them.
#pragma once

#include "shared/prefix.h"
#include "shared/text.h"

ShortText ProductName(PrefixHeader header);
ShortText FileTypeName(PrefixHeader header);
// A document's packet types, or a setup file's (documentTable false).
ShortText PacketTypeDescription(std::uint16_t packetType, bool documentTable);
