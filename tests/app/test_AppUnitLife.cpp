// A unit's life tried through the console as a developer tries it: a knight made under the cursor
// shows its hit points beside the pointer, "Harm" hurts it (a number rises, it flinches), heals it
// and kills it, experience raises its level, and its corpse lies ten seconds; a wounded knight
// comes back from a saved game byte for byte.

#include "AppTestEnvironment.h"

#include "control/CCursor.h"
#include "core/CConsole.h"
#include "core/CMatrix3.h"
#include "core/CStr.h"
#include "effects/CGrimReaper.h"
#include "hud/CFlyingHits.h"
#include "hud/COverhead.h"
#include "platform/Window.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "things/CThingRegistry.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
class AppUnitLife : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
    }
    void RunLine(const char* pszLine) { m_pApp->m_pConsole->Execute(pszLine); }
    // The knight made under the cursor by the console, found as the newest entity.
    CEntity* MakeKnight()
    {
        const uint32_t dwBefore = m_pApp->m_pThingRegistry->NewId();
        RunLine("CreateEntity Aldor_Knight");
        CThing* pThing = m_pApp->m_pThingRegistry->FindEntity(dwBefore + 1);
        if (pThing == nullptr)
            return nullptr;
        // The view turns onto the knight's body: the commands act under the pointer in the middle.
        CEntity* pKnight = static_cast<CEntity*>(pThing);
        LookDownAt(pKnight->m_vOrigin + CVector3(0.0f, 0.0f, 1.0f));
        m_pApp->m_pWindow->SetCursorPos(int(m_pApp->m_pD3DWrapper->m_nWidth / 2),
                                        int(m_pApp->m_pD3DWrapper->m_nHeight / 2));
        return pKnight;
    }
    // Turns the view onto a point of the body's own model: a corpse lies where and how its fall
    // left it, so neither its feet nor its box's middle need be on the body. The point is found by
    // dropping lines through the model over the box's ground, nearest the box's middle first.
    void LookAtBody(CEntity& unit)
    {
        CModel* pModel = unit.GetCurrentModel();
        ASSERT_NE(pModel, nullptr);
        const CVector3 vMiddle = unit.m_vPosition;
        const float fReach = std::max({unit.m_vExtents.x, unit.m_vExtents.y, unit.m_vExtents.z});
        const float fTop = vMiddle.z + 50.0f;
        float fBest = 1e30f;
        CVector3 vOnBody;
        for (float dx = -fReach; dx <= fReach; dx += 0.1f)
            for (float dy = -fReach; dy <= fReach; dy += 0.1f)
            {
                const CVector3 vTop(vMiddle.x + dx, vMiddle.y + dy, fTop);
                float fFraction = 2.0f;
                CVector3 vNormal;
                if (dx * dx + dy * dy < fBest &&
                    pModel->IntersectSegment(vTop, vTop - CVector3(0.0f, 0.0f, 100.0f), 0, &fFraction,
                                             &vNormal, nullptr))
                {
                    fBest = dx * dx + dy * dy;
                    vOnBody = vTop - CVector3(0.0f, 0.0f, 100.0f * fFraction);
                }
            }
        ASSERT_LT(fBest, 1e30f) << "no line through the box meets the body";
        LookDownAt(vOnBody);
    }
    std::string HitPointsLine(CEntity& knight) const
    {
        return CCursor::FormatHoverLine(knight, CCursor::HOVER_LINES - 1).GetString();
    }
    CFlyingHits& Hits() const { return *m_pApp->m_pOverhead->GetFlyingHits(); }
    static std::string ReadBytes(const std::string& sPath)
    {
        std::ifstream in(sPath, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};
} // namespace

TEST_F(AppUnitLife, HarmHurtsHealsAndKillsTheKnightUnderTheCursor)
{
    ASSERT_TRUE(Start());
    RunLine("Debug 1");
    RunLine("DrawDebug 1");
    LookDownAt(CVector3(200.0f, 200.0f, 0.0f));
    CEntity* pKnight = MakeKnight();
    ASSERT_NE(pKnight, nullptr);
    pKnight->AddRef();
    EXPECT_STREQ(pKnight->GetName(), "Aldor_Knight");
    EXPECT_EQ(HitPointsLine(*pKnight), "120 of 120HP L:1 (E:0)");
    EXPECT_EQ(std::string(CCursor::FormatHoverLine(*pKnight, 0).GetString()), "Aldor_Knight");
    Frames(2);

    // 30 through the front armour (3, half): 13.5; 14 whole points rise, and the knight flinches.
    RunLine("Harm 30");
    EXPECT_FLOAT_EQ(pKnight->GetHP(), 106.5f);
    EXPECT_EQ(HitPointsLine(*pKnight), "107 of 120HP L:1 (E:0)");
    ASSERT_EQ(Hits().GetCount(), 1);
    EXPECT_STREQ(Hits().GetText(0).GetString(), "14");
    EXPECT_TRUE(pKnight->GetCurrentModel()->IsAnimationPlaying(CSoul::ANIMATION_DAMAGE_SHAKE));
    Frames(25);
    EXPECT_GT(Hits().GetAge(0), 0.3f);
    // The number goes after its three seconds.
    Frames(100);
    ASSERT_EQ(Hits().GetCount(), 1);
    EXPECT_GT(Hits().GetAge(0), 2.0f);
    Frames(30);
    EXPECT_EQ(Hits().GetCount(), 0);

    // The knight regains half a point a second meanwhile.
    const float fBefore = pKnight->GetHP();
    EXPECT_GT(fBefore, 106.5f);
    RunLine("Harm -10");
    ASSERT_EQ(Hits().GetCount(), 1);
    EXPECT_STREQ(Hits().GetText(0).GetString(), "+10");
    EXPECT_FLOAT_EQ(pKnight->GetHP(), fBefore + 10.0f);

    RunLine("AddExperience 1500");
    EXPECT_EQ(HitPointsLine(*pKnight), "180 of 180HP L:3 (E:1500)");

    // 0 kills whatever the armour; the knight falls and lies.
    RunLine("Harm 0");
    EXPECT_NE(pKnight->m_dwEntityFlags & efDEAD, 0u);
    EXPECT_TRUE(pKnight->GetCurrentModel()->IsAnimationPlaying(CSoul::ANIMATION_DEAD));
    Frames(300);
    EXPECT_TRUE(m_pApp->m_pWorld->m_pGrimReaper->Holds(pKnight));
    EXPECT_FALSE(pKnight->IsRemoved());
    // 500 on the corpse leaves nothing to lie there. The body fell as its death's draws had it:
    // the pointer goes onto it again.
    LookAtBody(*pKnight);
    RunLine("Harm 500");
    EXPECT_TRUE(pKnight->IsRemoved());
    pKnight->Release();

    // A soldier's corpse left alone goes after fifty seconds.
    CEntity* pSecond = MakeKnight();
    ASSERT_NE(pSecond, nullptr);
    pSecond->AddRef();
    RunLine("Harm 0");
    Frames(100);
    ASSERT_TRUE(m_pApp->m_pWorld->m_pGrimReaper->Holds(pSecond));
    const double dLaid = ReadWorldClock().dGameTime;
    while (!pSecond->IsRemoved() && ReadWorldClock().dGameTime < dLaid + 52.0)
        Frames(10);
    EXPECT_TRUE(pSecond->IsRemoved());
    EXPECT_GE(ReadWorldClock().dGameTime - dLaid, CGrimReaper::LYING_TIME[CGrimReaper::gkHUMAN] - 2.0);
    pSecond->Release();
}

TEST_F(AppUnitLife, AWoundedKnightAndACorpseSaveLoadSaveTheSameBytes)
{
    ASSERT_TRUE(Start());
    RunLine("Debug 1");
    LookDownAt(CVector3(200.0f, 200.0f, 0.0f));
    CEntity* pKnight = MakeKnight();
    ASSERT_NE(pKnight, nullptr);
    RunLine("Harm 30");
    CEntity* pWorker = SpawnEntityByName("Aldor_Worker", 1, pKnight->m_vOrigin + CVector3(10.0f, 0.0f, 0.0f),
                                         CMatrix3(), false, false, false, false, false);
    ASSERT_NE(pWorker, nullptr);
    pWorker->Kill(true);
    Frames(100);
    const uint32_t dwKnight = pKnight->m_dwId;

    CTempFolder saves;
    const std::string sFirst = saves / "first.sav", sSecond = saves / "second.sav";
    ASSERT_TRUE(m_pApp->SaveLoadGame(sFirst.c_str(), true));
    ASSERT_TRUE(m_pApp->SaveLoadGame(sFirst.c_str(), false));
    ASSERT_TRUE(m_pApp->SaveLoadGame(sSecond.c_str(), true));
    EXPECT_TRUE(ReadBytes(sFirst) == ReadBytes(sSecond));

    CThing* pLoaded = m_pApp->m_pThingRegistry->FindEntity(dwKnight);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_LT(static_cast<CEntity*>(pLoaded)->GetHP(), 110.0f);
    EXPECT_GT(static_cast<CEntity*>(pLoaded)->GetHP(), 106.5f);
    EXPECT_EQ(m_pApp->m_pWorld->m_pGrimReaper->GetCount(), 1);
}

// A hit number still rising over the knight is part of the saved game: the load gives it back,
// holding the loaded knight at the age it had, and the knight's stored reference count is the one
// the load rebuilds.
TEST_F(AppUnitLife, AKnightUnderARisingHitNumberSaveLoadSavesTheSameBytes)
{
    ASSERT_TRUE(Start());
    RunLine("Debug 1");
    LookDownAt(CVector3(200.0f, 200.0f, 0.0f));
    CEntity* pKnight = MakeKnight();
    ASSERT_NE(pKnight, nullptr);
    RunLine("Harm 20");
    Frames(2);
    ASSERT_EQ(Hits().GetCount(), 1);
    ASSERT_EQ(Hits().GetEntity(0), pKnight);
    const float fAge = Hits().GetAge(0);
    const std::string sText = Hits().GetText(0).GetString();
    const uint32_t dwKnight = pKnight->m_dwId;

    CTempFolder saves;
    const std::string sFirst = saves / "first.sav", sSecond = saves / "second.sav";
    ASSERT_TRUE(m_pApp->SaveLoadGame(sFirst.c_str(), true));
    ASSERT_TRUE(m_pApp->SaveLoadGame(sFirst.c_str(), false));
    ASSERT_TRUE(m_pApp->SaveLoadGame(sSecond.c_str(), true));
    EXPECT_TRUE(ReadBytes(sFirst) == ReadBytes(sSecond));
    ASSERT_EQ(Hits().GetCount(), 1);
    EXPECT_EQ(Hits().GetText(0).GetString(), sText);
    EXPECT_FLOAT_EQ(Hits().GetAge(0), fAge);
    EXPECT_EQ(Hits().GetEntity(0), m_pApp->m_pThingRegistry->FindEntity(dwKnight));
}
