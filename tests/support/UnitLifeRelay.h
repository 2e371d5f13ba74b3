#pragma once

// A host behind the units' life door that passes every question on to the host it replaced (the
// application's, or the absent answers when there was none) and puts that host back when it goes. A
// test derives from it and overrides what it watches or sets: the hits, the difficulty, the events.

#include "units/UnitLife.h"

class CUnitLifeRelay : public IUnitLifeHost
{
public:
    CUnitLifeRelay() : m_pKept(g_pUnitLifeHost) { g_pUnitLifeHost = this; }
    virtual ~CUnitLifeRelay() { g_pUnitLifeHost = m_pKept; }
    CUnitLifeRelay(const CUnitLifeRelay&) = delete;
    CUnitLifeRelay& operator=(const CUnitLifeRelay&) = delete;

    bool IsHumanPlayer(int nPlayer) override
    {
        return m_pKept != nullptr ? m_pKept->IsHumanPlayer(nPlayer) : nPlayer == UnitLife::GetLocalPlayer();
    }
    void OnEntityDamaged(CEntity* pEntity) override
    {
        if (m_pKept != nullptr)
            m_pKept->OnEntityDamaged(pEntity);
    }
    float GetDifficultyFactor(int nFactor) override
    {
        return m_pKept != nullptr ? m_pKept->GetDifficultyFactor(nFactor) : 1.0f;
    }
    void RaiseNarratorEvent(int nCode, const CVector3& vPoint) override
    {
        if (m_pKept != nullptr)
            m_pKept->RaiseNarratorEvent(nCode, vPoint);
    }
    void RaiseMapEvent(CEntity* pEntity, int nCode) override
    {
        if (m_pKept != nullptr)
            m_pKept->RaiseMapEvent(pEntity, nCode);
    }
    void AddFlyingHit(int nDamage, int nExperience, CEntity* pEntity, uint32_t dwColour, bool bDead) override
    {
        if (m_pKept != nullptr)
            m_pKept->AddFlyingHit(nDamage, nExperience, pEntity, dwColour, bDead);
    }
    void OnEntityKilled(CEntity* pEntity) override
    {
        if (m_pKept != nullptr)
            m_pKept->OnEntityKilled(pEntity);
    }
    void UpdateAreaProduction() override
    {
        if (m_pKept != nullptr)
            m_pKept->UpdateAreaProduction();
    }

private:
    IUnitLifeHost* m_pKept;
};
