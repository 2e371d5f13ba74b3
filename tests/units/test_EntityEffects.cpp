// A unit's effects: the interface rings and fire-sector markers, the effects of its events and its
// life (one set per start), the working state's stand-in effects, the knight's walking dust and the
// speech at its eyes.

#include "app/CApp.h"
#include "effects/CFire.h"
#include "effects/CFireSettings.h"
#include "effects/CTorch.h"
#include "render/CModel.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/ClientMirrors.h"
#include "units/SClientAIInfo.h"
#include "units/SUnitDescription.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class EntityEffects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.MakeSinglePlayer();
    }
    // The fires hanging on the unit, optionally only those with the tag.
    static std::vector<CFire*> Fires(CEntity& entity, int nTag = -2)
    {
        std::vector<CFire*> aFires;
        for (int i = 0; i < entity.m_aChildren.GetSize(); ++i)
            if (entity.m_aChildren[i]->HasClassBits(cbFIRE))
                if (CFire* pFire = static_cast<CFire*>(entity.m_aChildren[i]);
                    nTag == -2 || pFire->m_nTag == nTag)
                    aFires.push_back(pFire);
        return aFires;
    }

    CUnitTestGame m_Game;
};

} // namespace

TEST_F(EntityEffects, InterfaceEffectsOfTheTableOnlyAndOnTheUnit)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 0, 60.0f, 60.0f);
    ASSERT_NE(pKnight, nullptr);
    const size_t nBefore = Fires(*pKnight).size();
    for (int nType : {-1, 0, 20, 21})
        EXPECT_EQ(pKnight->ShowUIEffect(nType), nullptr) << nType;
    EXPECT_EQ(Fires(*pKnight).size(), nBefore);
    for (int nType = 1; nType <= 11; ++nType)
    {
        CFire* pFire = pKnight->ShowUIEffect(nType);
        ASSERT_NE(pFire, nullptr) << nType;
        EXPECT_EQ(pFire->m_pParent, pKnight) << nType;
    }
    EXPECT_EQ(Fires(*pKnight).size(), nBefore + 11);
}

TEST_F(EntityEffects, AFullCircleShowsTheRangeMarkersOnly)
{
    CEntity* pTower = m_Game.Spawn("Barracks", 0, 60.0f, 60.0f);
    ASSERT_NE(pTower, nullptr);
    // The sector as a client knows it from its host.
    m_Game.MakeClient();
    SClientAIInfo* pInfo = pTower->GetClientAIInfo();
    ASSERT_NE(pInfo, nullptr);
    struct SCase
    {
        float m_afSector[4];
        bool m_bAngles;
    };
    const SCase aCases[] = {
        {{5.0f, 30.0f, 180.0f, -180.0f}, false},
        {{5.0f, 30.0f, -179.95f, 179.92f}, false},
        {{5.0f, 30.0f, -45.0f, 45.0f}, true},
        {{5.0f, 30.0f, 179.5f, -180.0f}, true},
    };
    for (const SCase& c : aCases)
    {
        for (int i = 0; i < 4; ++i)
            pInfo->m_afFireSector[i] = c.m_afSector[i];
        for (int nFirst : {CEntity::UI_SELECTION_MIN_RANGE, CEntity::UI_BUILDING_MIN_RANGE})
        {
            CFire* pMin = pTower->ShowUIEffect(nFirst);
            CFire* pMax = pTower->ShowUIEffect(nFirst + 1);
            ASSERT_NE(pMin, nullptr);
            ASSERT_NE(pMax, nullptr);
            // The range markers are sized by the distances; nothing is attached.
            EXPECT_FLOAT_EQ(pMin->m_fStrength, 5.0f);
            EXPECT_FLOAT_EQ(pMax->m_fStrength, 30.0f);
            EXPECT_EQ(pMin->m_pParent, nullptr);
            CFire* pFirst = pTower->ShowUIEffect(nFirst + 2);
            CFire* pSecond = pTower->ShowUIEffect(nFirst + 3);
            EXPECT_EQ(pFirst != nullptr, c.m_bAngles) << c.m_afSector[2];
            EXPECT_EQ(pSecond != nullptr, c.m_bAngles) << c.m_afSector[3];
            if (pFirst != nullptr)
            {
                EXPECT_FLOAT_EQ(pFirst->m_fStrength, 30.0f);
            }
        }
    }
    m_Game.MakeSinglePlayer();
}

TEST_F(EntityEffects, ARestartedEventLeavesOneSet)
{
    CEntity* pFire = m_Game.Spawn("TestCampfire", -1, 60.0f, 60.0f);
    ASSERT_NE(pFire, nullptr);
    // The camp fire burns from its creation: one flame on its bone.
    const std::vector<CFire*> aFirst = Fires(*pFire, int(CEntity::ANIMATION_LIFE_EFFECT));
    ASSERT_EQ(aFirst.size(), 1u);
    EXPECT_EQ(aFirst[0]->m_nBone, 1);
    aFirst[0]->AddRef();
    pFire->StartEventEffects(CEntity::ANIMATION_LIFE_EFFECT, 7, nullptr, nullptr);
    const std::vector<CFire*> aSecond = Fires(*pFire, int(CEntity::ANIMATION_LIFE_EFFECT));
    ASSERT_EQ(aSecond.size(), 1u);
    EXPECT_NE(aSecond[0], aFirst[0]);
    EXPECT_EQ(aSecond[0]->m_nTag2, 7);
    // The first set let go of the unit and dies out by itself.
    EXPECT_EQ(aFirst[0]->m_pParent, nullptr);
    aFirst[0]->Release();

    // Stopping by tags: the wrong second tag leaves it; any second tag stops it, still attached.
    pFire->StopAttachedFire(CEntity::ANIMATION_LIFE_EFFECT, 8);
    pFire->StopAttachedFire(CEntity::ANIMATION_LIFE_EFFECT, -1);
    EXPECT_EQ(Fires(*pFire, int(CEntity::ANIMATION_LIFE_EFFECT)).size(), 1u);
    // Removing with deletion takes every effect off the unit.
    pFire->RemoveAttachedFires(true);
    EXPECT_TRUE(Fires(*pFire).empty());
}

TEST_F(EntityEffects, AHiddenUnitStartsNoEventEffects)
{
    CEntity* pFire = m_Game.Spawn("TestCampfire", -1, 60.0f, 60.0f);
    ASSERT_NE(pFire, nullptr);
    pFire->RemoveAttachedFires(true);
    pFire->m_dwEntityFlags |= efHIDDEN;
    pFire->StartEventEffects(CEntity::ANIMATION_LIFE_EFFECT, -1, nullptr, nullptr);
    EXPECT_TRUE(Fires(*pFire).empty());
}

TEST_F(EntityEffects, WorkingWithoutAnOperationAnimationRunsItsEffectsUntilItStops)
{
    // The camp fire gets an Operation effect; its model has no Operation animation.
    auto& description =
        const_cast<SUnitDescription&>(*m_Game.m_pApp->m_pUnitDescriptions->FindDescription("TestCampfire"));
    SAnimationEvent operation = description.m_Model.m_aEvents.front();
    operation.m_nAnimationId = CEntity::ANIMATION_OPERATION;
    description.m_Model.m_aEvents.push_back(operation);
    CEntity* pFire = m_Game.Spawn("TestCampfire", -1, 60.0f, 60.0f);
    ASSERT_NE(pFire, nullptr);
    ASSERT_FALSE(pFire->GetCurrentModel()->HasAnimation(CEntity::ANIMATION_OPERATION));
    // Working: a source of resources with something left to give.
    const int32_t nIssue = description.m_nResourcesIssue;
    description.m_nResourcesIssue = 3;
    pFire->m_wResourceQuantity = 10;
    EXPECT_TRUE(pFire->IsWorking());
    pFire->UpdateStateAnimations();
    pFire->UpdateStateAnimations();
    EXPECT_NE(pFire->m_dwEntityFlags & efWORKING, 0u);
    const std::vector<CFire*> aWorking = Fires(*pFire, int(CEntity::ANIMATION_OPERATION));
    EXPECT_EQ(aWorking.size(), 1u);
    // No longer working: the stand-in effects stop and the flag clears.
    pFire->m_wResourceQuantity = 0;
    pFire->UpdateStateAnimations();
    EXPECT_EQ(pFire->m_dwEntityFlags & efWORKING, 0u);
    for (CFire* p : aWorking)
        EXPECT_GT(p->m_pTorch->m_bitsNoRespawn.CountSet(), 0);
    description.m_nResourcesIssue = nIssue;
    description.m_Model.m_aEvents.pop_back();
}

TEST_F(EntityEffects, SpeechPlaysAtTheEyesOneAtATime)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 0, 60.0f, 60.0f);
    ASSERT_NE(pKnight, nullptr);
    EXPECT_FALSE(pKnight->IsSpeaking());
    CFire* pFirst = pKnight->PlaySpeech("Hello.wav");
    ASSERT_NE(pFirst, nullptr);
    EXPECT_TRUE(pKnight->IsSpeaking());
    pFirst->AddRef();
    CFire* pSecond = pKnight->PlaySpeech("Again.wav");
    ASSERT_NE(pSecond, nullptr);
    // The first speech was stopped and taken away before the second began.
    EXPECT_NE(pFirst->m_pParent, pKnight);
    pFirst->Release();
    size_t nSpeeches = 0;
    for (CFire* p : Fires(*pKnight))
        nSpeeches += p->m_strName.GetLength() > 0 ? 1 : 0;
    EXPECT_EQ(nSpeeches, 1u);
    // A name that leaves the speech folder plays nothing.
    EXPECT_EQ(pKnight->PlaySpeech("..\\Secret.wav"), nullptr);
    pKnight->StopSpeech();
    EXPECT_FALSE(pKnight->IsSpeaking());
}
