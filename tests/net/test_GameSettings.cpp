// The game settings' wire forms: a slot (PlayerInfo) and the whole record (ServerInfo) keep their
// bytes, and whatever bytes arrive, the reader ends and cleans the texts.

#include "net/GameSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The result depends on byte order as well as on values, since each byte is mixed in before the
// multiplication. An empty vector gives the starting value back unchanged.
uint64_t Fnv1a(const std::vector<uint8_t>& aBytes)
{
    uint64_t qwHash = 0xcbf29ce484222325ull;
    for (uint8_t by : aBytes)
        qwHash = (qwHash ^ by) * 0x100000001b3ull;
    return qwHash;
}

// Settings with every field set to a value of its own.
SServerInfo FilledSettings()
{
    SServerInfo info;
    info.m_dwVersion = 0x01020304;
    info.m_nUnitTableLength = 123456;
    info.m_nEffectTableLength = -7;
    info.m_bFreeBuild = 1;
    // The highest count the reader accepts; one more is refused, as the arbitrary-bytes test
    // shows, and the record could not be read back.
    info.m_dwPlayers = NET_SLOTS;
    for (int i = 0; i < NET_SLOTS; ++i)
    {
        SPlayerInfo& slot = info.m_aSlots[i];
        // Each name is 26 characters long, so it fits below the 31-character limit and reaches the
        // record uncut.
        slot.SetName(("Player number " + std::to_string(i) + " of the ten").c_str());
        slot.m_bReady = static_cast<uint8_t>(i & 1);
        slot.m_bGone = static_cast<uint8_t>(i == 3);
        slot.m_bComputer = static_cast<uint8_t>(i == 4);
        slot.m_nNation = 1 + i % 2;
        // The value wraps at eight, so slots 8 and 9 repeat the 0 and 1 of the first two slots.
        slot.m_nColor = i % 8;
        slot.m_bStarted = 1;
        slot.m_nPlayerId = i;
        // Slot 0 gets -1 here, so the stored bytes cover a negative number too.
        slot.m_nTransportId = i - 1;
        slot.m_bConnected = 1;
        slot.m_bDisconnectNotice = static_cast<uint8_t>(i == 5);
        // Quarters are exact in binary floating point, so this step brings no rounding into the
        // hashed bytes.
        slot.m_fStateTimer = 0.25f * static_cast<float>(i);
        slot.m_dwStateBatches = 1000u + static_cast<uint32_t>(i);
        slot.m_dwOrderEcho = 77u * static_cast<uint32_t>(i);
        slot.m_dwGuaranteedSequence = 0xFFFF0000u + static_cast<uint32_t>(i);
        slot.m_vCameraPosition = CVector3(1.5f * static_cast<float>(i), -2.0f, 300.25f);
        for (int nRow = 0; nRow < 3; ++nRow)
            slot.m_mCameraOrientation.SetRow(
                nRow, CVector3(static_cast<float>(nRow), 0.5f, -static_cast<float>(i)));
        slot.m_nAllianceCount = i;
        for (int j = 0; j < NET_SLOTS; ++j)
        {
            // Row and column together give a different number for each pair: slot 3 holds 30 to
            // 39. Swapped or shifted entries therefore change the bytes.
            slot.m_anAlliances[j] = i * 10 + j;
            slot.m_abChatOff[j] = static_cast<uint8_t>((i + j) % 3 == 0);
        }
    }
    // strcpy checks no bounds, so the field must hold these 66 characters and their closing zero.
    // Lengthening the text means checking it against AREA_NAME_SIZE, and it also changes the known
    // settings hash.
    std::strcpy(info.m_szArea, "CastelonSkirmish, a long area name to fill the field a little more");
    info.m_nGameType = 2;
    info.m_fGameSpeed = 1.75f;
    info.m_fDuration = 1800.0f;
    info.m_nDefendingPlayer = 3;
    info.m_nCondition = 1;
    info.m_nNetworkSpeed = 1;
    return info;
}

// Changing any value in FilledSettings changes the settings hash, and a change to slot 1 changes
// both, even when the writers are untouched.
TEST(GameSettingsForm, TheRecordsKeepTheirKnownBytes)
{
    // The bytes of the filled settings and of their first slot, as the first release wrote them.
    constexpr uint64_t KNOWN_SETTINGS_HASH = 11339314308066411298ull;
    constexpr uint64_t KNOWN_SLOT_HASH = 13701715256747081948ull;
    const SServerInfo info = FilledSettings();
    // The buffer starts as 0xEE, so a byte the writer skipped would keep that value and show up in
    // the hash.
    std::vector<uint8_t> aSettings(SERVER_INFO_SIZE, 0xEE);
    WriteServerInfo(info, aSettings.data());
    EXPECT_EQ(KNOWN_SETTINGS_HASH, Fnv1a(aSettings));
    std::vector<uint8_t> aSlot(PLAYER_INFO_SIZE, 0xEE);
    WritePlayerInfo(info.m_aSlots[1], aSlot.data());
    EXPECT_EQ(KNOWN_SLOT_HASH, Fnv1a(aSlot));
    // Each slot's bytes are the slot form's, in place.
    for (int i = 0; i < NET_SLOTS; ++i)
    {
        WritePlayerInfo(info.m_aSlots[i], aSlot.data());
        // Slots start at byte 20 and follow one another without a gap. The area starts at byte
        // 1820, which leaves 180 bytes for each of the ten.
        EXPECT_EQ(0,
                  std::memcmp(aSlot.data(), aSettings.data() + 20 + PLAYER_INFO_SIZE * i, PLAYER_INFO_SIZE))
            << "slot " << i;
    }

    SServerInfo back;
    ASSERT_TRUE(ReadServerInfo(aSettings.data(), back));
    // This filler differs from the first buffer's 0xEE. A byte that both writes left untouched
    // would then be unequal instead of matching by chance.
    std::vector<uint8_t> aAgain(SERVER_INFO_SIZE, 0x11);
    WriteServerInfo(back, aAgain.data());
    EXPECT_EQ(aSettings, aAgain) << "what was read writes the same bytes";
    // Equal bytes alone could hide a reader and a writer that are wrong in the same way, so two of
    // the texts are also compared in memory.
    EXPECT_STREQ(info.m_szArea, back.m_szArea);
    EXPECT_STREQ("Player number 9 of the ten", back.m_aSlots[9].m_szName);
}

TEST(GameSettingsForm, ArbitraryBytesReadAsEndedCleanTexts)
{
    // Bytes from a fixed generator: names and the area without a zero and full of control codes.
    std::vector<uint8_t> aBytes(SERVER_INFO_SIZE);
    uint32_t dwState = 12345;
    for (uint8_t& by : aBytes)
    {
        // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on every machine. The
        // first state is 87628868, whose top byte is 5. The top byte is taken because the low bits
        // of such a generator repeat after short periods.
        dwState = dwState * 1664525u + 1013904223u;
        by = static_cast<uint8_t>(dwState >> 24);
    }
    // Together with the three zeros below, this makes the four-byte count 7. A random count would
    // almost surely exceed ten and the whole record would be refused.
    aBytes[16] = 7; // the slot count
    aBytes[17] = aBytes[18] = aBytes[19] = 0;
    SServerInfo back;
    ASSERT_TRUE(ReadServerInfo(aBytes.data(), back));
    std::vector<uint8_t> aWritten(SERVER_INFO_SIZE);
    WriteServerInfo(back, aWritten.data());
    // What the reader made of these bytes, as the first release read them.
    constexpr uint64_t KNOWN_READ_HASH = 6579596073786491106ull;
    EXPECT_EQ(KNOWN_READ_HASH, Fnv1a(aWritten));

    const auto IsClean = [](const char* psz, size_t nSize)
    {
        // The search is bounded, because a text without a zero would otherwise be read past its
        // field. A result equal to nSize means that no zero was found.
        const size_t nLength = strnlen(psz, nSize);
        if (nLength >= nSize)
            return false;
        // The cast matters where char is signed: byte 0xC4 would be negative there and wrongly
        // count as a control code. Byte 127 passes as well.
        for (size_t i = 0; i < nLength; ++i)
            if (static_cast<uint8_t>(psz[i]) < 32)
                return false;
        return true;
    };
    EXPECT_TRUE(IsClean(back.m_szArea, AREA_NAME_SIZE));
    // All the slots are checked, although the count says 7: the reader cleans the names beyond the
    // count too.
    for (const SPlayerInfo& slot : back.m_aSlots)
        EXPECT_TRUE(IsClean(slot.m_szName, PLAYER_NAME_SIZE));

    // A slot count over ten is refused and changes nothing.
    aBytes[16] = NET_SLOTS + 1;
    // The target is filled beforehand so that a refused read which still wrote the area would be
    // noticed.
    SServerInfo kept = FilledSettings();
    EXPECT_FALSE(ReadServerInfo(aBytes.data(), kept));
    EXPECT_STREQ(FilledSettings().m_szArea, kept.m_szArea);
}

// Every case goes through both ways a name gets in, the slot reader and SetName, and both must
// give the same text.
TEST(GameSettingsForm, NamesAreCutAndCleaned)
{
    struct SCase
    {
        const char* m_pszWhat;
        // A std::string can carry zeros inside the text. The "Al" case passes its length of 5,
        // since without it the text would stop at the zero.
        std::string m_strBytes; // the 32 bytes of the field, shorter ones zero-filled
        const char* m_pszName;
    };
    // Codes 1 to 31 are dropped, 127 and above stay, and at most 31 characters remain. Some
    // literals are split because a hex escape takes in every hex digit after it: "\x1Fb" would be
    // one escape, not a code and a letter. In the third-word case the code is byte 19, inside the
    // third group of eight.
    const SCase aCases[] = {
        {"plain", "Bob", "Bob"},
        {"control codes left out",
         "\x01"
         "B\x1Fo\tb\x7F",
         "Bob\x7F"},
        {"no zero: 31 bytes", std::string(32, 'N'), "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"},
        {"codes then 31 bytes", "\x02\x03" + std::string(30, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {"ends at the first zero", std::string("Al\0ce", 5), "Al"},
        {"only codes", std::string(32, '\x05'), ""},
        {"the highest code alone",
         "Bo\x1F"
         "b",
         "Bob"},
        {"a code in the third word",
         "Robert of the\x7F west\x0A"
         "bank",
         "Robert of the\x7F westbank"},
        {"a code in the last byte", std::string(30, 'x') + "\x1F", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {"bytes above 127 kept", "\xC4\xE0\x01\xF0 \x80", "\xC4\xE0\xF0 \x80"},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszWhat);
        std::vector<uint8_t> aSlot(PLAYER_INFO_SIZE, 0);
        // The name is the first field of a slot. The limit of 32 keeps a longer text from spilling
        // into the fields behind it.
        std::memcpy(aSlot.data(), test.m_strBytes.data(), std::min<size_t>(test.m_strBytes.size(), 32));
        SPlayerInfo slot;
        ReadPlayerInfo(aSlot.data(), slot);
        EXPECT_STREQ(test.m_pszName, slot.m_szName);
        SPlayerInfo named;
        // c_str() ends at the first zero for SetName, so the bytes behind an inner zero reach only
        // the reader above.
        named.SetName(test.m_strBytes.c_str());
        EXPECT_STREQ(test.m_pszName, named.m_szName) << "a name set from text is cut and cleaned alike";
    }
}

TEST(GameSettingsForm, TheCopyingAndTheFieldByFieldFormsAgree)
{
    // Incoming bytes of many shapes: names and the area clean, cut, full of codes, with bytes after
    // their zero; the field-by-field forms (the ones other machines use) are the reference.
    uint32_t dwState = 99;
    // The state is captured by reference, so every call moves one shared sequence on. Adding or
    // removing a call changes all the data after it, yet each run still sees the same rounds.
    const auto Next = [&dwState]
    {
        dwState = dwState * 1664525u + 1013904223u;
        return dwState >> 8;
    };
    const auto FillText = [&Next](uint8_t* p, size_t nSize)
    {
        const uint32_t dwShape = Next() % 4;
        // The length runs from 0 to nSize inclusive; at nSize the field has no closing zero at
        // all.
        const size_t nLength = Next() % (nSize + 1);
        for (size_t i = 0; i < nSize; ++i)
        {
            uint8_t by = static_cast<uint8_t>(Next());
            // Codes 0 to 31 move up to 97 to 128, so 5 becomes 102, the letter f.
            if (dwShape != 3 && by < 32)
                by = static_cast<uint8_t>(by + 'a'); // shapes 0 to 2 have no codes
            p[i] = i < nLength ? by : 0;
        }
        // With a 32-byte field the longest length let through is 29, which puts the stray byte at
        // index 30, still inside the field.
        if (dwShape == 1 && nLength + 2 < nSize)
            p[nLength + 1] = 'x'; // a byte past the zero
        // An empty text is skipped, as the remainder by zero would be undefined.
        if (dwShape == 2 && nLength > 0)
            p[Next() % nLength] = static_cast<uint8_t>(Next() % 32); // a code or an early zero
    };
    for (int nRound = 0; nRound < 300; ++nRound)
    {
        SCOPED_TRACE(nRound);
        std::vector<uint8_t> aIn(SERVER_INFO_SIZE);
        // Every byte is random first, then the count and the texts are overwritten, so the
        // remaining fields take arbitrary bit patterns.
        for (uint8_t& by : aIn)
            by = static_cast<uint8_t>(Next());
        aIn[16] = static_cast<uint8_t>(Next() % (NET_SLOTS + 1));
        aIn[17] = aIn[18] = aIn[19] = 0;
        for (int i = 0; i < NET_SLOTS; ++i)
            FillText(aIn.data() + 20 + PLAYER_INFO_SIZE * i, PLAYER_NAME_SIZE);
        FillText(aIn.data() + 1820, AREA_NAME_SIZE);

        SServerInfo copied, byFields;
        ASSERT_TRUE(ReadServerInfo(aIn.data(), copied));
        ASSERT_TRUE(ReadServerInfoByFields(aIn.data(), byFields));
        std::vector<uint8_t> aCopied(SERVER_INFO_SIZE, 0xEE), aByFields(SERVER_INFO_SIZE, 0x11);
        WriteServerInfo(copied, aCopied.data());
        WriteServerInfoByFields(byFields, aByFields.data());
        ASSERT_EQ(aByFields, aCopied);
        // The written bytes need not show what lies behind a text's zero, so the field in memory
        // is compared to its last byte.
        ASSERT_EQ(0, std::memcmp(copied.m_szArea, byFields.m_szArea, AREA_NAME_SIZE)) << "the whole field";

        // The round number picks the slot, so over 300 rounds each of the ten is read alone 30
        // times.
        const uint8_t* pSlot = aIn.data() + 20 + PLAYER_INFO_SIZE * (nRound % NET_SLOTS);
        SPlayerInfo slotCopied, slotByFields;
        ReadPlayerInfo(pSlot, slotCopied);
        ReadPlayerInfoByFields(pSlot, slotByFields);
        ASSERT_EQ(0, std::memcmp(slotCopied.m_szName, slotByFields.m_szName, PLAYER_NAME_SIZE));
        std::vector<uint8_t> aSlotCopied(PLAYER_INFO_SIZE, 0xEE), aSlotByFields(PLAYER_INFO_SIZE, 0x11);
        WritePlayerInfo(slotCopied, aSlotCopied.data());
        WritePlayerInfoByFields(slotByFields, aSlotByFields.data());
        ASSERT_EQ(aSlotByFields, aSlotCopied);
    }

    // Whatever a record's padding holds in memory, the bytes no field covers go out as zeros.
    SServerInfo dirty;
    // The memset fills the padding between members too, which assigning members would not reliably
    // do.
    std::memset(static_cast<void*>(&dirty), 0xAB, sizeof(dirty));
    dirty.m_dwPlayers = 2;
    // The area becomes five 0xAB bytes and a zero, with more 0xAB behind it.
    dirty.m_szArea[5] = 0;
    for (SPlayerInfo& slot : dirty.m_aSlots)
        slot.SetName("Carl");
    std::vector<uint8_t> aCopied(SERVER_INFO_SIZE, 0xEE), aByFields(SERVER_INFO_SIZE, 0x11);
    WriteServerInfo(dirty, aCopied.data());
    WriteServerInfoByFields(dirty, aByFields.data());
    EXPECT_EQ(aByFields, aCopied);
    // Bytes 13 to 15 come just before the slot count at 16. The others are offsets inside slot 0,
    // which starts at 20; 178 and 179 are its last two bytes.
    for (size_t nGap :
         {13u, 14u, 15u, 20u + 35u, 20u + 45u, 20u + 47u, 20u + 58u, 20u + 59u, 20u + 178u, 20u + 179u})
        EXPECT_EQ(0, aCopied[nGap]) << "byte " << nGap;
    EXPECT_EQ(0, aCopied[1820 + AREA_NAME_SIZE - 1]) << "the area ends within its field";
}

} // namespace
