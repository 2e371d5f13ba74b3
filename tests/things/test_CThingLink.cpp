// The counted thing link of the terrain morphs: references taken and dropped, and its saved form.

#include "AgentTestHarness.h"

#include "core/CBinaryFile.h"
#include "platform/TempFolder.h"
#include "support/WorldLinksRelay.h"
#include "things/CThingLink.h"
#include "things/WorldLinks.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Saved-object references as positions in a list of our own.
std::vector<CRefCounted*> g_aObjects;

// Saves an object as its position in g_aObjects and loads it by looking that position up. Null, or
// an object that is not in the list, is saved as -1, which loads as null and still counts as
// success.
bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave)
{
    int32_t nIndex = -1;
    if (bSave)
    {
        for (size_t i = 0; i < g_aObjects.size(); ++i)
            if (g_aObjects[i] == pObject)
                nIndex = static_cast<int32_t>(i);
        return file.SaveLoadInt(nIndex, true);
    }
    pObject = nullptr;
    // The range is checked before the list is indexed: with one object in it, only -1 and 0 pass.
    // A failed read or a position outside the range returns false with pObject already null.
    if (!file.SaveLoadInt(nIndex, false) || nIndex < -1 || nIndex >= static_cast<int32_t>(g_aObjects.size()))
        return false;
    if (nIndex >= 0)
    {
        pObject = g_aObjects[nIndex];
        // The loaded pointer carries a reference of its own, which whoever receives it has to
        // release.
        pObject->AddRef();
    }
    return true;
}

// Holds one reference to m_pThing for the whole test, so no link can destroy it by dropping its
// own. Expected counts are therefore 1 plus the links holding the thing at that moment.
class ThingLinkTest : public testing::Test
{
protected:
    ThingLinkTest()
    {
        m_pThing = new CTestThing("author");
        m_pThing->AddRef(); // the test's own
    }
    ~ThingLinkTest() override
    {
        // The list holds plain pointers without references, so it is emptied before the thing may
        // go and no later test finds old entries.
        g_aObjects.clear();
        m_pThing->Release();
    }

    struct SRefs : CWorldLinksRelay
    {
        bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave) override
        {
            // The :: is needed: the bare name would find this member again and recurse without
            // end.
            return ::SaveLoadRef(pObject, file, bSave);
        }
    } m_Refs;
    CTestThing* m_pThing;
};

TEST_F(ThingLinkTest, LinksCountTheirReferences)
{
    {
        CThingLink empty;
        EXPECT_EQ(empty.m_pThing, nullptr);
        EXPECT_EQ(empty.m_nValueA, 0);
        EXPECT_EQ(empty.m_fValue, -1.0f);
        EXPECT_EQ(empty.m_nValueB, -1);
        empty.Release(); // nothing to drop
        empty.ReleaseIfRemoved();

        CThingLink link(m_pThing, 3, 25.0f, 7);
        EXPECT_EQ(m_pThing->GetRefCount(), 2);
        CThingLink copy(link);
        EXPECT_EQ(m_pThing->GetRefCount(), 3);
        EXPECT_EQ(copy.m_pThing, m_pThing);
        EXPECT_EQ(copy.m_nValueA, 3);
        EXPECT_EQ(copy.m_fValue, 25.0f);
        EXPECT_EQ(copy.m_nValueB, 7);
        copy.Release();
        EXPECT_EQ(copy.m_pThing, nullptr);
        EXPECT_EQ(copy.m_fValue, 25.0f); // the values stay
        EXPECT_EQ(m_pThing->GetRefCount(), 2);
        // A thing still in the world is kept; one taken out is let go.
        link.ReleaseIfRemoved();
        EXPECT_EQ(link.m_pThing, m_pThing);
        // Only the flag is set here; the fixture's reference keeps the thing alive after the link
        // lets go.
        m_pThing->m_dwFlags |= tfREMOVED;
        link.ReleaseIfRemoved();
        EXPECT_EQ(link.m_pThing, nullptr);
        EXPECT_EQ(m_pThing->GetRefCount(), 1);
        // Left holding its reference at the end of the block. The other links are empty by then,
        // so the fall from 2 to 1 checked below is this destructor's work.
        CThingLink last(m_pThing, 0, 0.0f, 0);
        EXPECT_EQ(m_pThing->GetRefCount(), 2);
    }
    // The destructor dropped the last link's reference.
    EXPECT_EQ(m_pThing->GetRefCount(), 1);
}

TEST_F(ThingLinkTest, ASavedLinkComesBackWithItsThingAndValues)
{
    CTempFolder folder;
    const std::string sPath = folder / "link.sav";
    g_aObjects = {m_pThing};
    {
        CThingLink link(m_pThing, -4, 12.5f, 9);
        CThingLink none(nullptr, 1, 2.0f, 3);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(link.SaveLoad(file, true));
        ASSERT_TRUE(none.SaveLoad(file, true));
    }
    ASSERT_EQ(m_pThing->GetRefCount(), 1);
    {
        CThingLink loaded(m_pThing, 0, 0.0f, 0); // its reference is dropped by the load
        CThingLink loadedNone;
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        // Loads follow the order of the saves, as both links share one file.
        ASSERT_TRUE(loaded.SaveLoad(file, false));
        ASSERT_TRUE(loadedNone.SaveLoad(file, false));
        EXPECT_EQ(loaded.m_pThing, m_pThing);
        EXPECT_EQ(loaded.m_nValueA, -4);
        EXPECT_EQ(loaded.m_fValue, 12.5f);
        EXPECT_EQ(loaded.m_nValueB, 9);
        // The fixture's reference plus the loaded one; had the load kept the link's earlier
        // reference, this would be 3.
        EXPECT_EQ(m_pThing->GetRefCount(), 2);
        EXPECT_EQ(loadedNone.m_pThing, nullptr);
        EXPECT_EQ(loadedNone.m_nValueB, 3);
        // Cut short, the load fails.
        CThingLink cut;
        // Both saved links have been read, so nothing is left for a third.
        EXPECT_FALSE(cut.SaveLoad(file, false));
    }
    EXPECT_EQ(m_pThing->GetRefCount(), 1);
}

TEST_F(ThingLinkTest, ASavedObjectThatIsNoThingIsRefused)
{
    CTempFolder folder;
    const std::string sPath = folder / "link.sav";
    auto* pAgent = new CTestAgent("agent");
    pAgent->AddRef();
    // Position 0 now gives an agent that is no thing: SaveLoadRef accepts it, so the refusal has
    // to come from the link.
    g_aObjects = {pAgent};
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        int32_t aWords[] = {0, 1, 0, 1};
        for (int32_t& n : aWords)
            ASSERT_TRUE(file.SaveLoadInt(n, true));
    }
    CThingLink link;
    CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
    EXPECT_FALSE(link.SaveLoad(file, false));
    EXPECT_EQ(link.m_pThing, nullptr);
    // A reference taken during the refused load and not given back would leave 2 here.
    EXPECT_EQ(pAgent->GetRefCount(), 1);
    pAgent->Release();
}

} // namespace
