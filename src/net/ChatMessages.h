#pragma once

// The chat line (Chat 115 host to client, 216 client to host): +8 the sender's slot, +12 the text
// as 128 UTF-16 units, the last always zero. The host's notices travel as chat lines of slot 0.

#include "net/NetCatalogue.h"

#include <array>
#include <cstdint>
#include <string>

// The whole message (header left zero): the text cut to 127 units, the rest zeros.
std::array<uint8_t, CHAT_MESSAGE_SIZE> BuildChatMessage(int32_t nSenderSlot, std::u16string_view strText);
// The text of a received chat message of the catalogue size: it ends at its 127th unit whatever
// the sender wrote, and codes below 32 (colours, line breaks) are left out so a line cannot pass
// itself off as another's.
std::u16string ReadChatText(const uint8_t* pMessage);
