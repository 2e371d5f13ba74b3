#include "effects/CAirTrail.h"

#include "core/CBinaryFile.h"
#include "effects/CAirTrailSetting.h"
#include "effects/CFire.h"
#include "effects/CFireSetting.h"
#include "effects/CTorch.h"
#include "effects/EffectsFolder.h"
#include "effects/FireVertex.h"
#include "support/WorldLinksRelay.h"
#include "things/WorldLinks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace
{
double s_dClock = 0.0;

void ReadTestClock(SWorldClock& clock)
{
    clock.dGameTime = s_dClock;
}

// A torch of one trail at the fire's place, with the game clock in the test's hands.
class AirTrail : public ::testing::Test
{
protected:
    AirTrail()
    {
        // The first listed effect is the speech effect.
        m_Folder.WriteList({"System\\Speech.fir", "Test\\Trail.fir", "Test\\Stretched.fir"});
        m_Folder.WriteFire("System/Speech.fir", "FIRE SETTINGS\n");
        m_Folder.WriteFire("Test/Trail.fir", "FIRE SETTINGS\nAirTrail = \"t\"\nStartHeight = 0\nWidth = 0.5\n"
                                             "LifeTime = 5\nElementLifeTime = 2\nSegmentAngle = 10\n");
        m_Folder.WriteFire("Test/Stretched.fir",
                           "FIRE SETTINGS\nAirTrail = \"s\"\nStartHeight = 0\nTextureLength = 0\n");
        m_App.Library().LoadList();
        m_Clock.emplace(ReadTestClock);
        s_dClock = 100.0;
        m_Fire.m_vPosition = CVector3(0.0f, 0.0f, 10.0f);
    }
    ~AirTrail() override { m_Clock.reset(); }

    void Start(const char* pName)
    {
        ASSERT_TRUE(
            m_Torch.Start(&m_Fire, m_App.Library().GetIndex(pName), CVector3(0, 0, 1), CVector3(1, 0, 0)));
        ASSERT_NE(Trail(), nullptr);
    }
    CAirTrail* Trail() const { return static_cast<CAirTrail*>(m_Torch.GetRuntimes(CTorch::rlAIRTRAIL)); }
    // The emitter moves to x along the ground's x axis, then one update after dt seconds.
    bool MoveAndUpdate(float x, double dt)
    {
        s_dClock += dt;
        m_Torch.m_vPosition = CVector3(x, 0.0f, 10.0f);
        return m_Torch.Update(static_cast<float>(dt), false, nullptr);
    }
    int32_t Fill(std::vector<SFireVertex>& aVertices, const CVector3& vCamera, float fNearPlane = 1.0f)
    {
        aVertices.assign(2 * CAirTrail::MAX_POINTS, SFireVertex{});
        g_pCurrentFireComponent = m_Torch.m_pSetting->GetComponent(0);
        const int32_t n = Trail()->FillVertices(aVertices.data(), vCamera, fNearPlane, s_dClock);
        g_pCurrentFireComponent = nullptr;
        return n;
    }

    CEffectsFolder m_Folder;
    CEffectsApp m_App;
    CFire m_Fire;
    CTorch m_Torch;
    std::optional<CWorldClockRelay> m_Clock;
};

// Above the trail's middle, well off its line, so no piece is seen end-on.
const CVector3 CAMERA_ABOVE(1.0f, -20.0f, 30.0f);

TEST_F(AirTrail, ASettingKeepsItsAnglesAsCosinesAndWritesDegrees)
{
    CAirTrailSetting setting;
    EXPECT_EQ(setting.m_dwBlending, MakeBlendCode('T', 'r', 'a', 'i'));
    EXPECT_NEAR(setting.m_fCullCosMin, 0.9659f, 1e-4f);
    EXPECT_NEAR(setting.m_fCullCosMax, 0.9063f, 1e-4f);
    const auto* pLoaded = static_cast<const CAirTrailSetting*>(
        m_App.Library().GetSetting(m_App.Library().GetIndex("Test\\Trail.fir"))->GetComponent(0));
    EXPECT_NEAR(pLoaded->m_fSegmentCos, 0.98481f, 1e-5f);
    EXPECT_FLOAT_EQ(pLoaded->m_fWidth, 0.5f);
    EXPECT_EQ(pLoaded->m_nTextureFrames, 1);
}

TEST_F(AirTrail, OnePointDrawsNothingAndTwoDrawAStripWithClearEnds)
{
    Start("Test\\Trail.fir");
    std::vector<SFireVertex> aVertices;
    ASSERT_TRUE(MoveAndUpdate(0.0f, 0.1));
    ASSERT_EQ(Trail()->m_aPoints.GetSize(), 1);
    EXPECT_EQ(Fill(aVertices, CAMERA_ABOVE), 0);

    ASSERT_TRUE(MoveAndUpdate(0.05f, 0.1));
    ASSERT_EQ(Trail()->m_aPoints.GetSize(), 2);
    ASSERT_EQ(Fill(aVertices, CAMERA_ABOVE), 4) << "two triangles";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(aVertices[i].dwColor >> 24, 0u) << "both ends are clear, vertex " << i;
    // The two vertices of a point lie Width either side of it.
    const float dx = aVertices[1].x - aVertices[0].x, dy = aVertices[1].y - aVertices[0].y,
                dz = aVertices[1].z - aVertices[0].z;
    EXPECT_NEAR(dx * dx + dy * dy + dz * dz, 1.0f, 1e-4f);
}

TEST_F(AirTrail, AStillEmitterKeepsTwoPointsUntilItHasMovedATenth)
{
    Start("Test\\Trail.fir");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(MoveAndUpdate(0.0f, 0.1));
    EXPECT_EQ(Trail()->m_aPoints.GetSize(), 2);
    ASSERT_TRUE(MoveAndUpdate(0.05f, 0.1));
    EXPECT_EQ(Trail()->m_aPoints.GetSize(), 2);
    ASSERT_TRUE(MoveAndUpdate(0.2f, 0.1));
    EXPECT_EQ(Trail()->m_aPoints.GetSize(), 3) << "the head froze where it was";
}

TEST_F(AirTrail, ATrailOfZeroTextureLengthStretchesVOverItsLength)
{
    Start("Test\\Stretched.fir");
    for (int i = 0; i <= 6; ++i)
        ASSERT_TRUE(MoveAndUpdate(static_cast<float>(i) * 2.0f, 0.05));
    std::vector<SFireVertex> aVertices;
    const int32_t n = Fill(aVertices, CAMERA_ABOVE);
    ASSERT_GE(n, 6);
    EXPECT_FLOAT_EQ(aVertices[0].v, 0.0f);
    EXPECT_FLOAT_EQ(aVertices[n - 1].v, 1.0f);
    for (int i = 2; i < n; i += 2)
        EXPECT_GE(aVertices[i].v, aVertices[i - 2].v);
}

TEST_F(AirTrail, ATrailSeenEndOnOrFromTooCloseIsInvisible)
{
    Start("Test\\Trail.fir");
    for (int i = 0; i <= 8; ++i)
        ASSERT_TRUE(MoveAndUpdate(static_cast<float>(i), 0.05));
    std::vector<SFireVertex> aVertices;
    struct SCase
    {
        const char* pWhat;
        CVector3 vCamera;
        float fNearPlane;
        bool bSomeOpaque;
    };
    const SCase CASES[] = {
        {"from the side", CAMERA_ABOVE, 1.0f, true},
        {"end-on behind the tail", CVector3(-50.0f, 0.0f, 10.0f), 1.0f, false},
        {"end-on ahead of the head", CVector3(60.0f, 0.5f, 10.0f), 1.0f, false},
        {"closer than three near planes", CVector3(4.0f, 0.0f, 11.0f), 5.0f, false},
    };
    for (const SCase& c : CASES)
    {
        const int32_t n = Fill(aVertices, c.vCamera, c.fNearPlane);
        ASSERT_GE(n, 6) << c.pWhat;
        uint32_t nOpaque = 0;
        // The head's vertices take no culling; the pieces up to it do.
        for (int i = 0; i < n - 2; ++i)
            nOpaque += aVertices[i].dwColor >> 24 != 0 ? 1 : 0;
        EXPECT_EQ(nOpaque > 0, c.bSomeOpaque) << c.pWhat;
    }
}

TEST_F(AirTrail, AStoppedTrailFadesOutThenRemovesItself)
{
    Start("Test\\Trail.fir");
    for (int i = 0; i <= 4; ++i)
        ASSERT_TRUE(MoveAndUpdate(static_cast<float>(i), 0.1));
    const int nPoints = Trail()->m_aPoints.GetSize();
    m_Torch.Stop();
    EXPECT_TRUE(Trail()->m_bStopping);
    ASSERT_TRUE(MoveAndUpdate(10.0f, 0.1));
    EXPECT_EQ(Trail()->m_aPoints.GetSize(), nPoints) << "no points after the stop";
    ASSERT_TRUE(MoveAndUpdate(10.0f, 2.5)) << "the points aged out; the trail goes at the next update";
    EXPECT_EQ(Trail()->m_aPoints.GetSize(), 0);
    EXPECT_TRUE(MoveAndUpdate(10.0f, 0.1)) << "listed when its turn came, the trail kept the effect alive";
    EXPECT_EQ(Trail(), nullptr);
    EXPECT_FALSE(MoveAndUpdate(10.0f, 0.1));
}

TEST_F(AirTrail, ATrailStopsByItselfAfterItsLifeTime)
{
    Start("Test\\Trail.fir");
    ASSERT_TRUE(MoveAndUpdate(0.0f, 1.0));
    ASSERT_TRUE(MoveAndUpdate(1.0f, 4.5));
    EXPECT_TRUE(Trail()->m_bStopping);
}

TEST_F(AirTrail, ATorchWithATrailSavesLoadsAndSavesTheSameBytes)
{
    Start("Test\\Trail.fir");
    for (int i = 0; i <= 5; ++i)
        ASSERT_TRUE(MoveAndUpdate(static_cast<float>(i) * 0.7f, 0.1));
    ASSERT_TRUE(SaveTorchTo(m_Torch, "First.bin"));
    CTorch loaded;
    loaded.m_pFire = &m_Fire;
    ASSERT_TRUE(LoadTorchFrom(loaded, "First.bin"));
    const auto* pLoaded = static_cast<const CAirTrail*>(loaded.GetRuntimes(CTorch::rlAIRTRAIL));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->m_aPoints.GetSize(), Trail()->m_aPoints.GetSize());
    EXPECT_EQ(pLoaded->m_pTorch, &loaded);
    ASSERT_TRUE(SaveTorchTo(loaded, "Second.bin"));
    EXPECT_EQ(ReadFileBytes("Second.bin"), ReadFileBytes("First.bin"));
}

// A saved trail is outside data: its point count is bounded, and a record that names a component
// of another kind, or shorter forms of it, fail without a crash.
TEST_F(AirTrail, ADamagedTrailRecordFailsCleanly)
{
    Start("Test\\Trail.fir");
    for (int i = 0; i <= 3; ++i)
        ASSERT_TRUE(MoveAndUpdate(static_cast<float>(i), 0.1));
    {
        CBinaryFile file("Trail.bin", CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(Trail()->SaveLoad(file, true));
        ASSERT_TRUE(file.Close());
    }
    const std::string sBytes = ReadFileBytes("Trail.bin");
    auto tryLoad = [&](const std::string& sData)
    {
        {
            std::ofstream out("Damaged.bin", std::ios::binary);
            out << sData;
        }
        CAirTrail trail(&m_Torch);
        CBinaryFile file("Damaged.bin", CBinaryFile::OPEN_READ);
        return trail.SaveLoad(file, false);
    };
    EXPECT_TRUE(tryLoad(sBytes));
    for (size_t n = 0; n < sBytes.size(); n += 5)
        EXPECT_FALSE(tryLoad(sBytes.substr(0, n))) << n;
    // The count sits after the start marker, the box and the component index.
    const size_t nCountAt = 4 + 24 + 4;
    for (int32_t nCount : {-1, 5001, 50})
    {
        std::string sChanged = sBytes;
        std::memcpy(&sChanged[nCountAt], &nCount, 4);
        EXPECT_FALSE(tryLoad(sChanged)) << nCount;
    }
}
} // namespace
