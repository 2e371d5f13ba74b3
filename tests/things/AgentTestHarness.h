#pragma once

// Test doubles of the world's objects: agents and things that log what happens to them, a fake
// clock, and the world links pointed at one scheduler owned by the test.

#include "core/CBinaryFile.h"
#include "core/CDynArray.h"
#include "support/WorldLinksRelay.h"
#include "things/CAgent.h"
#include "things/CThing.h"
#include "things/CUpdateManager.h"
#include "things/WorldLinks.h"

#include <functional>
#include <string>
#include <vector>

// What happened, in order, across every test object ("update A", "remove A", "delete A").
inline std::vector<std::string>& TestEventLog()
{
    static std::vector<std::string> s_aLog;
    return s_aLog;
}

class CTestAgent : public CAgent
{
public:
    explicit CTestAgent(std::string strName = "agent", int nPeriod = prFOUR_SECONDS)
        : m_strName(std::move(strName)), m_nPeriod(nPeriod)
    {
    }
    ~CTestAgent() override { TestEventLog().push_back("delete " + m_strName); }

    void Update(float fGameDt, float fAppDt) override
    {
        ++m_nUpdates;
        m_fLastGameDt = fGameDt;
        m_fLastAppDt = fAppDt;
        TestEventLog().push_back("update " + m_strName);
        if (m_fnOnUpdate)
            m_fnOnUpdate(this);
    }
    int GetUpdatePeriod() override { return m_nPeriod; }
    void RemoveFromWorld() override
    {
        m_bRemoved = true;
        TestEventLog().push_back("remove " + m_strName);
    }

    std::string m_strName;
    int m_nPeriod;
    int m_nUpdates = 0;
    float m_fLastGameDt = 0.0f;
    float m_fLastAppDt = 0.0f;
    bool m_bRemoved = false;
    std::function<void(CTestAgent*)> m_fnOnUpdate;
};

class CTestThing : public CThing
{
public:
    explicit CTestThing(std::string strName = "thing", int nPeriod = prFOUR_SECONDS, uint32_t dwExtraBits = 0)
        : m_strName(std::move(strName)), m_nPeriod(nPeriod)
    {
        m_dwClassBits |= dwExtraBits;
    }
    ~CTestThing() override { TestEventLog().push_back("delete " + m_strName); }

    void Update(float fGameDt, float fAppDt) override
    {
        ++m_nUpdates;
        TestEventLog().push_back("update " + m_strName);
        CThing::Update(fGameDt, fAppDt);
    }
    int GetUpdatePeriod() override { return m_nPeriod; }
    void RemoveFromWorld() override
    {
        TestEventLog().push_back("remove " + m_strName);
        CThing::RemoveFromWorld();
    }
    void Render() override {}

    std::string m_strName;
    int m_nPeriod;
    int m_nUpdates = 0;
};

// Installs the links for one test: the scheduler below, a clock the test moves, and a saved-game
// object list for references. The door is put back to null when the test ends.
class CAgentTestWorld
{
public:
    CAgentTestWorld()
    {
        s_pCurrent = this;
        TestEventLog().clear();
        m_pManager = new CUpdateManager;
        g_pWorldLinks = &m_Links;
    }
    ~CAgentTestWorld()
    {
        if (m_pManager != nullptr)
        {
            m_pManager->ReleaseAll();
            delete m_pManager;
        }
        g_pWorldLinks = nullptr;
        s_pCurrent = nullptr;
    }
    CAgentTestWorld(const CAgentTestWorld&) = delete;
    CAgentTestWorld& operator=(const CAgentTestWorld&) = delete;

    // One frame of dt seconds of game and application time (the game speed stays as set), then
    // the scheduler's tick.
    void Tick(double dt)
    {
        m_Clock.dAppFrameTime = dt;
        m_Clock.dGameFrameTime = dt * m_Clock.dGameSpeed;
        m_Clock.dAppTime += dt;
        m_Clock.dGameTime += m_Clock.dGameFrameTime;
        m_pManager->Tick();
    }

    // A reference is its position in m_aObjects, -1 for null; an object missing from the list
    // cannot be saved.
    static bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave)
    {
        std::vector<CRefCounted*>& aObjects = s_pCurrent->m_aObjects;
        if (bSave)
        {
            int32_t nIndex = -1;
            for (size_t i = 0; pObject != nullptr && i < aObjects.size(); ++i)
                if (aObjects[i] == pObject)
                    nIndex = static_cast<int32_t>(i);
            return (pObject == nullptr || nIndex >= 0) && file.WriteInt(nIndex);
        }
        int32_t nIndex = 0;
        pObject = nullptr;
        if (!file.ReadInt(nIndex) || nIndex < -1 || nIndex >= static_cast<int32_t>(aObjects.size()))
            return false;
        if (nIndex >= 0)
        {
            pObject = aObjects[nIndex];
            pObject->AddRef();
        }
        return true;
    }

    static CAgentTestWorld* s_pCurrent;
    CUpdateManager* m_pManager;
    SWorldClock m_Clock;
    std::vector<CRefCounted*> m_aObjects;
    int32_t m_nLoadedVersion = 0x4;

private:
    class CHarnessLinks final : public IWorldLinks
    {
    public:
        CUpdateManager* GetUpdateManager() override { return s_pCurrent->m_pManager; }
        void ReadClock(SWorldClock& clock) override { clock = s_pCurrent->m_Clock; }
        bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave) override
        {
            return CAgentTestWorld::SaveLoadRef(pObject, file, bSave);
        }
        int32_t GetLoadedVersion() override { return s_pCurrent->m_nLoadedVersion; }
    };
    CHarnessLinks m_Links;
};

inline CAgentTestWorld* CAgentTestWorld::s_pCurrent = nullptr;

// The events of the log that start with the prefix, in order.
inline std::vector<std::string> EventsStartingWith(const std::string& strPrefix)
{
    std::vector<std::string> aOut;
    for (const std::string& strEvent : TestEventLog())
        if (strEvent.rfind(strPrefix, 0) == 0)
            aOut.push_back(strEvent);
    return aOut;
}
