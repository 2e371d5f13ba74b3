#include "AgentTestHarness.h"

#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace
{
std::vector<char> ReadBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& strPath, const std::vector<char>& aBytes)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out.write(aBytes.data(), static_cast<std::streamsize>(aBytes.size()));
}

// Saves the scheduler section and then every object's record, as a saved game does.
bool SaveWorld(CAgentTestWorld& world, const std::string& strPath)
{
    CBinaryFile file;
    if (!file.Open(strPath.c_str(), CBinaryFile::OPEN_WRITE))
        return false;
    bool bOk = world.m_pManager->SaveLoad(file, true);
    for (CRefCounted* pObject : world.m_aObjects)
        bOk = bOk && pObject->SaveLoad(file, true);
    return file.Close() && bOk;
}

bool LoadWorld(CAgentTestWorld& world, const std::string& strPath)
{
    CBinaryFile file;
    if (!file.Open(strPath.c_str(), CBinaryFile::OPEN_READ))
        return false;
    bool bOk = world.m_pManager->SaveLoad(file, false);
    for (CRefCounted* pObject : world.m_aObjects)
        bOk = bOk && pObject->SaveLoad(file, false);
    return bOk;
}

// The objects of the saved scene, made empty as a loading game makes them, in list order.
std::vector<CTestThing*> MakeEmptyScene()
{
    return {new CTestThing("tank", prSECOND, cbENTITY), new CTestThing("turret", prSECOND, cbENTITY),
            new CTestThing("shell", prEVERY_TICK, cbENTITY | cbMISSILE), new CTestThing("wreck", prHALF)};
}

// A tank with an attached turret, a shell the turret fired, and a removed wreck that the shell
// still holds (parked by the scheduler).
void BuildScene(CAgentTestWorld& world)
{
    std::vector<CTestThing*> apScene = MakeEmptyScene();
    CTestThing* pTank = apScene[0];
    CTestThing* pTurret = apScene[1];
    CTestThing* pShell = apScene[2];
    CTestThing* pWreck = apScene[3];
    CMatrix3 mTurned;
    mTurned.SetRotationZ(0.5f);
    pTank->AddToWorld(CVector3(10, 20, 3), mTurned, CVector3(2, 3, 1), true);
    pTurret->AddToWorld(CVector3(10, 20, 5), CMatrix3(), CVector3(1, 1, 1), false);
    pTurret->AttachTo(pTank);
    pShell->AddToWorld(CVector3(11, 20, 6), CMatrix3(), CVector3(0.2f, 0.2f, 0.2f), false);
    pShell->SetCreator(pTurret);
    pShell->m_fLight = 0.75f;
    pWreck->AddToWorld(CVector3(-4, 0, 0), CMatrix3(), CVector3(1, 1, 1), false);
    pTurret->SetCreator(pWreck);
    pWreck->Delete();
    for (int i = 0; i < 3; ++i)
        world.Tick(0.03);
    CDynArray<CAgent*> aAgents(16);
    world.m_pManager->GetAllAgents(aAgents);
    for (CAgent* pAgent : aAgents)
        world.m_aObjects.push_back(pAgent);
}

TEST(AgentSaveLoad, ARoundTripRebuildsTheSceneAndSavesTheSameBytes)
{
    CTempFolder folder;
    std::string strFirst = folder / "first.sav", strSecond = folder / "second.sav";
    std::vector<std::string> aListOrder;
    SWorldClock savedClock;
    {
        CAgentTestWorld world;
        BuildScene(world);
        ASSERT_EQ(world.m_aObjects.size(), 4u);
        ASSERT_TRUE(SaveWorld(world, strFirst));
        for (CRefCounted* pObject : world.m_aObjects)
            aListOrder.push_back(static_cast<CTestThing*>(pObject)->m_strName);
        savedClock = world.m_Clock;
    }
    // Entries in ring order with their trees, then the parked ones.
    EXPECT_EQ(aListOrder, std::vector<std::string>({"shell", "tank", "turret", "wreck"}));

    CAgentTestWorld world;
    world.m_Clock = savedClock; // a saved game brings its clocks back
    std::vector<CTestThing*> apScene = MakeEmptyScene();
    for (const std::string& strName : aListOrder)
        for (CTestThing* pThing : apScene)
            if (pThing->m_strName == strName)
                world.m_aObjects.push_back(pThing);
    ASSERT_TRUE(LoadWorld(world, strFirst));

    CTestThing* pTank = apScene[0];
    CTestThing* pTurret = apScene[1];
    CTestThing* pShell = apScene[2];
    CTestThing* pWreck = apScene[3];
    EXPECT_EQ(pTank->m_vPosition, CVector3(10, 20, 3));
    EXPECT_NEAR(pTank->m_mOrientation.GetAngles().z, 0.5f, 1e-6);
    EXPECT_TRUE(pTank->m_dwFlags & tfSHADOW_CASTER);
    EXPECT_EQ(pTurret->m_pParent, pTank);
    ASSERT_EQ(pTank->m_aChildren.GetSize(), 1);
    EXPECT_EQ(pTank->m_aChildren[0], pTurret);
    EXPECT_EQ(pTurret->m_pScheduleEntry, nullptr);
    EXPECT_EQ(pShell->m_pCreator, pTurret);
    EXPECT_EQ(pShell->m_fLight, 0.75f);
    EXPECT_TRUE(pWreck->IsRemoved());
    EXPECT_EQ(world.m_pManager->GetParkedCount(), 1);
    // Loaded counts come from the references made while loading, not from the file.
    EXPECT_EQ(pTank->GetRefCount(), 2);   // its entry and the turret's parent link
    EXPECT_EQ(pTurret->GetRefCount(), 2); // the tank's child list and the shell's creator link
    EXPECT_EQ(pShell->GetRefCount(), 1);  // its entry
    EXPECT_EQ(pWreck->GetRefCount(), 2);  // parked, and the turret's creator link
    EXPECT_TRUE(world.m_pManager->CheckCount());
    EXPECT_EQ(world.m_pManager->GetAgentCount(), 3);
    EXPECT_EQ(world.m_pManager->GetEntityCount(), 3);

    ASSERT_TRUE(SaveWorld(world, strSecond));
    EXPECT_EQ(ReadBytes(strFirst), ReadBytes(strSecond));

    // The loaded scene runs: the shell is updated every tick.
    int nBefore = pShell->m_nUpdates;
    world.Tick(0.03);
    EXPECT_EQ(pShell->m_nUpdates, nBefore + 1);
}

// The kept count of attached effects against a walk of the child list, through every way the list
// changes: attaching, detaching (twice), attaching an attached child, an effect deleted while
// attached, and a load.
TEST(AgentSaveLoad, TheCountOfAttachedEffectsFollowsTheChildList)
{
    auto Walked = [](const CAgent* pAgent)
    {
        int nFires = 0;
        for (const CAgent* pChild : pAgent->m_aChildren)
            nFires += pChild->HasClassBits(cbFIRE) ? 1 : 0;
        return nFires;
    };
    auto MakeScene = []
    {
        return std::vector<CTestThing*>{new CTestThing("tower", prSECOND, cbENTITY),
                                        new CTestThing("flame", prSECOND, cbFIRE), new CTestThing("banner")};
    };
    CTempFolder folder;
    const std::string strPath = folder / "effects.sav";
    std::vector<std::string> aListOrder;
    SWorldClock savedClock;
    {
        CAgentTestWorld world;
        std::vector<CTestThing*> apScene = MakeScene();
        apScene.push_back(new CTestThing("smoke", prSECOND, cbFIRE)); // deleted before the save
        CTestThing* pTower = apScene[0];
        CTestThing* pFlame = apScene[1];
        for (CTestThing* pThing : apScene)
            pThing->AddToWorld(CVector3(1, 2, 3), CMatrix3(), CVector3(1, 1, 1), false);
        struct SStep
        {
            const char* pszWhat;
            std::function<void()> fnDo;
            int nFires;
        };
        const SStep aSteps[] = {
            {"nothing attached", [] {}, 0},
            {"three attached",
             [&]
             {
                 for (int i = 1; i < 4; ++i)
                     apScene[i]->AttachTo(pTower);
             },
             2},
            {"the flame detached", [&] { pFlame->DetachFromParent(); }, 1},
            {"the flame detached again", [&] { pFlame->DetachFromParent(); }, 1},
            {"the flame attached again", [&] { pFlame->AttachTo(pTower); }, 2},
            {"the flame attached while attached", [&] { pFlame->AttachToParent(pTower); }, 2},
            {"the smoke deleted", [&] { apScene[3]->Delete(); }, 1},
        };
        for (const SStep& step : aSteps)
        {
            step.fnDo();
            EXPECT_EQ(pTower->GetFireChildCount(), step.nFires) << step.pszWhat;
            EXPECT_EQ(pTower->GetFireChildCount(), Walked(pTower)) << step.pszWhat;
        }
        world.Tick(0.03);
        CDynArray<CAgent*> aAgents(16);
        world.m_pManager->GetAllAgents(aAgents);
        for (CAgent* pAgent : aAgents)
        {
            world.m_aObjects.push_back(pAgent);
            aListOrder.push_back(static_cast<CTestThing*>(pAgent)->m_strName);
        }
        ASSERT_TRUE(SaveWorld(world, strPath));
        savedClock = world.m_Clock;
    }
    CAgentTestWorld world;
    world.m_Clock = savedClock;
    std::vector<CTestThing*> apScene = MakeScene();
    for (const std::string& strName : aListOrder)
        for (CTestThing* pThing : apScene)
            if (pThing->m_strName == strName)
                world.m_aObjects.push_back(pThing);
    ASSERT_TRUE(LoadWorld(world, strPath));
    ASSERT_EQ(apScene[0]->m_aChildren.GetSize(), 2) << "the flame and the banner";
    EXPECT_EQ(apScene[0]->GetFireChildCount(), 1);
}

// One record of a lone scheduled thing, the object list holding it and one other thing.
class AgentLoadDamage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CAgentTestWorld world;
        auto* pThing = new CTestThing("saved", prHALF);
        pThing->AddToWorld(CVector3(1, 2, 3), CMatrix3(), CVector3(1, 1, 1), false);
        auto* pOther = new CTestThing("other");
        pOther->AddRef();
        world.m_aObjects = {pThing, pOther};
        CBinaryFile file;
        ASSERT_TRUE(file.Open(m_strPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(pThing->SaveLoad(file, true));
        ASSERT_TRUE(file.Close());
        m_aGood = ReadBytes(m_strPath);
        pOther->Release();
    }

    // Loads the bytes into a fresh thing; everything it took is let go afterwards.
    bool TryLoad(const std::vector<char>& aBytes)
    {
        WriteBytes(m_strPath, aBytes);
        bool bOk = false;
        auto* pThing = new CTestThing("loaded", prHALF);
        auto* pOther = new CTestThing("other");
        pThing->AddRef();
        pOther->AddRef();
        {
            CAgentTestWorld world;
            world.m_aObjects = {pThing, pOther};
            CBinaryFile file;
            if (file.Open(m_strPath.c_str(), CBinaryFile::OPEN_READ))
                bOk = pThing->SaveLoad(file, false);
            pThing->FreeReferences();
        }
        pThing->Release();
        pOther->Release();
        return bOk;
    }

    static void PutInt(std::vector<char>& aBytes, size_t nOffset, int32_t nValue)
    {
        std::memcpy(aBytes.data() + nOffset, &nValue, 4);
    }

    CTempFolder m_Folder;
    std::string m_strPath = m_Folder / "record.bin";
    std::vector<char> m_aGood;
};

// Record layout: count 0, class bits 4, entry flag 8, row 12, slot 16, parent 20, child count 24.
TEST_F(AgentLoadDamage, BadRowsSlotsCountsAndReferencesFailTheLoad)
{
    ASSERT_TRUE(TryLoad(m_aGood));
    struct SCase
    {
        const char* pszWhat;
        size_t nOffset;
        int32_t nValue;
    };
    const SCase aCases[] = {
        {"row past the table", 12, 6},
        {"negative row", 12, -1},
        {"negative slot", 16, -5},
        {"parent outside the list", 20, 999},
        {"negative child count", 24, -1},
        {"child count beyond the stream", 24, 0x7FFFFFFF},
        {"child count of one too many", 24, 30},
    };
    for (const SCase& c : aCases)
    {
        std::vector<char> aBytes = m_aGood;
        PutInt(aBytes, c.nOffset, c.nValue);
        EXPECT_FALSE(TryLoad(aBytes)) << c.pszWhat;
    }
    // A slot past the ring is clamped: the step may have changed since the save.
    std::vector<char> aBytes = m_aGood;
    PutInt(aBytes, 16, 5000);
    EXPECT_TRUE(TryLoad(aBytes));
}

// Attachments that are no tree: every walk of the tree (updates, visibility, letting go of the
// references) would go round for ever.
TEST_F(AgentLoadDamage, AChildListThatLoopsFailsTheLoad)
{
    // The child count (offset 24) becomes one, with the reference after it; the rest follows.
    auto WithChildren = [this](std::initializer_list<int32_t> aChildren)
    {
        std::vector<char> aBytes(m_aGood.begin(), m_aGood.begin() + 24);
        aBytes.resize(28 + 4 * aChildren.size());
        PutInt(aBytes, 24, int32_t(aChildren.size()));
        size_t nOffset = 28;
        for (int32_t nChild : aChildren)
        {
            PutInt(aBytes, nOffset, nChild);
            nOffset += 4;
        }
        aBytes.insert(aBytes.end(), m_aGood.begin() + 28, m_aGood.end());
        return aBytes;
    };
    ASSERT_TRUE(TryLoad(WithChildren({1}))) << "the other thing as a child";
    EXPECT_FALSE(TryLoad(WithChildren({0}))) << "itself as its own child";
    EXPECT_FALSE(TryLoad(WithChildren({1, 1}))) << "one child listed twice";
    std::vector<char> aOwnParent = m_aGood;
    PutInt(aOwnParent, 20, 0);
    EXPECT_FALSE(TryLoad(aOwnParent)) << "itself as its own parent";
}

TEST_F(AgentLoadDamage, EveryTruncationFailsCleanly)
{
    for (size_t nLength = 0; nLength < m_aGood.size(); ++nLength)
        EXPECT_FALSE(TryLoad(std::vector<char>(m_aGood.begin(), m_aGood.begin() + nLength))) << nLength;
}

TEST(SchedulerSaveLoad, CountsTheStreamCannotHoldFailTheLoad)
{
    CTempFolder folder;
    std::string strPath = folder / "scheduler.bin";
    {
        CAgentTestWorld world;
        CBinaryFile file;
        ASSERT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(world.m_pManager->SaveLoad(file, true));
        ASSERT_TRUE(file.Close());
    }
    std::vector<char> aGood = ReadBytes(strPath);
    ASSERT_EQ(aGood.size(), 4u + 4u + 11u * 4u + 4u);
    struct SCase
    {
        size_t nOffset;
        int32_t nValue;
    };
    const SCase aCases[] = {{0, -1}, {4, -1}, {4, 1000000}, {4, 4}};
    for (const SCase& c : aCases)
    {
        std::vector<char> aBytes = aGood;
        std::memcpy(aBytes.data() + c.nOffset, &c.nValue, 4);
        WriteBytes(strPath, aBytes);
        CAgentTestWorld world;
        CBinaryFile file;
        ASSERT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_READ));
        EXPECT_FALSE(world.m_pManager->SaveLoad(file, false)) << c.nOffset << " = " << c.nValue;
        EXPECT_EQ(world.m_pManager->GetParkedCount(), 0);
    }
}
} // namespace
