#pragma once

// A test's own answers to some of the world's links, put in front of the door that was there when
// it was made: what the test does not answer goes on to that door (or stands absent without one).
// It puts itself in on construction and the door it found back on destruction, so relays nest as
// scopes do.

#include "things/WorldLinks.h"

class CWorldLinksRelay : public IWorldLinks
{
public:
    CWorldLinksRelay() : m_pBehind(g_pWorldLinks) { g_pWorldLinks = this; }
    ~CWorldLinksRelay() override
    {
        if (g_pWorldLinks == this)
            g_pWorldLinks = m_pBehind;
    }
    CWorldLinksRelay(const CWorldLinksRelay&) = delete;
    CWorldLinksRelay& operator=(const CWorldLinksRelay&) = delete;

    CUpdateManager* GetUpdateManager() override
    {
        return m_pBehind != nullptr ? m_pBehind->GetUpdateManager() : nullptr;
    }
    CThingGrid* GetMainGrid() override { return m_pBehind != nullptr ? m_pBehind->GetMainGrid() : nullptr; }
    void ReadClock(SWorldClock& clock) override
    {
        if (m_pBehind != nullptr)
            m_pBehind->ReadClock(clock);
    }
    CThing* GetCameraThing() override { return m_pBehind != nullptr ? m_pBehind->GetCameraThing() : nullptr; }
    bool GetCameraEye(CVector3& vEye) override
    {
        return m_pBehind != nullptr && m_pBehind->GetCameraEye(vEye);
    }
    void UpdateCamera() override
    {
        if (m_pBehind != nullptr)
            m_pBehind->UpdateCamera();
    }
    void UpdateThingLighting(CThing* pThing) override
    {
        if (m_pBehind != nullptr)
            m_pBehind->UpdateThingLighting(pThing);
    }
    void ReleaseWorldHolders() override
    {
        if (m_pBehind != nullptr)
            m_pBehind->ReleaseWorldHolders();
    }
    bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave) override
    {
        return m_pBehind != nullptr && m_pBehind->SaveLoadRef(pObject, file, bSave);
    }
    int32_t GetLoadedVersion() override
    {
        return m_pBehind != nullptr ? m_pBehind->GetLoadedVersion() : WORLD_VERSION_ALL_FEATURES;
    }
    int32_t CountUnsavedRefs(const CRefCounted* pObject) override
    {
        return m_pBehind != nullptr ? m_pBehind->CountUnsavedRefs(pObject) : 0;
    }

protected:
    IWorldLinks* m_pBehind;
};

// The world's clock read from a test's own clock, which the test moves; every other link absent.
class CWorldClockLinks final : public IWorldLinks
{
public:
    explicit CWorldClockLinks(const SWorldClock* pClock) : m_pClock(pClock) {}
    void ReadClock(SWorldClock& clock) override { clock = *m_pClock; }

private:
    const SWorldClock* m_pClock;
};

// A relay whose clock a function of the test's reads.
class CWorldClockRelay final : public CWorldLinksRelay
{
public:
    explicit CWorldClockRelay(void (*pfnRead)(SWorldClock& clock)) : m_pfnRead(pfnRead) {}
    void ReadClock(SWorldClock& clock) override { m_pfnRead(clock); }

private:
    void (*m_pfnRead)(SWorldClock& clock);
};
