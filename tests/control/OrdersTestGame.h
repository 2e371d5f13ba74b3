#pragma once

// The started sample game with the local player's command input, for the tests of its commands,
// orders and map events: units of the local player (0) and of an enemy (2) made by type name on
// cleared ground, and the host of the command input answered by the test. A pick returns what the
// test put under the cursor, the interface records what it was asked, and a voice is heard as a
// (unit, event) pair; a voice may also be played for real as a speech effect, so that the unit
// counts as speaking and its event is recorded with a speech object. Every link is put back.

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "control/CommandInputVoices.h"
#include "core/SBoundingBox.h"
#include "effects/CFire.h"
#include "net/CNetClient.h"
#include "net/CNetworkManager.h"
#include "players/CAIRivalManager.h"
#include "support/CommandInputTestHost.h"
#include "support/UnitTestGame.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SClientAIInfo.h"
#include "units/SClientHealth.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

class OrdersTest : public ::testing::Test
{
protected:
    static constexpr int PLAYER = 0;
    static constexpr int ENEMY = 2;
    // The middle of the cleared ground the tests build on.
    static constexpr float X = 100.0f;
    static constexpr float Y = 100.0f;

    struct SHeard
    {
        CEntity* pUnit;
        int nEvent;
    };

    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.MakeSinglePlayer();
        m_Game.ClearArea(X, Y, 60.0f);
        s_pTest = this;
        m_OldVoices = g_CommandInputVoices;
        m_pHost = std::make_unique<CCommandInputTestHost>();
        m_pHost->m_Pick = [](float, float, CVector3& vPoint, CEntity*& pEntity, int32_t& nPart)
        {
            vPoint = s_pTest->m_vPickPoint;
            pEntity = s_pTest->m_pPickEntity;
            nPart = s_pTest->m_nPickPart;
            return s_pTest->m_bPickAnswers;
        };
        // No cursor: a click is never taken for a drag that turns the formation.
        m_pHost->SetNoCursor();
        m_pHost->m_HasGamePanel = [] { return s_pTest->m_bGamePanel; };
        m_pHost->m_AddMapMark = [](float, float, const char* pszMark)
        { s_pTest->m_aMarks.push_back(pszMark); };
        m_pHost->m_OpenBuildPanel = [] { ++s_pTest->m_nBuildPanelOpened; };
        g_CommandInputVoices.pfnUnitVoice = [](CEntity* pUnit, int nEvent, CStr*) -> CFire*
        {
            s_pTest->m_aHeard.push_back(SHeard{pUnit, nEvent});
            return s_pTest->m_bSpeak ? pUnit->PlaySpeech("Test.wav") : nullptr;
        };
        g_CommandInputVoices.pfnNarratorMessage = nullptr;
        Input().m_nPlayer = PLAYER;
    }
    void TearDown() override
    {
        Input().DeselectAll();
        Input().Clear();
        m_pHost.reset();
        g_CommandInputVoices = m_OldVoices;
        s_pTest = nullptr;
    }

    CAIInputManager& Input() { return *GetInputManager(m_Game.m_pApp->m_pWorld->m_pAIRivalManager); }
    CEntity* Spawn(const char* pszType, int nPlayer, float dx, float dy)
    {
        CEntity* pEntity = m_Game.Spawn(pszType, nPlayer, X + dx, Y + dy);
        EXPECT_NE(pEntity, nullptr) << pszType;
        if (pEntity != nullptr)
            m_aSpawned.push_back(pEntity);
        return pEntity;
    }
    // This machine becomes a network client; the units made so far keep what they were, as the
    // host's mirror records would tell it.
    CNetClient* BecomeClient()
    {
        std::vector<std::pair<SClientAIInfo, SClientHealth>> aMirrors(m_aSpawned.size());
        for (size_t i = 0; i < m_aSpawned.size(); ++i)
        {
            m_aSpawned[i]->FillAIMirror(aMirrors[i].first);
            m_aSpawned[i]->FillHealthMirror(aMirrors[i].second);
        }
        CNetClient* pClient = m_Game.MakeClient();
        for (size_t i = 0; i < m_aSpawned.size(); ++i)
        {
            m_aSpawned[i]->SetClientAIInfo(aMirrors[i].first);
            m_aSpawned[i]->SetClientHealth(aMirrors[i].second);
        }
        return pClient;
    }
    void Select(std::initializer_list<CEntity*> entities)
    {
        Input().DeselectAll();
        for (CEntity* pEntity : entities)
            Input().Select(pEntity);
    }
    // The events heard, as (unit, event) in order, then forgotten.
    std::vector<std::pair<CEntity*, int>> TakeHeard()
    {
        std::vector<std::pair<CEntity*, int>> a;
        for (const SHeard& heard : m_aHeard)
            a.emplace_back(heard.pUnit, heard.nEvent);
        m_aHeard.clear();
        return a;
    }
    // The running effects of that file name (without folder, in any case) placed within the
    // distance of the point on the ground plane.
    static int CountFires(const char* pszTitle, const CVector3& vPoint, float fRadius)
    {
        SBoundingBox box;
        box.AddPoint(CVector3(vPoint.x - fRadius, vPoint.y - fRadius, -1.0e6f));
        box.AddPoint(CVector3(vPoint.x + fRadius, vPoint.y + fRadius, 1.0e6f));
        CThingQuery query(box, GRID_KEY_MAIN);
        int nCount = 0;
        while (CThing* pThing = query.Next(cbFIRE))
        {
            const float dx = pThing->m_vPosition.x - vPoint.x, dy = pThing->m_vPosition.y - vPoint.y;
            if (!pThing->IsRemoved() && dx * dx + dy * dy <= fRadius * fRadius &&
                strcasecmp(static_cast<CFire*>(pThing)->GetEffectTitle().GetString(), pszTitle) == 0)
                ++nCount;
        }
        return nCount;
    }
    // A right click: press and release of the order button with the pick answering as set.
    void RightClick(const CVector3& vPoint, CEntity* pEntity = nullptr, int nPart = -1)
    {
        m_vPickPoint = vPoint;
        m_pPickEntity = pEntity;
        m_nPickPart = nPart;
        Input().OnOrderButton(SPoint2D{400.0f, 300.0f}, true, nullptr);
        Input().OnOrderButton(SPoint2D{400.0f, 300.0f}, false, nullptr);
    }

    CUnitTestGame m_Game;
    CVector3 m_vPickPoint;
    CEntity* m_pPickEntity = nullptr;
    int32_t m_nPickPart = -1;
    bool m_bPickAnswers = true;
    bool m_bGamePanel = false;
    bool m_bSpeak = false;
    std::vector<std::string> m_aMarks;
    int m_nBuildPanelOpened = 0;
    std::vector<SHeard> m_aHeard;
    std::vector<CEntity*> m_aSpawned;
    // The host the command input asks while a test runs.
    std::unique_ptr<CCommandInputTestHost> m_pHost;

private:
    static inline OrdersTest* s_pTest = nullptr;
    SCommandInputVoices m_OldVoices;
};
