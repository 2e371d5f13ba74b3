#pragma once

// A network client applies the host's small events about the world (types 2, 4, 7, 8 and 13 to 16,
// 106 and 108): units made and removed, attached and detached, a model's mesh set, effects made,
// stopped and removed, the area's scenery and a hit number. The bytes come from another machine:
// a message of a size that is not its type's, with values no host sends (a number that is not
// finite, an id taken by another thing, an attachment that would make a loop), or naming a thing
// this client does not have, is dropped and changes nothing.

#include <cstddef>
#include <cstdint>

bool IsWorldEvent(int32_t nType);
// The whole message, header included. False when it was dropped.
bool ApplyWorldEvent(const uint8_t* pMessage, size_t nSize);
