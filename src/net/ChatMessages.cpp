/*
 * Packs a chat line into a fixed-size message and reads its text back, both with the text from
 * byte 12 on and two bytes a unit.
 */
#include "net/ChatMessages.h"

#include "net/WireBytes.h"

#include <algorithm>

std::array<uint8_t, CHAT_MESSAGE_SIZE> BuildChatMessage(int32_t nSenderSlot, std::u16string_view strText)
{
    std::array<uint8_t, CHAT_MESSAGE_SIZE> aMessage{};
    PutWireI32(aMessage.data() + 8, nSenderSlot);
    const size_t nUnits = std::min(strText.size(), CHAT_TEXT_UNITS - 1);
    for (size_t i = 0; i < nUnits; ++i)
        PutWireU16(aMessage.data() + 12 + 2 * i, static_cast<uint16_t>(strText[i]));
    return aMessage;
}

std::u16string ReadChatText(const uint8_t* pMessage)
{
    std::u16string strText;
    for (size_t i = 0; i + 1 < CHAT_TEXT_UNITS; ++i)
    {
        const char16_t c = static_cast<char16_t>(GetWireU16(pMessage + 12 + 2 * i));
        if (c == 0)
            break;
        // A skipped code still uses up its place among the 127 read, so the text can come out
        // shorter.
        if (c >= 32)
            strText.push_back(c);
    }
    return strText;
}
