/*
 * Keeps the fixed layouts of the network messages in one constant table and packs and unpacks
 * messages from it, with no code per type. The compiler checks the table, then digests it into a
 * row index by type, word and record counts per row, and merged runs of fields with the gaps
 * between them. PackNetMessage and UnpackNetMessage look up the row by type and walk its runs,
 * moving 32-bit words to or from wire bytes. The digests are addressed by a row's position in
 * CATALOGUE, so a spec pointer must point into that array.
 */
#include "net/NetCatalogue.h"

#include "net/NetMessages.h"
#include "net/WireBytes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

// Bytes one element takes on the wire. A record's count is already in bytes, so its width is 1,
// which also lets a record start at any offset under the alignment rule. The default covers the
// three 32-bit kinds; a new kind of another width needs its own case here.
constexpr size_t FieldWidth(ENetFieldKind eKind)
{
    switch (eKind)
    {
    case nfU8:
    case nfRECORD:
        return 1;
    case nfU16:
    case nfI16:
        return 2;
    default:
        return 4;
    }
}

// Wire length of the whole field: F32(16, 3) takes 4 * 3 = 12 bytes and REC(16, 136) takes 136.
constexpr size_t FieldBytes(const SNetField& field)
{
    return FieldWidth(field.m_eKind) * field.m_wCount;
}

// 16-bit fields from their words, two to a 32-bit word's store (the chat's 128 units).
void PutWireU16s(uint8_t* p, const uint32_t* pWords, size_t nCount)
{
    size_t i = 0;
    // The first word goes into the low half and the second into the high half: 0x41 and 0x42 make
    // 0x00420041. The mask keeps stray upper bits of the first word out of its neighbour, while
    // the shift drops those of the second by itself.
    for (; i + 2 <= nCount; i += 2)
        PutWireU32(p + 2 * i, (pWords[i] & 0xFFFFu) | (pWords[i + 1] << 16));
    // An odd last element is written alone, so nothing past the field is touched. A single 16-bit
    // field skips the loop and comes straight here.
    if (i < nCount)
        PutWireU16(p + 2 * i, static_cast<uint16_t>(pWords[i]));
}

// 16-bit fields to their words, zero- or sign-extended.
template <bool SIGNED>
uint32_t Widen(uint16_t wValue)
{
    // Wire value 0xFFFE becomes 0xFFFFFFFE when signed, so a cast of the word to int32_t gives -2,
    // and 0x0000FFFE when unsigned.
    if constexpr (SIGNED)
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(wValue)));
    else
        return wValue;
}

// Undoes PutWireU16s with the same pairing, low half first; the two must change together.
template <bool SIGNED>
void GetWireU16s(const uint8_t* p, uint32_t* pWords, size_t nCount)
{
    size_t i = 0;
    for (; i + 2 <= nCount; i += 2)
    {
        const uint32_t dwPair = GetWireU32(p + 2 * i);
        pWords[i] = Widen<SIGNED>(static_cast<uint16_t>(dwPair));
        pWords[i + 1] = Widen<SIGNED>(static_cast<uint16_t>(dwPair >> 16));
    }
    if (i < nCount)
        pWords[i] = Widen<SIGNED>(GetWireU16(p + 2 * i));
}

constexpr SNetField U8(uint16_t w)
{
    return {w, nfU8, 1};
}
constexpr SNetField U16(uint16_t w)
{
    return {w, nfU16, 1};
}
constexpr SNetField I16(uint16_t w)
{
    return {w, nfI16, 1};
}
constexpr SNetField U32(uint16_t w, uint16_t n = 1)
{
    return {w, nfU32, n};
}
constexpr SNetField I32(uint16_t w)
{
    return {w, nfI32, 1};
}
constexpr SNetField F32(uint16_t w, uint16_t n = 1)
{
    return {w, nfF32, n};
}
constexpr SNetField REC(uint16_t w, uint16_t n)
{
    return {w, nfRECORD, n};
}

// The payloads. Offsets count from the message's start; the 8-byte header is every message's own.
constexpr SNetField F_ENTITY_CREATED[] = {I32(8), U32(12), F32(16, 3), F32(28, 9), U8(64), U8(65), U8(66)};
// Layouts that carry the same fields share one array, so a change here alters each row that names
// it.
constexpr SNetField F_ID[] = {U32(8)};
// The type is variable, so both codec functions refuse it. These fields serve the compile-time
// checks and digests, and cover bytes 8 to 15 of the 20-byte fixed part.
constexpr SNetField F_STATE_UPDATE[] = {U32(8), U32(12)};
constexpr SNetField F_ATTACH[] = {U32(8), U32(12), I32(16), I32(20)};
constexpr SNetField F_MESH_SET[] = {U32(8), I32(12), F32(16)};
// Kind 0 puts nine floats at +12, kind 1 a thing id and a bone: raw words either way.
constexpr SNetField F_FIRE_CREATED[] = {I32(8),     U32(12, 9), I32(48), U32(52), U8(56),
                                        F32(60, 3), U32(72),    U32(76), U32(80)};
constexpr SNetField F_ID_INT[] = {U32(8), I32(12)};
constexpr SNetField F_UPDATE_AI[] = {U32(8), U32(12), REC(16, 136)};
constexpr SNetField F_UPDATE_SOUL[] = {U32(8), REC(12, 16)};
constexpr SNetField F_UPDATE_GENERAL[] = {REC(8, 96)};
constexpr SNetField F_CHANGE_UNIT_TYPE[] = {U32(8), I32(12), I32(16)};
constexpr SNetField F_INT[] = {I32(8)};
constexpr SNetField F_RESOURCE[] = {U32(8), U16(12)};
// The change ends at 14 and the health byte at 15, so byte 15 of the 16-byte message belongs to no
// field and goes out as zero.
constexpr SNetField F_FLYING_HITS[] = {U32(8), I16(12), U8(14)};
constexpr SNetField F_CAMERA[] = {F32(8, 3), F32(20, 3)};
constexpr SNetField F_SERVER_INFO[] = {REC(8, 2100)};
constexpr SNetField F_PLAYER_INFO[] = {REC(8, 180)};
constexpr SNetField F_ENTITY_POSITION[] = {U32(8), F32(12, 3), U8(24)};
// Text starts at 12 and takes 128 * 2 = 256 bytes, which ends exactly at the message size of 268.
// It unpacks to 1 + 128 = 129 words.
constexpr SNetField F_CHAT[] = {I32(8), {12, nfU16, CHAT_TEXT_UNITS}};
constexpr SNetField F_GAME_OVER[] = {REC(8, 280)};
constexpr SNetField F_WALK_TO[] = {U32(8), REC(12, 10), U8(22)};
constexpr SNetField F_ID_BYTE[] = {U32(8), U8(12)};
constexpr SNetField F_ID_RECORD4[] = {U32(8), REC(12, 4)};
constexpr SNetField F_WALK_TO_POS[] = {U32(8), U16(12), U16(14)};
constexpr SNetField F_CREATE_ON_GROUND[] = {I32(8), I32(12), F32(16, 3)};
constexpr SNetField F_BEHAVIOR1[] = {U32(8), U32(12), U8(16), U8(17)};
constexpr SNetField F_BEHAVIOR2[] = {U32(8),  U32(12), U8(16), F32(20, 3), U32(32),
                                     I32(36), I32(40), U8(44), I32(48)};
constexpr SNetField F_BEHAVIOR4[] = {U32(8), U32(12), U8(16), U32(20), U8(24), I32(28), I32(32)};
// The 64 words at 56 end at 56 + 256 = 312, where the two bytes begin. The message unpacks to 1 +
// 2 + 9 + 64 + 2 = 78 words.
constexpr SNetField F_BUILD_BUILDING[] = {I32(8), F32(12, 2), F32(20, 9), U32(56, 64), U8(312), U8(313)};
constexpr SNetField F_PLAYER_STATE[] = {F32(8, 3), F32(20, 9)};
constexpr SNetField F_ID_POINT[] = {U32(8), F32(12, 3)};
constexpr SNetField F_BYTE[] = {U8(8)};
constexpr SNetField F_BUILD_WALL[] = {I32(8), F32(12, 3), F32(24, 3), U32(36, 64), U8(292)};
constexpr SNetField F_ID_XY[] = {U32(8), F32(12, 2)};

constexpr ENetDirection H2C = ndHOST_TO_CLIENT;
constexpr ENetDirection C2H = ndCLIENT_TO_HOST;

// Columns are type, name, size, variable size, guarantee, direction and fields. A new row goes in
// at its place by type; the index, counts and runs below are rebuilt from the table by the
// compiler.
constexpr SNetMessageSpec CATALOGUE[] = {
    {2, "EntityCreated", 68, false, ngALWAYS, H2C, F_ENTITY_CREATED},
    {4, "EntityRemoved", 12, false, ngALWAYS, H2C, F_ID},
    {5, "StateUpdate", STATE_UPDATE_FIXED_SIZE, true, ngNEVER, H2C, F_STATE_UPDATE},
    {7, "AttachToBone", 24, false, ngALWAYS, H2C, F_ATTACH},
    {8, "Detach", 12, false, ngALWAYS, H2C, F_ID},
    {13, "SetMeshSet", 20, false, ngALWAYS, H2C, F_MESH_SET},
    {14, "FireCreated", 84, false, ngALWAYS, H2C, F_FIRE_CREATED},
    {15, "FireStopped", 12, false, ngALWAYS, H2C, F_ID},
    {16, "FireRemoved", 12, false, ngALWAYS, H2C, F_ID},
    {100, "SetTeamNumber", 16, false, ngCALLER, H2C, F_ID_INT},
    {102, "UpdateAI", 152, false, ngALWAYS, H2C, F_UPDATE_AI},
    {103, "UpdateSoul", 28, false, ngCALLER, H2C, F_UPDATE_SOUL},
    {104, "UpdateGeneral", 104, false, ngALWAYS, H2C, F_UPDATE_GENERAL},
    {105, "ChangeUnitType", 20, false, ngALWAYS, H2C, F_CHANGE_UNIT_TYPE},
    {106, "LoadScenery", 12, false, ngALWAYS, H2C, F_INT},
    {107, "SetResourceQuantity", 16, false, ngALWAYS, H2C, F_RESOURCE},
    {108, "ShowFlyingHits", 16, false, ngCALLER, H2C, F_FLYING_HITS},
    {109, "SetCameraPosition", 32, false, ngCALLER, H2C, F_CAMERA},
    {110, "PlayerLost", 12, false, ngALWAYS, H2C, F_INT},
    {111, "ServerInfo", 2108, false, ngALWAYS, H2C, F_SERVER_INFO},
    {112, "StartGame", 188, false, ngALWAYS, H2C, F_PLAYER_INFO},
    {113, "SetEntityPosition", 28, false, ngCALLER, H2C, F_ENTITY_POSITION},
    {114, "PlayerDisconnected", 12, false, ngALWAYS, H2C, F_INT},
    {115, "Chat", 268, false, ngALWAYS, H2C, F_CHAT},
    {116, "GameOver", 288, false, ngALWAYS, H2C, F_GAME_OVER},
    {117, "WalkTo", 24, false, ngCALLER, H2C, F_WALK_TO},
    {118, "SetSpecWalkAnim", 16, false, ngALWAYS, H2C, F_ID_BYTE},
    {120, "SetAIDead", 16, false, ngALWAYS, H2C, F_ID_BYTE},
    {121, "SetAddInfoForClientAI", 16, false, ngCALLER, H2C, F_ID_RECORD4},
    {122, "WalkToPos", 16, false, ngCALLER, H2C, F_WALK_TO_POS},
    {200, "CreateEntityOnGround", 28, false, ngCALLER, C2H, F_CREATE_ON_GROUND},
    {202, "SetAggressive", 16, false, ngALWAYS, C2H, F_ID_BYTE},
    {203, "SetNewBehavior1", 20, false, ngCALLER, C2H, F_BEHAVIOR1},
    {204, "SetNewBehavior2", 52, false, ngCALLER, C2H, F_BEHAVIOR2},
    {206, "SetNewBehavior4", 36, false, ngCALLER, C2H, F_BEHAVIOR4},
    {207, "ReturnResourcesFromBuilding", 12, false, ngALWAYS, C2H, F_ID},
    {208, "BuildBuilding", 316, false, ngCALLER, C2H, F_BUILD_BUILDING},
    {209, "StartUpgrade", 16, false, ngCALLER, C2H, F_ID_INT},
    {210, "PlayerInfo", 188, false, ngCALLER, C2H, F_PLAYER_INFO},
    {211, "PlayerState", 56, false, ngNEVER, C2H, F_PLAYER_STATE},
    {212, "OpenFortressGate", 16, false, ngCALLER, C2H, F_ID_BYTE},
    {213, "SetRallyPoint", 24, false, ngCALLER, C2H, F_ID_POINT},
    {214, "Abandon", 12, false, ngCALLER, C2H, F_ID},
    {215, "Demolish", 12, false, ngCALLER, C2H, F_ID},
    {216, "Chat", 268, false, ngCALLER, C2H, F_CHAT},
    {217, "SetSpeedTogether", 12, false, ngALWAYS, C2H, F_BYTE},
    {218, "BuildWall", 296, false, ngCALLER, C2H, F_BUILD_WALL},
    {219, "ChangeAlliance", 12, false, ngCALLER, C2H, F_INT},
    {220, "ChangeChat", 12, false, ngCALLER, C2H, F_INT},
    {221, "SetFormation", 16, false, ngCALLER, C2H, F_ID_INT},
    {222, "SetCustomFormationPlace", 20, false, ngCALLER, C2H, F_ID_XY},
    {223, "SetCustomFormationID", 16, false, ngCALLER, C2H, F_ID_INT},
    {224, "Confirmation", 12, false, ngALWAYS, C2H, F_ID},
};

// The table's own rules, checked by the compiler: types ascending; every field after the header,
// in ascending order without overlap, inside the message, at an offset its width divides (the
// wire forms keep natural alignment); no more words or records than the unpacked form holds.
constexpr bool IsCatalogueSound()
{
    // Starting at 0 makes the smallest allowed type 1, and the strict comparison below also
    // refuses a duplicate type.
    int32_t nPrevious = 0;
    for (const SNetMessageSpec& spec : CATALOGUE)
    {
        // A type must fit the single header byte that carries it and the 256 entries of ROW_INDEX.
        if (spec.m_nType <= nPrevious || spec.m_nType > 255 || spec.m_wSize < NET_MESSAGE_HEADER_SIZE)
            return false;
        nPrevious = spec.m_nType;
        size_t nEnd = NET_MESSAGE_HEADER_SIZE;
        size_t nWords = 0;
        size_t nRecords = 0;
        for (const SNetField& field : spec.m_Fields)
        {
            // nEnd is where the previous field stopped, or the end of the header for the first
            // one, so one comparison covers order, overlap and the header.
            if (field.m_wOffset < nEnd || field.m_wCount == 0 ||
                field.m_wOffset % FieldWidth(field.m_eKind) != 0)
                return false;
            nEnd = field.m_wOffset + FieldBytes(field);
            if (field.m_eKind == nfRECORD)
                ++nRecords;
            else
                nWords += field.m_wCount;
        }
        // The fields may stop short of the size, since trailing bytes become gaps. The limits on
        // words and records match the arrays in SNetUnpacked, which UnpackNetMessage fills without
        // a bounds check of its own; 4 is the length of m_apRecords.
        if (nEnd > spec.m_wSize || nWords > NET_MAX_FIELD_WORDS || nRecords > 4)
            return false;
    }
    return true;
}
static_assert(IsCatalogueSound(), "a catalogue row breaks the table's rules");

// Linear search for use at compile time. A type without a row gives null, and reading through null
// is not a constant expression, so the assertions below fail to compile for a missing row as well
// as for a wrong size.
constexpr const SNetMessageSpec* FindInCatalogue(int32_t nType)
{
    for (const SNetMessageSpec& spec : CATALOGUE)
        if (spec.m_nType == nType)
            return &spec;
    return nullptr;
}
// These tie the size constants that the typed builders use for their arrays to the table's sizes,
// so one can't change without the other.
static_assert(FindInCatalogue(MSG_ENTITY_CREATED)->m_wSize == ENTITY_CREATED_SIZE);
static_assert(FindInCatalogue(MSG_ATTACH_TO_BONE)->m_wSize == ATTACH_TO_BONE_SIZE);
static_assert(FindInCatalogue(MSG_FIRE_CREATED)->m_wSize == FIRE_CREATED_SIZE);
static_assert(FindInCatalogue(MSG_SET_TEAM_NUMBER)->m_wSize == SET_TEAM_NUMBER_SIZE);
static_assert(FindInCatalogue(MSG_SHOW_FLYING_HITS)->m_wSize == SHOW_FLYING_HITS_SIZE);
static_assert(FindInCatalogue(MSG_SET_ENTITY_POSITION)->m_wSize == SET_ENTITY_POSITION_SIZE);
static_assert(FindInCatalogue(MSG_CREATE_ENTITY_ON_GROUND)->m_wSize == CREATE_ENTITY_ON_GROUND_SIZE);
static_assert(FindInCatalogue(MSG_CONFIRMATION)->m_wSize == CONFIRMATION_SIZE);
static_assert(FindInCatalogue(MSG_SERVER_INFO)->m_wSize == SERVER_INFO_MESSAGE_SIZE);
static_assert(FindInCatalogue(MSG_PLAYER_INFO)->m_wSize == PLAYER_INFO_MESSAGE_SIZE);
static_assert(FindInCatalogue(MSG_START_GAME)->m_wSize == PLAYER_INFO_MESSAGE_SIZE);
static_assert(FindInCatalogue(MSG_PLAYER_STATE)->m_wSize == PLAYER_STATE_SIZE);
static_assert(FindInCatalogue(MSG_CHAT)->m_wSize == CHAT_MESSAGE_SIZE);
static_assert(FindInCatalogue(MSG_CLIENT_CHAT)->m_wSize == CHAT_MESSAGE_SIZE);
static_assert(FindInCatalogue(MSG_GAME_OVER)->m_wSize == GAME_OVER_SIZE);
static_assert(FindInCatalogue(MSG_PLAYER_DISCONNECTED)->m_wSize == SLOT_MESSAGE_SIZE);

// Row index by type, so the per-message look-up is one load.
constexpr std::array<int16_t, 256> MakeRowIndex()
{
    std::array<int16_t, 256> aIndex{};
    // Row 0 is a real row, so an absent type needs a negative mark rather than the zero of plain
    // initialisation.
    aIndex.fill(-1);
    for (size_t i = 0; i < std::size(CATALOGUE); ++i)
        aIndex[static_cast<size_t>(CATALOGUE[i].m_nType)] = static_cast<int16_t>(i);
    return aIndex;
}
constexpr std::array<int16_t, 256> ROW_INDEX = MakeRowIndex();

// How many words and records each row's fields take, counted once.
struct SRowCounts
{
    uint16_t m_wWords = 0;
    uint16_t m_wRecords = 0;
};
constexpr std::array<SRowCounts, std::size(CATALOGUE)> MakeRowCounts()
{
    std::array<SRowCounts, std::size(CATALOGUE)> aCounts{};
    for (size_t i = 0; i < std::size(CATALOGUE); ++i)
        for (const SNetField& field : CATALOGUE[i].m_Fields)
        {
            // A record counts once whatever its length, because the caller passes one pointer for
            // it; other fields count one word per element. UpdateAI has two words and one 136-byte
            // record, giving counts of 2 and 1.
            if (field.m_eKind == nfRECORD)
                ++aCounts[i].m_wRecords;
            else
                aCounts[i].m_wWords = static_cast<uint16_t>(aCounts[i].m_wWords + field.m_wCount);
        }
    return aCounts;
}
constexpr std::array<SRowCounts, std::size(CATALOGUE)> ROW_COUNTS = MakeRowCounts();

// Each row's fields as the codec walks them: neighbouring fields that go over the same way are
// one. Words, floats and ids are all raw 32-bit words, and bytes are bytes, so a run of them without
// a gap is one copy; a record stays alone (it has its own pointer). Same words, same bytes.
constexpr bool GoOverAlike(ENetFieldKind eFirst, ENetFieldKind eSecond)
{
    const auto IsWord = [](ENetFieldKind e) { return e == nfU32 || e == nfI32 || e == nfF32; };
    if (IsWord(eFirst) && IsWord(eSecond))
        return true;
    // 16-bit kinds join only with their own kind, because unpacking widens signed and unsigned
    // values differently. Records never join, since a merged one would use up one pointer where
    // the caller passed two.
    return eFirst == eSecond && eFirst != nfRECORD;
}

// Variable-length lists for the rows, laid end to end in fixed arrays so that they can be built at
// compile time.
struct SWalkedRows
{
    std::array<SNetField, 256> m_aFields{};
    // Row i owns the fields from m_awBegin[i] up to m_awBegin[i + 1]. The extra last entry closes
    // the final row, so no row needs a separate count.
    std::array<uint16_t, std::size(CATALOGUE) + 1> m_awBegin{};
    // The 4-byte words after the header that hold a byte no field covers (every size is a multiple
    // of 4): the packer zeroes them before it writes the fields, which then write over their bytes.
    std::array<uint16_t, 128> m_awGapWords{};
    std::array<uint16_t, std::size(CATALOGUE) + 1> m_awGapBegin{};
};

constexpr SWalkedRows MakeWalkedRows()
{
    SWalkedRows rows;
    size_t nCount = 0;
    size_t nGaps = 0;
    for (size_t i = 0; i < std::size(CATALOGUE); ++i)
    {
        const SNetMessageSpec& spec = CATALOGUE[i];
        // Gaps are zeroed in whole 4-byte words, so a size that isn't a multiple of 4 can't be
        // handled. Each early return gives back zeroed tables, which the assertion after
        // WALKED_ROWS turns into a compile error.
        if (spec.m_wSize % 4 != 0)
            return {};
        // One flag per message byte, with room for a ServerInfo message. A word beyond this map
        // counts as a gap below, which costs an extra store but leaves the packed bytes the same.
        std::array<bool, SERVER_INFO_MESSAGE_SIZE> abCovered{};
        for (const SNetField& field : spec.m_Fields)
            for (size_t b = field.m_wOffset; b < field.m_wOffset + FieldBytes(field) && b < abCovered.size();
                 ++b)
                abCovered[b] = true;
        rows.m_awGapBegin[i] = static_cast<uint16_t>(nGaps);
        // One uncovered byte is enough to list the word. EntityCreated has bytes at 64, 65 and 66
        // but none at 67, so the word at 64 is listed.
        for (size_t w = NET_MESSAGE_HEADER_SIZE; w < spec.m_wSize; w += 4)
            if (w + 4 > abCovered.size() || !abCovered[w] || !abCovered[w + 1] || !abCovered[w + 2] ||
                !abCovered[w + 3])
            {
                if (nGaps == rows.m_awGapWords.size())
                    return {};
                rows.m_awGapWords[nGaps++] = static_cast<uint16_t>(w);
            }
        rows.m_awBegin[i] = static_cast<uint16_t>(nCount);
        for (const SNetField& field : CATALOGUE[i].m_Fields)
        {
            // Only a field of the same row may be extended; without this test a row's first field
            // could be joined to the last run of the row before.
            if (nCount > rows.m_awBegin[i])
            {
                SNetField& last = rows.m_aFields[nCount - 1];
                // For EntityCreated, the fields at 8, 12, 16 and 28 touch end to end and become
                // one run of 1 + 1 + 3 + 9 = 14 words ending at 64. The three bytes after it
                // become a second run.
                if (GoOverAlike(last.m_eKind, field.m_eKind) &&
                    last.m_wOffset + FieldBytes(last) == field.m_wOffset)
                {
                    // A run of mixed 32-bit kinds is marked nfU32; the codec sends all three kinds
                    // through the same branch, so the label changes no bytes.
                    if (last.m_eKind != field.m_eKind)
                        last.m_eKind = nfU32;
                    last.m_wCount = static_cast<uint16_t>(last.m_wCount + field.m_wCount);
                    continue;
                }
            }
            if (nCount == rows.m_aFields.size())
                return {}; // refused below
            rows.m_aFields[nCount++] = field;
        }
    }
    rows.m_awBegin[std::size(CATALOGUE)] = static_cast<uint16_t>(nCount);
    rows.m_awGapBegin[std::size(CATALOGUE)] = static_cast<uint16_t>(nGaps);
    return rows;
}
constexpr SWalkedRows WALKED_ROWS = MakeWalkedRows();
// The closing entry is the total number of runs, which is zero only when MakeWalkedRows gave up.
static_assert(WALKED_ROWS.m_awBegin[std::size(CATALOGUE)] != 0, "the walked fields need more room");

// pSpec must be a row of CATALOGUE itself, not a copy, because its position is found by pointer
// subtraction.
std::span<const SNetField> WalkedFields(const SNetMessageSpec* pSpec)
{
    const auto nRow = static_cast<size_t>(pSpec - CATALOGUE);
    return std::span<const SNetField>(WALKED_ROWS.m_aFields.data() + WALKED_ROWS.m_awBegin[nRow],
                                      WALKED_ROWS.m_awBegin[nRow + 1] - WALKED_ROWS.m_awBegin[nRow]);
}

// Offsets are counted from the message's start and follow the same row rule as WalkedFields.
std::span<const uint16_t> GapWords(const SNetMessageSpec* pSpec)
{
    const auto nRow = static_cast<size_t>(pSpec - CATALOGUE);
    return std::span<const uint16_t>(WALKED_ROWS.m_awGapWords.data() + WALKED_ROWS.m_awGapBegin[nRow],
                                     WALKED_ROWS.m_awGapBegin[nRow + 1] - WALKED_ROWS.m_awGapBegin[nRow]);
}

} // namespace

std::span<const SNetMessageSpec> GetNetCatalogue()
{
    return CATALOGUE;
}

const SNetMessageSpec* FindNetMessageSpec(int32_t nType)
{
    // The range test must come before the cast and the index, as ROW_INDEX has just 256 entries.
    if (nType < 0 || nType > 255)
        return nullptr;
    const int16_t nRow = ROW_INDEX[static_cast<size_t>(nType)];
    return nRow < 0 ? nullptr : &CATALOGUE[nRow];
}

bool IsNetMessageSizeValid(int32_t nType, size_t nSize)
{
    const SNetMessageSpec* pSpec = FindNetMessageSpec(nType);
    if (pSpec == nullptr)
        return false;
    // A 16-byte type such as SetTeamNumber takes 16 and nothing else, while the state batch takes
    // 20 or more.
    return pSpec->m_bVariable ? nSize >= pSpec->m_wSize : nSize == pSpec->m_wSize;
}

// All checks come before the first write, so a refusal leaves pOut untouched. Each record pointer
// must have as many readable bytes as its field's count, for example 2100 for ServerInfo; lengths
// aren't passed, so they can't be checked here.
bool PackNetMessage(int32_t nType, std::span<const uint32_t> aWords, std::span<const uint8_t* const> aRecords,
                    uint8_t* pOut, size_t nOutSize)
{
    const SNetMessageSpec* pSpec = FindNetMessageSpec(nType);
    if (pSpec == nullptr || pSpec->m_bVariable || pOut == nullptr || nOutSize < pSpec->m_wSize)
        return false;
    const SRowCounts& counts = ROW_COUNTS[static_cast<size_t>(pSpec - CATALOGUE)];
    // Exact counts are what let the loop below advance through words and records without testing
    // for their end.
    if (aWords.size() != counts.m_wWords || aRecords.size() != counts.m_wRecords)
        return false;
    for (const uint8_t* pRecord : aRecords)
        if (pRecord == nullptr)
            return false;

    // The header, the words that hold a gap, then the fields over them: a few stores, not a fill of
    // the whole message.
    std::memset(pOut, 0, NET_MESSAGE_HEADER_SIZE);
    // Only the type is set in the header; the guarantee, sender and destination bytes that
    // FillNetHeader writes stay zero.
    pOut[1] = static_cast<uint8_t>(nType);
    // In ShowFlyingHits the word at 12 is cleared, then the fields cover bytes 12 to 14 and byte
    // 15 keeps its zero.
    for (const uint16_t wGap : GapWords(pSpec))
        PutWireU32(pOut + wGap, 0);
    const uint32_t* pWord = aWords.data();
    size_t nRecord = 0;
    for (const SNetField& field : WalkedFields(pSpec))
    {
        uint8_t* p = pOut + field.m_wOffset;
        const size_t nCount = field.m_wCount;
        switch (field.m_eKind)
        {
        // The continue skips the word advance at the foot of the loop, because a record takes no
        // words.
        case nfRECORD:
            std::memcpy(p, aRecords[nRecord++], nCount);
            continue;
        case nfU8:
            // Each byte has a word of its own and only its low 8 bits are sent, so 0x1FF goes out
            // as 0xFF.
            for (size_t i = 0; i < nCount; ++i)
                p[i] = static_cast<uint8_t>(pWord[i]);
            break;
        // Signedness doesn't matter when narrowing: both kinds send the low 16 bits.
        case nfU16:
        case nfI16:
            PutWireU16s(p, pWord, nCount);
            break;
        default:
            if (nCount == 1)
                PutWireU32(p, *pWord);
            else
                PutWireU32s(p, pWord, nCount);
            break;
        }
        pWord += nCount;
    }
    return true;
}

// Takes the type from the message's second byte and requires the exact size, which keeps the reads
// below inside the message. On false, out is left as it was.
bool UnpackNetMessage(const uint8_t* pMessage, size_t nSize, SNetUnpacked& out)
{
    if (pMessage == nullptr || nSize < NET_MESSAGE_HEADER_SIZE)
        return false;
    const SNetMessageSpec* pSpec = FindNetMessageSpec(pMessage[1]);
    if (pSpec == nullptr || pSpec->m_bVariable || nSize != pSpec->m_wSize)
        return false;
    out.m_nType = pSpec->m_nType;
    // Record slots are filled from the start again, so an SNetUnpacked can be reused. Words past
    // the new m_nWords keep their earlier values and mustn't be read.
    out.m_nRecords = 0;
    uint32_t* pWord = out.m_adwWords;
    for (const SNetField& field : WalkedFields(pSpec))
    {
        const uint8_t* p = pMessage + field.m_wOffset;
        const size_t nCount = field.m_wCount;
        switch (field.m_eKind)
        {
        case nfRECORD:
            // The record is handed on as a pointer, with no copy and no look at its contents.
            out.m_apRecords[out.m_nRecords++] = p;
            continue;
        case nfU8:
            for (size_t i = 0; i < nCount; ++i)
                pWord[i] = p[i];
            break;
        case nfU16:
            GetWireU16s<false>(p, pWord, nCount);
            break;
        case nfI16:
            GetWireU16s<true>(p, pWord, nCount);
            break;
        default:
            if (nCount == 1)
                *pWord = GetWireU32(p);
            else
                GetWireU32s(p, pWord, nCount);
            break;
        }
        pWord += nCount;
    }
    // The number of words follows from how far the cursor moved, and equals the row's m_wWords,
    // the count PackNetMessage asks for.
    out.m_nWords = static_cast<size_t>(pWord - out.m_adwWords);
    return true;
}
