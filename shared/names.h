// The names of product and file-type codes, as the inspector prints them.
#pragma once

#include "shared/prefix.h"
#include "shared/text.h"

ShortText ProductName(PrefixHeader header);
ShortText FileTypeName(PrefixHeader header);
