#pragma once

// A network client applies the host's messages about one unit (types 100 to 108, 113 and 117 to 122). The
// bytes come from another machine: a message of a size that is not its type's, or for an id that names no
// unit here, is dropped and changes nothing.

#include <cstddef>
#include <cstdint>

// The whole message, header included. False when it was dropped.
bool ApplyUnitEvent(const uint8_t* pMessage, size_t nSize);
