// The unit record in saved games of the running game: a unit with every part and a missile come
// back whole and save to the same bytes, a building in the navigation map is filed there again, a
// type whose model count changed since the save still loads, and every cut of the stream fails
// with the running game left as it was.

#include "LifeGame.h"

#include "app/CApp.h"
#include "platform/TempFolder.h"
#include "things/CThingRegistry.h"
#include "units/CAIInfo.h"
#include "units/CCarPhysics.h"
#include "units/CCradle.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/CMissile.h"
#include "units/CUnitDescriptionManager.h"
#include "units/CUpgradeState.h"
#include "units/SUnitDescription.h"

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::string ReadAll(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EntityRecord : public CLifeGame
{
protected:
    CEntity* Find(uint32_t dwId) const
    {
        return static_cast<CEntity*>(m_pApp->m_pThingRegistry->FindEntity(dwId));
    }
    bool Save(const std::string& sPath) { return m_pApp->SaveLoadGame(sPath.c_str(), true); }
    bool Load(const std::string& sPath) { return m_pApp->SaveLoadGame(sPath.c_str(), false); }
    SUnitDescription& Type(const char* pszName)
    {
        return const_cast<SUnitDescription&>(*m_pApp->m_pUnitDescriptions->FindDescription(pszName));
    }

    // A house with its production queue, upgrades, a rally point, AI links and a part; a car on
    // its wheels; a knight with its AI; a flying arrow after the knight. The ids, in that order.
    struct SScene
    {
        uint32_t m_dwHouse, m_dwCar, m_dwKnight, m_dwArrow;
    };
    SScene MakeScene()
    {
        CEntity* pHouse = Spawn("Aldor_House", 1, CVector3(300, 300, 0));
        CEntity* pCar = Spawn("Car", 1, CVector3(330, 300, 0));
        CEntity* pKnight = Spawn("Aldor_Knight", 2, CVector3(320, 320, 0));
        EXPECT_TRUE(pHouse != nullptr && pCar != nullptr && pKnight != nullptr);
        if (pHouse == nullptr || pCar == nullptr || pKnight == nullptr)
            return {};
        EXPECT_NE(pHouse->m_pCradle, nullptr);
        EXPECT_NE(pCar->m_pPhysics, nullptr);
        pHouse->m_pUpgradeState = new CUpgradeState;
        pHouse->m_pUpgradeState->AddFinished(0);
        pHouse->m_pUpgradeState->m_nUpgradeInProgress = 1;
        pHouse->m_pUpgradeState->m_fRemainingTime = 4.5f;
        pHouse->SetRallyPoint(310.0f, 290.0f, 5.0f);
        pHouse->GetAIInfo();
        pHouse->AddPart(pKnight);
        CMissile* pArrow = new CMissile;
        CVector3 vAt = CEntity::OnGround(CVector3(300, 320, 0));
        vAt.z += 20.0f;
        EXPECT_TRUE(pArrow->Launch(m_pApp->m_pUnitDescriptions->GetIndexByName("Arrow"),
                                   m_pApp->m_pThingRegistry->NewId(), vAt, CVector3(1, 0, 0), 8.0f, 0.0f, 1,
                                   0, pKnight, 0.0f));
        pArrow->SetTarget(pKnight);
        Frames(3);
        return {pHouse->m_dwId, pCar->m_dwId, pKnight->m_dwId, pArrow->m_dwId};
    }

    CTempFolder m_Folder;
};

TEST_F(EntityRecord, EveryPartAndAMissileComeBackAndSaveToTheSameBytes)
{
    const SScene scene = MakeScene();
    ASSERT_NE(scene.m_dwArrow, 0u);
    const std::string sFirst = m_Folder / "first.sav";
    const std::string sSecond = m_Folder / "second.sav";
    ASSERT_TRUE(Save(sFirst));
    ASSERT_TRUE(Load(sFirst));

    CEntity* pHouse = Find(scene.m_dwHouse);
    ASSERT_NE(pHouse, nullptr);
    ASSERT_NE(pHouse->m_pCradle, nullptr);
    ASSERT_NE(pHouse->m_pUpgradeState, nullptr);
    EXPECT_TRUE(pHouse->m_pUpgradeState->IsFinished(0));
    EXPECT_EQ(pHouse->m_pUpgradeState->m_nUpgradeInProgress, 1);
    EXPECT_EQ(pHouse->m_pUpgradeState->m_fRemainingTime, 4.5f);
    EXPECT_TRUE(pHouse->HasRallyPoint());
    EXPECT_NE(pHouse->m_pAIInfo, nullptr);
    ASSERT_NE(pHouse->GetParts(), nullptr);
    ASSERT_EQ(pHouse->GetParts()->GetSize(), 1);
    EXPECT_EQ(pHouse->GetParts()->GetAt(0), Find(scene.m_dwKnight));
    CEntity* pCar = Find(scene.m_dwCar);
    ASSERT_NE(pCar, nullptr);
    EXPECT_NE(pCar->m_pPhysics, nullptr);
    EXPECT_EQ(pCar->m_pCradle, nullptr);
    EXPECT_EQ(pCar->m_pUpgradeState, nullptr);
    CEntity* pKnight = Find(scene.m_dwKnight);
    ASSERT_NE(pKnight, nullptr);
    EXPECT_NE(pKnight->m_pBrain, nullptr);
    auto* pArrow = dynamic_cast<CMissile*>(Find(scene.m_dwArrow));
    ASSERT_NE(pArrow, nullptr);
    EXPECT_EQ(pArrow->m_dwClassBits, 0x2Bu);
    EXPECT_EQ(pArrow->GetTarget(), pKnight);
    EXPECT_EQ(pArrow->GetAuthor(), pKnight);

    ASSERT_TRUE(Save(sSecond));
    EXPECT_EQ(ReadAll(sFirst), ReadAll(sSecond));
}

TEST_F(EntityRecord, ABuildingInTheNavigationMapIsFiledThereAgain)
{
    CEntity* pBarracks = Spawn("Barracks", 1, CVector3(300, 300, 0));
    ASSERT_NE(pBarracks, nullptr);
    pBarracks->RegisterInAIMap(false);
    ASSERT_NE(pBarracks->m_dwEntityFlags & efIN_AI_MAP, 0u);
    const uint32_t dwId = pBarracks->m_dwId;
    const std::string sPath = m_Folder / "barracks.sav";
    ASSERT_TRUE(Save(sPath));
    ASSERT_TRUE(Load(sPath));
    CEntity* pLoaded = Find(dwId);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_NE(pLoaded->m_dwEntityFlags & efIN_AI_MAP, 0u);
    EXPECT_EQ(pLoaded->m_dwEntityFlags & efAI_MAP_QUEUED, 0u);
}

TEST_F(EntityRecord, ATypeWhoseModelCountChangedStillLoads)
{
    // Saved with one model, loaded with two: the second is fresh. Saved with two, loaded with one:
    // the second record is read past.
    // The model templates point into the type's variant list: each list the test swaps in or out
    // stays alive in s_aOther for the whole run.
    static std::vector<SModelVariant> s_aOther;
    std::vector<SModelVariant>& aVariants = Type("Aldor_Knight").m_Model.m_aVariants;
    s_aOther = {aVariants[0], aVariants[0]};
    CEntity* pKnight = Spawn("Aldor_Knight", 1, CVector3(300, 300, 0));
    ASSERT_NE(pKnight, nullptr);
    const uint32_t dwId = pKnight->m_dwId;
    const std::string sOne = m_Folder / "one.sav";
    const std::string sTwo = m_Folder / "two.sav";
    ASSERT_TRUE(Save(sOne));
    std::swap(aVariants, s_aOther);
    ASSERT_TRUE(Load(sOne));
    ASSERT_NE(Find(dwId), nullptr);
    EXPECT_EQ(Find(dwId)->GetModelCount(), 2);
    Frames(1);
    ASSERT_TRUE(Save(sTwo));
    std::swap(aVariants, s_aOther);
    ASSERT_TRUE(Load(sTwo));
    ASSERT_NE(Find(dwId), nullptr);
    EXPECT_EQ(Find(dwId)->GetModelCount(), 1);
    Frames(1);
}

TEST_F(EntityRecord, EveryCutOfTheUnitRecordsFailsAndKeepsTheRunningGame)
{
    const SScene scene = MakeScene();
    ASSERT_NE(scene.m_dwArrow, 0u);
    const std::string sPath = m_Folder / "whole.sav";
    ASSERT_TRUE(Save(sPath));
    const std::string sWhole = ReadAll(sPath);
    CEntity* pHouse = Find(scene.m_dwHouse);
    // The unit records lie at the end of the file, before the interface's closing section: cuts
    // through the last few kilobytes fall into them.
    const std::string sCut = m_Folder / "cut.sav";
    for (size_t nBack = 1; nBack < 6000 && nBack < sWhole.size(); nBack += 97)
    {
        m_Folder.Write("cut.sav", sWhole.substr(0, sWhole.size() - nBack));
        EXPECT_FALSE(Load(sCut)) << nBack;
        EXPECT_EQ(Find(scene.m_dwHouse), pHouse) << nBack;
    }
    Frames(1);
}
} // namespace
