// The message catalogue: every type packs and unpacks through its one row, other sizes are refused,
// and every typed builder writes exactly what the row describes.

#include "net/BuildCommandCheck.h"
#include "net/GeneralMessages.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/UnitCommandMessages.h"
#include "net/UnitEventMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Packs the type from a pattern of words and records, then unpacks it.
struct SRoundTrip
{
    // One entry per number in field order, each widened to 32 bits whatever its width in the
    // message.
    std::vector<uint32_t> m_aWords;
    std::vector<std::vector<uint8_t>> m_aRecords;
    std::vector<uint8_t> m_aMessage;
};

// Fields are walked in row order, numbers going to one list and records to another, which is how
// PackNetMessage takes them. The inputs are returned with the message so that callers can compare
// them with what is unpacked.
SRoundTrip PackPattern(const SNetMessageSpec& spec)
{
    SRoundTrip trip;
    for (const SNetField& field : spec.m_Fields)
    {
        if (field.m_eKind == nfRECORD)
        {
            // For a record m_wCount is its length in bytes; for the other kinds it is the number
            // of values in the field.
            std::vector<uint8_t> aRecord(field.m_wCount);
            // The bytes run 1, 8, 15 and so on. Since 7 is odd, no value repeats within 256 bytes,
            // so a shifted copy is noticed.
            for (size_t i = 0; i < aRecord.size(); ++i)
                aRecord[i] = static_cast<uint8_t>(i * 7 + 1);
            trip.m_aRecords.push_back(aRecord);
            continue;
        }
        for (uint16_t i = 0; i < field.m_wCount; ++i)
        {
            // Values that fill each field's width, so a wrong width or offset shows.
            const uint32_t dwSeed = 0x9E3779B9u * static_cast<uint32_t>(trip.m_aWords.size() + 1);
            // The first word's seed is 0x9E3779B9: an nfU8 field gets 0x9E, an nfU16 field 0x9E37,
            // and an nfI16 field 0xFFFF9E37.
            switch (field.m_eKind)
            {
            case nfU8:
                trip.m_aWords.push_back(dwSeed >> 24);
                break;
            case nfU16:
                trip.m_aWords.push_back(dwSeed >> 16);
                break;
            case nfI16:
                // The value is sign-extended because the round trip compares whole 32-bit words,
                // and a negative 16-bit field must already have its upper half set.
                trip.m_aWords.push_back(
                    static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(dwSeed >> 16))));
                break;
            default:
                trip.m_aWords.push_back(dwSeed);
                break;
            }
        }
    }
    // These pointers borrow the bytes held in trip, so the records must stay alive and unchanged
    // until the pack call returns.
    std::vector<const uint8_t*> apRecords;
    for (const auto& aRecord : trip.m_aRecords)
        apRecords.push_back(aRecord.data());
    // A byte the codec failed to write would remain 0xEE and differ from the zero that PackByBytes
    // expects there.
    trip.m_aMessage.assign(spec.m_wSize, 0xEE);
    // EXPECT is needed here, since gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(PackNetMessage(spec.m_nType, trip.m_aWords, apRecords, trip.m_aMessage.data(),
                               trip.m_aMessage.size()));
    return trip;
}

TEST(NetCatalogue, EveryTypeRoundTripsAtItsExactSizeOnly)
{
    for (const SNetMessageSpec& spec : GetNetCatalogue())
    {
        SCOPED_TRACE(spec.m_pszName);
        // Addresses are compared, not contents. If two rows shared a type number, the lookup could
        // return only one of them and the other would fail here.
        EXPECT_EQ(&spec, FindNetMessageSpec(spec.m_nType));
        // For a variable type m_wSize is the least size: that size and 12 bytes more are valid,
        // one byte less is not. PackNetMessage is not tried on such a row, because the pattern
        // covers fixed fields only.
        if (spec.m_bVariable)
        {
            EXPECT_TRUE(IsNetMessageSizeValid(spec.m_nType, spec.m_wSize));
            EXPECT_TRUE(IsNetMessageSizeValid(spec.m_nType, spec.m_wSize + 12u));
            EXPECT_FALSE(IsNetMessageSizeValid(spec.m_nType, spec.m_wSize - 1u));
            continue;
        }
        const SRoundTrip trip = PackPattern(spec);
        // The type is in the second byte of the message, and the pack call puts it there itself.
        EXPECT_EQ(spec.m_nType, trip.m_aMessage[1]);
        SNetUnpacked unpacked;
        ASSERT_TRUE(UnpackNetMessage(trip.m_aMessage.data(), trip.m_aMessage.size(), unpacked));
        EXPECT_EQ(spec.m_nType, unpacked.m_nType);
        EXPECT_EQ(trip.m_aWords,
                  std::vector<uint32_t>(unpacked.m_adwWords, unpacked.m_adwWords + unpacked.m_nWords));
        // This must stop the test on failure, because the loop below uses the unpacked count to
        // index trip's records.
        ASSERT_EQ(trip.m_aRecords.size(), unpacked.m_nRecords);
        for (size_t i = 0; i < unpacked.m_nRecords; ++i)
            EXPECT_EQ(0, std::memcmp(trip.m_aRecords[i].data(), unpacked.m_apRecords[i],
                                     trip.m_aRecords[i].size()));

        // One byte more or less is another message, never this one.
        std::vector<uint8_t> aLonger = trip.m_aMessage;
        aLonger.push_back(0);
        EXPECT_FALSE(UnpackNetMessage(aLonger.data(), aLonger.size(), unpacked));
        EXPECT_FALSE(UnpackNetMessage(trip.m_aMessage.data(), trip.m_aMessage.size() - 1, unpacked));
        EXPECT_FALSE(IsNetMessageSizeValid(spec.m_nType, spec.m_wSize + 1u));
        EXPECT_FALSE(IsNetMessageSizeValid(spec.m_nType, spec.m_wSize - 1u));
    }
}

// Every field written byte by byte, least significant first: the wire form the codec must keep.
std::vector<uint8_t> PackByBytes(const SNetMessageSpec& spec, const SRoundTrip& trip)
{
    // This is a second, independent packer to hold the codec against. Starting from zeros states
    // the rule that header bytes other than the type, and gaps between fields, go out as zero.
    std::vector<uint8_t> aMessage(spec.m_wSize, 0);
    aMessage[1] = static_cast<uint8_t>(spec.m_nType);
    // Words and records have separate cursors, since a row may mix both kinds and each list holds
    // only its own.
    size_t nWord = 0, nRecord = 0;
    for (const SNetField& field : spec.m_Fields)
    {
        if (field.m_eKind == nfRECORD)
        {
            std::copy(trip.m_aRecords[nRecord].begin(), trip.m_aRecords[nRecord].end(),
                      aMessage.begin() + field.m_wOffset);
            ++nRecord;
            continue;
        }
        // Kinds other than these three number kinds count as four bytes wide, matching the default
        // case in PackPattern. A new narrower kind must be added in both places.
        const size_t nWidth = field.m_eKind == nfU8                              ? 1
                              : field.m_eKind == nfU16 || field.m_eKind == nfI16 ? 2
                                                                                 : 4;
        for (uint16_t i = 0; i < field.m_wCount; ++i)
        {
            // Shifting gives the same order on any machine: 0x9E3779B9 is stored as B9 79 37 9E. A
            // sign-extended 16-bit value such as 0xFFFF9E37 stores only 37 9E, and its upper half
            // is dropped.
            const uint32_t dwValue = trip.m_aWords[nWord++];
            for (size_t b = 0; b < nWidth; ++b)
                aMessage[field.m_wOffset + nWidth * i + b] = static_cast<uint8_t>(dwValue >> (8 * b));
        }
    }
    return aMessage;
}

// Passing the previous result as the second argument continues the hash over several messages as
// if they were one run of bytes.
uint64_t Fnv1a(const std::vector<uint8_t>& aBytes, uint64_t qwHash = 0xcbf29ce484222325ull)
{
    for (uint8_t by : aBytes)
        qwHash = (qwHash ^ by) * 0x100000001b3ull;
    return qwHash;
}

TEST(NetCatalogue, EveryTypePacksToItsKnownBytes)
{
    // The bytes of every type's pattern, as the first release of the codec wrote them.
    constexpr uint64_t KNOWN_BYTES_HASH = 2294880667309891657ull;
    // One hash runs over all the fixed-size rows, so adding, removing or reordering such rows
    // changes it, even if each message keeps its bytes.
    uint64_t qwHash = 0xcbf29ce484222325ull;
    for (const SNetMessageSpec& spec : GetNetCatalogue())
    {
        if (spec.m_bVariable)
            continue;
        SCOPED_TRACE(spec.m_pszName);
        const SRoundTrip trip = PackPattern(spec);
        // The comparison for each type names the row that went wrong, which the single hash at the
        // end cannot do.
        EXPECT_EQ(PackByBytes(spec, trip), trip.m_aMessage);
        qwHash = Fnv1a(trip.m_aMessage, qwHash);
    }
    EXPECT_EQ(KNOWN_BYTES_HASH, qwHash);
}

TEST(NetCatalogue, IdsWithoutMessagesAndBadPacksAreRefused)
{
    // The last two lie outside a byte. Cut down to one, -1 would be 255 and 256 would be 0, so the
    // lookup has to take the whole number.
    for (int32_t nType : {0, 1, 3, 6, 9, 12, 17, 99, 101, 119, 123, 199, 201, 205, 225, 255, -1, 256})
    {
        SCOPED_TRACE(nType);
        EXPECT_EQ(nullptr, FindNetMessageSpec(nType));
        EXPECT_FALSE(IsNetMessageSizeValid(nType, 12));
    }
    // Sixteen bytes are enough room for the confirmation, so its first refusal comes from the word
    // count and not from the size.
    uint8_t aOut[16] = {};
    const uint32_t adwTwo[2] = {1, 2};
    const uint32_t adwOne[1] = {1};
    EXPECT_FALSE(PackNetMessage(MSG_CONFIRMATION, adwTwo, {}, aOut, sizeof(aOut))) << "too many words";
    // The word count is right this time, which leaves the eleven bytes of room as the only reason
    // to refuse.
    EXPECT_FALSE(PackNetMessage(MSG_CONFIRMATION, adwOne, {}, aOut, 11)) << "no room";
    EXPECT_FALSE(PackNetMessage(MSG_STATE_UPDATE, adwTwo, {}, aOut, sizeof(aOut)))
        << "a batch has its own form";
    EXPECT_FALSE(PackNetMessage(MSG_UPDATE_GENERAL, {}, {}, aOut, sizeof(aOut))) << "its record is missing";
    SNetUnpacked unpacked;
    // The buffer's content plays no part; seven bytes cannot hold the header that the type is read
    // from.
    EXPECT_FALSE(UnpackNetMessage(aOut, 7, unpacked)) << "shorter than a header";
}

// A builder's message, its type byte set as the session would.
template <size_t N>
std::vector<uint8_t> Typed(int32_t nType, const std::array<uint8_t, N>& aMessage)
{
    // The array is copied into a vector because arrays of different lengths are different types,
    // and the case table needs a single one.
    std::vector<uint8_t> aBytes(aMessage.begin(), aMessage.end());
    aBytes[1] = static_cast<uint8_t>(nType);
    return aBytes;
}

// The vector is taken by value, so clearing the header changes this copy and not the builder's own
// bytes.
std::vector<uint8_t> Typed(int32_t nType, std::vector<uint8_t> aBytes)
{
    // Some builders set the header's flags already; the header is the session's, not the row's.
    std::fill(aBytes.begin(), aBytes.begin() + NET_MESSAGE_HEADER_SIZE, 0);
    // The type has to be set after the clearing above, as its byte is part of the header and would
    // be wiped too.
    aBytes[1] = static_cast<uint8_t>(nType);
    return aBytes;
}

// Builders and rows describe the same layout separately. Unpacking by the row and packing again
// shows where they disagree.
TEST(NetCatalogue, TypedBuildersWriteOnlyTheRowsFields)
{
    // A quarter turn has both 1 and -1 off the diagonal, so writing it with rows and columns
    // exchanged gives other bytes than the right order does.
    CMatrix3 mTurn;
    mTurn.SetRow(0, CVector3(0.0f, 1.0f, 0.0f));
    mTurn.SetRow(1, CVector3(-1.0f, 0.0f, 0.0f));
    mTurn.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));
    SFireCreated fireAtPlace;
    fireAtPlace.m_vPosition = CVector3(1.0f, 2.0f, 3.0f);
    fireAtPlace.m_bHasTargetPoint = true;
    fireAtPlace.m_vTargetPoint = CVector3(4.0f, 5.0f, 6.0f);
    fireAtPlace.m_dwFireId = 9;
    // The copy keeps the place and target point and adds a thing and a bone, so both kinds of fire
    // go through the one MSG_FIRE_CREATED row.
    SFireCreated fireOnBone = fireAtPlace;
    fireOnBone.m_nKind = 1;
    fireOnBone.m_dwThingId = 12;
    fireOnBone.m_nBone = 3;
    SServerWalkTo walk;
    walk.m_byFlags = 0x35;
    walk.m_wSpeed = 500;
    walk.m_wX = 0x1234;
    const uint8_t abyInfo[4] = {1, 2, 3, 4};
    SBuildBuildingCommand building;
    building.m_nType = 4;
    building.m_fX = 10.0f;
    building.m_mOrientation = mTurn;
    // Three workers here and one in the wall below exercise the lists at different lengths.
    building.m_aWorkers = {7, 8, 9};
    building.m_bAppend = 1;
    SBuildWallCommand wall;
    wall.m_nWallClass = 2;
    wall.m_vEnd = CVector3(3.0f, 4.0f, 0.0f);
    wall.m_aWorkers = {5};
    wall.m_bAppend = 1;

    struct SCase
    {
        const char* m_pszName;
        std::vector<uint8_t> m_aMessage;
    };
    // Each label is the message's type number, and the two fires add which form they take, so a
    // failure trace points to one builder.
    std::vector<SCase> aCases = {
        {"2",
         Typed(MSG_ENTITY_CREATED, BuildEntityCreated(5, 77, CVector3(1, 2, 3), mTurn, true, false, true))},
        {"4", Typed(MSG_ENTITY_REMOVED, BuildIdMessage(77))},
        {"7", Typed(MSG_ATTACH_TO_BONE, BuildAttachToBone(1, 2, 3, -4))},
        {"8", Typed(MSG_DETACH, BuildIdMessage(77))},
        {"14 at a place", Typed(MSG_FIRE_CREATED, BuildFireCreated(fireAtPlace))},
        {"14 on a bone", Typed(MSG_FIRE_CREATED, BuildFireCreated(fireOnBone))},
        {"15", Typed(MSG_FIRE_STOPPED, BuildIdMessage(9))},
        {"100", Typed(MSG_SET_TEAM_NUMBER, BuildSetTeamNumber(77, 3))},
        {"102", Typed(MSG_UPDATE_AI, BuildUpdateAI(77, SClientAIInfo{}))},
        {"103", Typed(MSG_UPDATE_SOUL, BuildUpdateSoul(77, SClientHealth{}))},
        {"104", Typed(MSG_UPDATE_GENERAL, BuildUpdateGeneral(SGeneralState{}))},
        {"105", Typed(MSG_CHANGE_UNIT_TYPE, BuildChangeUnitType(77, 6, 78))},
        {"107", Typed(MSG_SET_RESOURCE_QUANTITY, BuildSetResourceQuantity(77, 65535))},
        {"108", Typed(MSG_SHOW_FLYING_HITS, BuildShowFlyingHits(77, -32767, 200))},
        {"113", Typed(MSG_SET_ENTITY_POSITION, BuildSetEntityPosition(77, CVector3(1, 2, 3), sepHIDE))},
        {"117", Typed(MSG_WALK_TO, BuildWalkTo(77, walk, 0x0F))},
        {"118", Typed(MSG_SET_SPEC_WALK_ANIM, BuildSetSpecWalkAnim(77, 2))},
        {"120", Typed(MSG_SET_AI_DEAD, BuildSetAIDead(77))},
        {"121", Typed(MSG_SET_ADD_INFO_FOR_CLIENT_AI, BuildSetAddInfoForClientAI(77, abyInfo))},
        {"122", Typed(MSG_WALK_TO_POS, BuildWalkToPos(77, SPackedMapPos{0x1111, 0x2222}))},
        {"200", Typed(MSG_CREATE_ENTITY_ON_GROUND, BuildCreateEntityOnGround(3, 1, CVector3(1, 2, 3)))},
        {"208", Typed(MSG_BUILD_BUILDING, BuildBuildBuildingMessage(building))},
        {"217", Typed(MSG_SET_SPEED_TOGETHER, BuildSetSpeedTogether(true))},
        {"218", Typed(MSG_BUILD_WALL, BuildBuildWallMessage(wall))},
    };
    // These types share one builder and differ only in m_nType, so they are added in a loop. Every
    // input set below is non-zero, whichever of them a type uses.
    for (int32_t nType : {202, 203, 204, 206, 207, 209, 212, 213, 214, 215, 221, 222, 223})
    {
        SUnitCommand command;
        command.m_nType = nType;
        command.m_dwUnit = 77;
        command.m_byBehaviour = 14;
        command.m_byAppend = 1;
        command.m_byMode = 1;
        // Halves are exact in binary, so the floats are stored without rounding.
        command.m_afPoint[0] = 1.5f;
        command.m_afPoint[1] = 2.5f;
        command.m_afPoint[2] = 3.5f;
        command.m_dwTarget = 78;
        command.m_nValue = 5;
        command.m_nExtra = 6;
        // Only the first m_nSize bytes of the result are the message. Copying the whole buffer
        // would give a length the row does not accept if any room were left over.
        const SUnitCommandMessage message = BuildUnitCommand(command);
        aCases.push_back({GetUnitCommandName(nType),
                          Typed(nType, std::vector<uint8_t>(message.m_aBytes.begin(),
                                                            message.m_aBytes.begin() + message.m_nSize))});
    }

    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszName);
        SNetUnpacked unpacked;
        // A failure here ends the test, because a message the row cannot read leaves nothing to
        // pack again.
        ASSERT_TRUE(UnpackNetMessage(test.m_aMessage.data(), test.m_aMessage.size(), unpacked));
        // Packing what was read gives the builder's bytes back: no byte outside the row's fields.
        std::vector<uint8_t> aRepacked(test.m_aMessage.size());
        // PackNetMessage takes the record pointers as a list, so the used part of the fixed array
        // is copied; entries past m_nRecords are left out.
        const std::vector<const uint8_t*> apRecords(unpacked.m_apRecords,
                                                    unpacked.m_apRecords + unpacked.m_nRecords);
        ASSERT_TRUE(PackNetMessage(unpacked.m_nType, {unpacked.m_adwWords, unpacked.m_nWords}, apRecords,
                                   aRepacked.data(), aRepacked.size()));
        // If a builder wrote 5 into a gap between fields, unpacking would not pick it up, the
        // repacked message would have zero there, and the two would differ.
        EXPECT_EQ(test.m_aMessage, aRepacked);
    }
}

} // namespace
