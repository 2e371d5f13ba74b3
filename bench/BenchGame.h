#pragma once

// The sample game past the menu on the null device, for benchmarks that run effects in its world.

#include "app/CApp.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "support/TestGame.h"
#include "support/UnitLifeRelay.h"
#include "world/CWorld.h"

class CBenchGame : public CTestGame
{
public:
    CBenchGame()
    {
        m_Settings.SetBool("Debug/SkipMenu", true);
        m_Settings.SetBool("Graphics/Windowed", true);
        m_bStarted = Start();
        for (int i = 0; m_bStarted && i < 3; ++i)
            m_pApp->RunOnePass();
    }
    ~CBenchGame() { End(); }
    CFire* Make(const char* pszName, const CVector3& vPosition)
    {
        CFireManager* pManager = m_pApp->m_pWorld->m_pFireManager;
        return pManager->CreateFire(m_pApp->m_pFireSettings->GetIndex(pszName), 0, vPosition,
                                    CVector3(0, 0, 1), CVector3(1, 0, 0), nullptr, nullptr, nullptr, 1.0f,
                                    0.0f, -1.0f, 0, 0, nullptr);
    }
    bool m_bStarted = false;
};

// The sample game with the floating hit numbers of damage turned off, for benchmarks that hurt
// units many times over.
class CQuietBenchGame : public CBenchGame
{
private:
    class CNoFlyingHits final : public CUnitLifeRelay
    {
    public:
        void AddFlyingHit(int, int, CEntity*, uint32_t, bool) override {}
    };
    CNoFlyingHits m_NoFlyingHits;
};
