// The camera's floor among the player's own units in the started sample game: the units within
// reach come from the player's grid, and the floor equals, bit for bit, the one a walk over every
// own unit of the player's lists gives when it sums them by thing id; units of another player,
// units out of reach, removed and hidden ones leave the floor alone.

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/ControlServices.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "render/CModel.h"
#include "support/SharedUnitTestGame.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr float CENTRE_X = 412.0f, CENTRE_Y = 377.0f;

class CameraFloor : public CSharedUnitTestGame
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_pGame->Started());
        ASSERT_NE(g_pCamera, nullptr);
        m_pRivals = s_pGame->m_pApp->m_pWorld->m_pAIRivalManager;
        ASSERT_NE(m_pRivals, nullptr);
        m_nPlayer = GetInputManager(m_pRivals)->GetLocalPlayer();
        ASSERT_GE(m_nPlayer, 0);
        s_pGame->ClearArea(CENTRE_X, CENTRE_Y, 120.0f);
    }
    void TearDown() override
    {
        for (const auto& [pUnit, nId] : m_aTrueIds)
            pUnit->m_dwId = nId;
        for (CEntity* pEntity : m_aSpawned)
            if (!pEntity->IsRemoved())
                pEntity->RemoveFromWorld();
        m_pRivals->Update(0.0f);
    }

    CEntity* Spawn(int nPlayer, float x, float y)
    {
        CEntity* pEntity = s_pGame->Spawn("Aldor_Knight", nPlayer, x, y);
        if (pEntity != nullptr)
            m_aSpawned.push_back(pEntity);
        return pEntity;
    }

    // The floor as a walk over all of the player's own entities gives it, over the floor without
    // them: the lists taken by thing id, summed in single precision.
    float WalkFloor(float fX, float fY, float fGround) const
    {
        std::vector<CEntity*> aOwn;
        m_pRivals->GetGeneralProxy().GetEntitiesOfPlayer(m_nPlayer, aOwn);
        std::stable_sort(aOwn.begin(), aOwn.end(),
                         [](const CEntity* a, const CEntity* b) { return a->m_dwId < b->m_dwId; });
        float fMax = 0.0f, fSumW = 0.0f, fSumWU = 0.0f;
        for (const CEntity* pEntity : aOwn)
        {
            const float dx = pEntity->m_vPosition.x - fX, dy = pEntity->m_vPosition.y - fY;
            const float fSq = dx * dx + dy * dy;
            if (fSq >= 2500.0f || pEntity->IsRemoved() || (pEntity->m_dwEntityFlags & efHIDDEN) != 0)
                continue;
            const float w = std::clamp((1.0f - 0.0004f * fSq) * 2.0f, 0.0f, 1.0f);
            float u = pEntity->m_vPosition.z;
            if (const CModel* pModel = pEntity->GetCurrentModel())
                u += pModel->GetBaseOffset();
            fMax = std::fmax(fMax, w);
            fSumW += w;
            fSumWU += w * u;
        }
        return fSumW >= 0.0001f ? fMax * (fSumWU / fSumW) + (1.0f - fMax) * fGround : fGround;
    }
    CAIRivalManager* m_pRivals = nullptr;
    int m_nPlayer = 0;
    std::vector<CEntity*> m_aSpawned;
    std::vector<std::pair<CEntity*, uint32_t>> m_aTrueIds; // units given other ids, with their own
};
} // namespace

// A crowd of 400 own knights at uneven spacing and heights, among knights of two other players,
// some of the own ones hidden and some removed: at 300 random points in and round the crowd the
// floor is the walk's to the last bit.
TEST_F(CameraFloor, TheFloorAmongACrowdIsTheWalkOverEveryOwnUnitInIdOrder)
{
    std::mt19937 random(66);
    std::uniform_real_distribution<float> offset(-140.0f, 140.0f);
    std::vector<std::array<float, 2>> aPoints(300);
    for (auto& p : aPoints)
        p = {CENTRE_X + offset(random), CENTRE_Y + offset(random)};
    aPoints[0] = {CENTRE_X, CENTRE_Y};
    // The floor at each point before any unit stands there.
    std::vector<float> aGround;
    for (const auto& p : aPoints)
        aGround.push_back(g_pCamera->GetFloorHeight(p[0], p[1]));
    const int anOthers[] = {m_nPlayer == 0 ? 1 : 0, m_nPlayer == 2 ? 1 : 2};
    std::uniform_real_distribution<float> lift(0.0f, 9.0f);
    for (int i = 0; i < 400; ++i)
    {
        const float fRing = 3.0f + static_cast<float>(i % 37) * 2.3f;
        const float fAngle = static_cast<float>(i) * 2.399963f;
        CEntity* pUnit =
            Spawn(m_nPlayer, CENTRE_X + fRing * std::cos(fAngle), CENTRE_Y + fRing * std::sin(fAngle));
        ASSERT_NE(pUnit, nullptr);
        // Heights of many binary magnitudes, so that another order of the sums would round otherwise.
        pUnit->m_vPosition.z += lift(random);
        if (i % 5 == 0)
        {
            ASSERT_NE(Spawn(anOthers[i % 2], CENTRE_X - fRing * std::sin(fAngle),
                            CENTRE_Y + fRing * std::cos(fAngle)),
                      nullptr);
        }
    }
    m_pRivals->Update(0.0f);
    for (size_t i = 0; i < m_aSpawned.size(); i += 13)
        if (m_aSpawned[i]->m_nOwner == m_nPlayer)
            m_aSpawned[i]->m_dwEntityFlags |= efHIDDEN;
    for (size_t i = 5; i < m_aSpawned.size(); i += 17)
        m_aSpawned[i]->RemoveFromWorld();
    // Ids far apart (an entity without one has 0), so that the id order takes every width of sort;
    // the true ids come back before the units go (TearDown).
    const uint32_t anIds[] = {0u, 0xFFFFFFF0u, 0x00F00001u, 0x7FFF0003u};
    for (CEntity* pUnit : m_aSpawned)
        if (m_aTrueIds.size() < std::size(anIds) && pUnit->m_nOwner == m_nPlayer && !pUnit->IsRemoved() &&
            (pUnit->m_dwEntityFlags & efHIDDEN) == 0)
        {
            m_aTrueIds.emplace_back(pUnit, pUnit->m_dwId);
            pUnit->m_dwId = anIds[m_aTrueIds.size() - 1];
        }
    ASSERT_EQ(m_aTrueIds.size(), std::size(anIds));
    int nRaised = 0;
    for (size_t i = 0; i < aPoints.size(); ++i)
    {
        const float fX = aPoints[i][0], fY = aPoints[i][1];
        const float fFloor = g_pCamera->GetFloorHeight(fX, fY);
        EXPECT_EQ(fFloor, WalkFloor(fX, fY, aGround[i])) << fX << "," << fY;
        nRaised += std::fabs(fFloor - aGround[i]) > 1e-3f ? 1 : 0;
    }
    EXPECT_GE(nRaised, 100) << "the crowd raises the floor at the points within its reach";
    for (CEntity* pUnit : m_aSpawned)
        pUnit->m_dwEntityFlags &= ~efHIDDEN;
}

// One knight at a table of distances: within 50 it raises the floor, with the weight falling to 0
// at 50; a removed one and a hidden one do not count, nor one of another player.
TEST_F(CameraFloor, OneUnitCountsWithinReachOnlyWhenOwnShownAndInTheWorld)
{
    struct SCase
    {
        float fDistance;
        bool bOwn, bHidden, bRemoved;
        bool bRaises;
    };
    const SCase aCases[] = {
        {0.0f, true, false, false, true},    {35.0f, true, false, false, true},
        {49.5f, true, false, false, true},   {50.5f, true, false, false, false},
        {10.0f, false, false, false, false}, {10.0f, true, true, false, false},
        {10.0f, true, false, true, false},
    };
    const int nOther = m_nPlayer == 0 ? 1 : 0;
    const float fGround = g_pCamera->GetFloorHeight(CENTRE_X, CENTRE_Y);
    for (const SCase& c : aCases)
    {
        CEntity* pUnit = Spawn(c.bOwn ? m_nPlayer : nOther, CENTRE_X + c.fDistance, CENTRE_Y);
        ASSERT_NE(pUnit, nullptr);
        m_pRivals->Update(0.0f);
        // Lifted well above the ground, so that any weight shows.
        pUnit->m_vPosition.z += 40.0f;
        if (c.bHidden)
            pUnit->m_dwEntityFlags |= efHIDDEN;
        if (c.bRemoved)
            pUnit->RemoveFromWorld();
        const float fFloor = g_pCamera->GetFloorHeight(CENTRE_X, CENTRE_Y);
        EXPECT_EQ(fFloor > fGround + 1e-3f, c.bRaises) << "distance " << c.fDistance;
        if (c.bRaises)
        {
            EXPECT_EQ(fFloor, WalkFloor(CENTRE_X, CENTRE_Y, fGround)) << "distance " << c.fDistance;
        }
        pUnit->m_dwEntityFlags &= ~efHIDDEN;
        if (!pUnit->IsRemoved())
            pUnit->RemoveFromWorld();
        m_pRivals->Update(0.0f);
    }
}

// Units made together have ids close to each other; two of them sharing one id still both count.
// The pair stands at equal distances and heights on either side of the point, so the floor does not
// depend on which of the two comes first.
TEST_F(CameraFloor, TwoUnitsSharingAnIdAmongCloseIdsBothCount)
{
    const float fGround = g_pCamera->GetFloorHeight(CENTRE_X, CENTRE_Y);
    const float afOffsets[][2] = {
        {12.0f, 0.0f}, {-12.0f, 0.0f}, {0.0f, 20.0f}, {5.0f, -30.0f}, {-25.0f, 9.0f}};
    std::vector<CEntity*> aUnits;
    for (const auto& o : afOffsets)
    {
        CEntity* pUnit = Spawn(m_nPlayer, CENTRE_X + o[0], CENTRE_Y + o[1]);
        ASSERT_NE(pUnit, nullptr);
        aUnits.push_back(pUnit);
    }
    m_pRivals->Update(0.0f);
    for (size_t i = 0; i < aUnits.size(); ++i)
        aUnits[i]->m_vPosition.z = fGround + 10.0f + 3.0f * static_cast<float>(i % 2 == 0 ? 0 : i);
    aUnits[1]->m_vPosition.z = aUnits[0]->m_vPosition.z;
    m_aTrueIds.emplace_back(aUnits[1], aUnits[1]->m_dwId);
    aUnits[1]->m_dwId = aUnits[0]->m_dwId;
    const float fFloor = g_pCamera->GetFloorHeight(CENTRE_X, CENTRE_Y);
    EXPECT_GT(fFloor, fGround + 1e-3f);
    EXPECT_EQ(fFloor, WalkFloor(CENTRE_X, CENTRE_Y, fGround));
}
