// The emitter registry's schedule: near emitters every update, far ones from a random phase every
// 2 seconds, triggers that delete themselves or others, and the saved times.

#include "audio/CSoundEmitter.h"
#include "audio/CSoundEmitterRegistry.h"
#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
double g_dNow = 0.0;
CVector3 g_vListener(-1.0e6f, -1.0e6f, 0.0f);

double TestNow()
{
    return g_dNow;
}

CVector3 TestListener()
{
    return g_vListener;
}

struct STrigger
{
    int nId;
    double dAt;
    float fDt;
    double dDue; // the time it was due at
};

class CTestEmitter : public CSoundEmitter
{
public:
    CTestEmitter(CSoundEmitterRegistry* pRegistry, int nId, const CVector3& vPosition, float fRadius,
                 std::vector<STrigger>& aLog)
        : CSoundEmitter(pRegistry, vPosition, fRadius), m_nId(nId), m_aLog(aLog)
    {
    }

    bool Trigger(float fDt) override
    {
        m_aLog.push_back({m_nId, g_dNow, fDt, GetNextTrigger()});
        if (m_pfnOnTrigger)
            return m_pfnOnTrigger(this);
        return true;
    }

    int m_nId;
    std::vector<STrigger>& m_aLog;
    // Returns false only when it deleted this emitter.
    std::function<bool(CTestEmitter*)> m_pfnOnTrigger;
};

class EmitterRegistry : public testing::Test
{
protected:
    void SetUp() override
    {
        g_dNow = 10.0;
        g_vListener = CVector3(-1.0e6f, -1.0e6f, 0.0f);
        SetRandomSeed(1234);
        m_Registry.SetLinks({TestNow, TestListener});
    }

    CTestEmitter* Add(int nId, const CVector3& vPosition, float fRadius = 30.0f)
    {
        return new CTestEmitter(&m_Registry, nId, vPosition, fRadius, m_aLog);
    }

    // Updates at 50 frames a second for the seconds.
    void Run(double dSeconds)
    {
        const int nFrames = static_cast<int>(dSeconds * 50.0 + 0.5);
        for (int i = 0; i < nFrames; ++i)
        {
            g_dNow += 0.02;
            m_Registry.Update();
        }
    }

    int Count(int nId) const
    {
        int n = 0;
        for (const STrigger& t : m_aLog)
            n += t.nId == nId ? 1 : 0;
        return n;
    }

    std::vector<STrigger> m_aLog;
    CSoundEmitterRegistry m_Registry;
};
} // namespace

TEST_F(EmitterRegistry, EmptyRegistryUpdatesWithoutTriggering)
{
    Run(1.0);
    EXPECT_EQ(m_Registry.GetCount(), 0);
    EXPECT_TRUE(m_aLog.empty());
}

TEST_F(EmitterRegistry, FarEmitterFirstWithinTwoSecondsThenEveryTwo)
{
    const double dStart = g_dNow;
    Add(1, CVector3(500.0f, 500.0f, 0.0f));
    EXPECT_EQ(m_Registry.GetCount(), 1);
    Run(2.0);
    ASSERT_GE(Count(1), 1);
    EXPECT_LE(m_aLog[0].dAt - dStart, 2.0 + 1e-9);
    // Its first step counts from its creation.
    EXPECT_NEAR(m_aLog[0].fDt, m_aLog[0].dAt - dStart, 1e-5);
    Run(8.0);
    EXPECT_GE(Count(1), 5);
    EXPECT_LE(Count(1), 6);
    for (size_t i = 1; i < m_aLog.size(); ++i)
    {
        // Due emitters are taken up to 0.1 s early, so the period is 2 s less at most that.
        EXPECT_NEAR(m_aLog[i].dAt - m_aLog[i - 1].dAt, 2.0, 0.1);
        EXPECT_NEAR(m_aLog[i].fDt, m_aLog[i].dAt - m_aLog[i - 1].dAt, 1e-5);
    }
}

TEST_F(EmitterRegistry, NearEmittersEveryUpdateFarOnesOnTheirPhase)
{
    g_vListener = CVector3(100.0f, 100.0f, 0.0f);
    // Small and large reaches are filed at different levels; all of them cover the listener.
    Add(1, CVector3(105.0f, 100.0f, 0.0f), 10.0f);
    Add(2, CVector3(300.0f, 100.0f, 0.0f), 250.0f);
    Add(3, CVector3(5000.0f, 100.0f, 0.0f), 30.0f);
    Run(1.0);
    EXPECT_EQ(Count(1), 50);
    EXPECT_EQ(Count(2), 50);
    EXPECT_LE(Count(3), 1);
    // Moving out of reach puts it back on the 2-second rhythm.
    m_aLog.clear();
    g_vListener = CVector3(2000.0f, 2000.0f, 0.0f);
    Run(2.0);
    EXPECT_LE(Count(1), 2);
    EXPECT_LE(Count(2), 2);
}

TEST_F(EmitterRegistry, TriggersMayDeleteThemselvesAndOthers)
{
    g_vListener = CVector3(0.0f, 0.0f, 0.0f);
    CTestEmitter* pA = Add(1, CVector3(1.0f, 0.0f, 0.0f));
    CTestEmitter* pB = Add(2, CVector3(2.0f, 0.0f, 0.0f));
    CTestEmitter* pC = Add(3, CVector3(3.0f, 0.0f, 0.0f));
    CTestEmitter* pFar = Add(4, CVector3(900.0f, 0.0f, 0.0f));
    // A deletes B (listed after it, so B's entry in the near list is left empty) and then itself.
    pA->m_pfnOnTrigger = [pB](CTestEmitter* pSelf)
    {
        delete pB;
        delete pSelf;
        return false;
    };
    // C adds a new emitter near the listener and moves the far one next to it.
    bool bAdded = false;
    pC->m_pfnOnTrigger = [&, pFar](CTestEmitter*)
    {
        if (!bAdded)
        {
            bAdded = true;
            Add(5, CVector3(0.5f, 0.0f, 0.0f));
            pFar->Move(CVector3(0.0f, 1.0f, 0.0f), 30.0f);
        }
        return true;
    };
    Run(0.02);
    EXPECT_EQ(Count(1), 1);
    EXPECT_EQ(Count(2), 0);
    EXPECT_EQ(Count(3), 1);
    // The moved emitter joined this update's near list; the new one is younger than the update.
    EXPECT_EQ(Count(4), 1);
    EXPECT_EQ(Count(5), 0);
    EXPECT_EQ(m_Registry.GetCount(), 3);
    m_aLog.clear();
    Run(0.1);
    EXPECT_EQ(Count(3), 5);
    EXPECT_EQ(Count(4), 5);
    EXPECT_EQ(Count(5), 5);
}

TEST_F(EmitterRegistry, RemovalsFromTheMiddleKeepTheScheduleInTimeOrder)
{
    std::vector<CTestEmitter*> apEmitters;
    for (int i = 0; i < 200; ++i)
        apEmitters.push_back(
            Add(i, CVector3(1000.0f + 40.0f * static_cast<float>(i % 20), 40.0f * (i / 20.0f), 0.0f)));
    for (int i = 0; i < 200; i += 3)
        delete apEmitters[i];
    EXPECT_EQ(m_Registry.GetCount(), 200 - 67);
    // Every remaining emitter is triggered in the first 2 s, all in the order of their due times.
    for (int i = 0; i < 2000; ++i)
    {
        g_dNow += 0.001;
        m_Registry.Update();
    }
    std::vector<int> anSeen(2000, 0);
    for (const STrigger& t : m_aLog)
        ++anSeen[t.nId];
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(anSeen[i] > 0, i % 3 != 0) << i;
    for (size_t i = 1; i < m_aLog.size(); ++i)
        EXPECT_LE(m_aLog[i - 1].dDue, m_aLog[i].dDue) << i;
}

TEST_F(EmitterRegistry, SavedTimesComeBackAndTheCountIsChecked)
{
    CTempFolder folder;
    const std::string sPath = folder / "emitters.bin";
    CTestEmitter* pEmitter = Add(1, CVector3(500.0f, 0.0f, 0.0f));
    Run(3.0);
    const double dCreated = pEmitter->GetCreatedTime();
    const double dNext = pEmitter->GetNextTrigger();
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(m_Registry.SaveLoad(file, true));
        ASSERT_TRUE(pEmitter->SaveLoad(file, true, pEmitter->GetEmitterPosition(), pEmitter->GetRadius()));
        ASSERT_TRUE(file.Close());
    }

    std::vector<STrigger> aLog;
    CSoundEmitterRegistry loaded;
    loaded.SetLinks({TestNow, TestListener});
    CBinaryFile file;
    ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
    ASSERT_TRUE(loaded.SaveLoad(file, false));
    EXPECT_FALSE(loaded.Validate());
    auto* pBack = new CTestEmitter(&loaded, 1, CVector3(), 1.0f, aLog);
    ASSERT_TRUE(pBack->SaveLoad(file, false, CVector3(500.0f, 0.0f, 0.0f), 30.0f));
    EXPECT_TRUE(loaded.Validate());
    EXPECT_EQ(pBack->GetCreatedTime(), dCreated);
    EXPECT_EQ(pBack->GetNextTrigger(), dNext);
    EXPECT_EQ(pBack->GetRadius(), 30.0f);
    // Its next trigger is where it was, with the step from its last one.
    while (aLog.empty())
    {
        g_dNow += 0.02;
        loaded.Update();
    }
    EXPECT_NEAR(aLog[0].dAt, dNext, 0.1);
    EXPECT_NEAR(aLog[0].fDt, 2.0f, 0.1f);
}

TEST_F(EmitterRegistry, BadSavedCountsAreRefused)
{
    CTempFolder folder;
    const std::string sPath = folder / "bad.bin";
    const int32_t aanValues[][2] = {{-1, 5}, {1 << 30, 5}, {3, -7}, {3, 1000}};
    for (const auto& anValues : aanValues)
    {
        {
            CBinaryFile file;
            ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
            ASSERT_TRUE(file.WriteInt(anValues[0]) && file.WriteInt(anValues[1]));
            ASSERT_TRUE(file.Close());
        }
        CSoundEmitterRegistry registry;
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
        EXPECT_FALSE(registry.SaveLoad(file, false)) << anValues[0] << " " << anValues[1];
    }
}

TEST_F(EmitterRegistry, DestructorDeletesTheEmittersLeft)
{
    int nDeleted = 0;
    struct CCounted : CTestEmitter
    {
        CCounted(CSoundEmitterRegistry* p, std::vector<STrigger>& aLog, int& n)
            : CTestEmitter(p, 1, CVector3(), 1.0f, aLog), m_n(n)
        {
        }
        ~CCounted() override { ++m_n; }
        int& m_n;
    };
    {
        CSoundEmitterRegistry registry;
        registry.SetLinks({TestNow, TestListener});
        for (int i = 0; i < 5; ++i)
            new CCounted(&registry, m_aLog, nDeleted);
    }
    EXPECT_EQ(nDeleted, 5);
}
