// A network client applying the host's events about the world: units made with the host's id and
// removed, attached and detached (never into a loop), a mesh set, effects made, stopped and removed.
// What names nothing here, takes an id already in use or carries values no host sends changes
// nothing.

#include "app/CApp.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "net/CNetClient.h"
#include "net/ClientWorldEvents.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/WireBytes.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// Plays the host's world events into a client and checks that good ones take effect and bad ones
// leave no trace. Received or a hand-filled buffer supplies the message, Apply passes it to the
// client's DispatchMessage, and the answer tells whether it was taken. The registry is then asked
// what exists under an id. Most tests are sequences in which a later step relies on an earlier
// one, such as an id being taken or a parent being set, so the order of the calls matters.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The header is written over the start of a copy, so the builder's array stays unchanged and the
// length stays that of the message type.
template <size_t N>
std::vector<uint8_t> Received(const std::array<uint8_t, N>& aMessage, int32_t nType)
{
    std::vector<uint8_t> aBytes(aMessage.begin(), aMessage.end());
    FillNetHeader(aBytes.data(), nType, true, 0, 1);
    return aBytes;
}

class ClientWorldEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
        m_pOther = m_Game.Spawn("Aldor_Knight", 1, 90.0f, 50.0f);
        ASSERT_NE(m_pKnight, nullptr);
        ASSERT_NE(m_pOther, nullptr);
        m_pClient = m_Game.MakeClient();
        m_pRegistry = g_GameTables.m_pThingRegistry;
        // Taken from a living unit, so the creation messages name a type that surely has a
        // description.
        m_nKnightType = m_pKnight->m_nType;
    }

    // Goes in by the client's normal entrance, so finding the handler by message type is tested
    // along with the handler itself.
    bool Apply(const std::vector<uint8_t>& aMessage)
    {
        return m_pClient->DispatchMessage(aMessage.data(), aMessage.size());
    }

    CUnitTestGame m_Game;
    CNetClient* m_pClient = nullptr;
    CThingRegistry* m_pRegistry = nullptr;
    CEntity* m_pKnight = nullptr;
    CEntity* m_pOther = nullptr;
    int m_nKnightType = -1;
};

TEST_F(ClientWorldEvents, UnitsAreMadeWithTheHostsIdAndRemoved)
{
    // Well above an id the registry has just handed out, so none of the units made so far can hold
    // it.
    const uint32_t dwNew = m_pRegistry->NewId() + 100;
    const CVector3 vPlace(70.0f, 40.0f, 0.0f);
    // The order matters for the last two rows: the same id is accepted once, and then refused
    // because the unit made by the row before holds it.
    const struct
    {
        const char* pszWhat;
        int32_t nType;
        uint32_t dwId;
        CVector3 vPosition;
        bool bMade;
    } aCases[] = {
        {"an id in use", m_nKnightType, m_pOther->m_dwId, vPlace, false},
        {"id 0", m_nKnightType, 0, vPlace, false},
        {"a type no description has", 99999, dwNew, vPlace, false},
        {"a place that is no number", m_nKnightType, dwNew, CVector3(NaN, 1.0f, 1.0f), false},
        {"a new id", m_nKnightType, dwNew, vPlace, true},
        {"the same id again", m_nKnightType, dwNew, vPlace, false},
    };
    for (const auto& c : aCases)
    {
        // Read anew for each row, because the accepted row changes the count that the row after it
        // has to keep.
        const int nBefore = m_pRegistry->GetCount();
        const uint32_t nNextBefore = m_pRegistry->GetNextId();
        const auto aMessage =
            Received(BuildEntityCreated(c.nType, c.dwId, c.vPosition, CMatrix3(), false, false, false),
                     MSG_ENTITY_CREATED);
        EXPECT_EQ(Apply(aMessage), c.bMade) << c.pszWhat;
        if (!c.bMade)
        {
            EXPECT_EQ(m_pRegistry->GetCount(), nBefore) << c.pszWhat << ": nothing was made";
            // The client's own ids come from the counter: a refused message leaves it too.
            EXPECT_EQ(m_pRegistry->GetNextId(), nNextBefore) << c.pszWhat << ": the id counter moved";
        }
    }
    auto* pMade = static_cast<CEntity*>(m_pRegistry->FindEntity(dwNew));
    ASSERT_NE(pMade, nullptr);
    EXPECT_FLOAT_EQ(pMade->m_vOrigin.x, 70.0f);

    // Removal is by the host's id alone, which is why the unit had to be made under that id and
    // not one of the client's own.
    EXPECT_TRUE(Apply(Received(BuildIdMessage(dwNew), MSG_ENTITY_REMOVED)));
    // Gone from the registry, the entity may be freed already: only a listed one is asked.
    EXPECT_TRUE(m_pRegistry->FindEntity(dwNew) == nullptr || pMade->IsRemoved());
    EXPECT_FALSE(Apply(Received(BuildIdMessage(dwNew + 1), MSG_ENTITY_REMOVED))) << "nobody's id";
}

TEST_F(ClientWorldEvents, AttachmentsNeverLoopAndDetachLetsGo)
{
    const uint32_t dwKnight = m_pKnight->m_dwId;
    const uint32_t dwOther = m_pOther->m_dwId;
    EXPECT_FALSE(Apply(Received(BuildAttachToBone(dwKnight, dwKnight, 0, -1), MSG_ATTACH_TO_BONE)))
        << "itself";
    EXPECT_FALSE(Apply(Received(BuildAttachToBone(dwKnight, 0xABCDEF, 0, -1), MSG_ATTACH_TO_BONE)))
        << "a parent nobody is";
    // Everything after this needs the knight to hang on the other unit, so a failure ends the
    // test.
    ASSERT_TRUE(Apply(Received(BuildAttachToBone(dwKnight, dwOther, 0, -1), MSG_ATTACH_TO_BONE)));
    EXPECT_EQ(m_pKnight->m_pParent, m_pOther);
    // The knight already hangs on the other unit. Accepting the reverse would make each the parent
    // of the other, and a walk up the parents would never end.
    EXPECT_FALSE(Apply(Received(BuildAttachToBone(dwOther, dwKnight, 0, -1), MSG_ATTACH_TO_BONE)))
        << "the parent under its own child";
    EXPECT_EQ(m_pOther->m_pParent, nullptr);

    EXPECT_TRUE(Apply(Received(BuildIdMessage(dwKnight), MSG_DETACH)));
    EXPECT_EQ(m_pKnight->m_pParent, nullptr);
    // The first detach cleared the parent, so a repeat finds nothing to do and is reported as not
    // taken.
    EXPECT_FALSE(Apply(Received(BuildIdMessage(dwKnight), MSG_DETACH))) << "nothing to let go of";
}

TEST_F(ClientWorldEvents, MeshSetsAndEffectsFollowTheHostWithinBounds)
{
    // Laid out by hand: the unit id at byte 8, the set at 12 and the fade at 16, which with its
    // four bytes fills the 20.
    std::vector<uint8_t> aMesh(20, 0);
    FillNetHeader(aMesh.data(), MSG_SET_MESH_SET, true, 0, 1);
    PutWireU32(aMesh.data() + 8, m_pKnight->m_dwId);
    const struct
    {
        int32_t nSet;
        float fFade;
        bool bTaken;
    } aMeshCases[] = {{0, 0.5f, true}, {-1, 0.5f, false}, {1000, 0.5f, false}, {0, NaN, false}};
    for (const auto& c : aMeshCases)
    {
        // Only the set and the fade are rewritten for each case. The header and the unit id stay
        // from above.
        PutWireI32(aMesh.data() + 12, c.nSet);
        PutWireFloat(aMesh.data() + 16, c.fFade);
        EXPECT_EQ(Apply(aMesh), c.bTaken) << c.nSet << " " << c.fFade;
    }

    const int nEffect = m_Game.m_pApp->m_pFireSettings->GetIndex("Fire\\Sparks.fir");
    // The index goes straight into the message, so a missing effect must stop the test here.
    ASSERT_GE(nEffect, 0);
    const uint32_t dwFire = m_pRegistry->NewId() + 200;
    SFireCreated fire;
    fire.m_nEffect = nEffect;
    fire.m_dwFireId = dwFire;
    fire.m_vPosition = CVector3(60.0f, 60.0f, 2.0f);
    fire.m_vDirection = CVector3(0.0f, 0.0f, 1.0f);
    fire.m_vUp = CVector3(1.0f, 0.0f, 0.0f);
    fire.m_fStrength = 0.5f;
    // Both spoiled copies keep the id of the good fire. Had either been made, the id would be
    // taken and the good message after them would be refused.
    SFireCreated broken = fire;
    broken.m_vUp.x = NaN;
    EXPECT_FALSE(Apply(Received(BuildFireCreated(broken), MSG_FIRE_CREATED)));
    SFireCreated onNobody = fire;
    onNobody.m_nKind = 1;
    onNobody.m_dwThingId = 0xABCDEF;
    EXPECT_FALSE(Apply(Received(BuildFireCreated(onNobody), MSG_FIRE_CREATED)));
    ASSERT_TRUE(Apply(Received(BuildFireCreated(fire), MSG_FIRE_CREATED)));
    EXPECT_FALSE(Apply(Received(BuildFireCreated(fire), MSG_FIRE_CREATED))) << "its id is taken now";
    CThing* pFire = m_pRegistry->FindFire(dwFire);
    ASSERT_NE(pFire, nullptr);
    // Stopping leaves the effect registered, so the removal that follows still finds it. Once it
    // is removed, the same stop message names nothing.
    EXPECT_TRUE(Apply(Received(BuildIdMessage(dwFire), MSG_FIRE_STOPPED)));
    EXPECT_TRUE(Apply(Received(BuildIdMessage(dwFire), MSG_FIRE_REMOVED)));
    EXPECT_FALSE(Apply(Received(BuildIdMessage(dwFire), MSG_FIRE_STOPPED))) << "gone";

    // Every world event of another size is dropped.
    for (int32_t nType : {MSG_ENTITY_CREATED, MSG_ENTITY_REMOVED, MSG_ATTACH_TO_BONE, MSG_FIRE_CREATED})
    {
        // One byte more than the catalogue gives for the type. The lookup result is used at once,
        // so each type in the list must be in the catalogue.
        std::vector<uint8_t> aOdd(FindNetMessageSpec(nType)->m_wSize + 1, 0);
        FillNetHeader(aOdd.data(), nType, true, 0, 1);
        // Calls the handler directly, so the refusal has to be its own and not that of
        // DispatchMessage.
        EXPECT_FALSE(ApplyWorldEvent(aOdd.data(), aOdd.size())) << nType;
    }
}
} // namespace
