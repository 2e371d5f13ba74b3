// Counted entity lists: every path that adds or drops an element keeps the reference counts
// balanced, and saved lists come back with the same entities, records and counts.

#include "core/CBinaryFile.h"
#include "things/AgentTestHarness.h"
#include "units/CEntityDataVector.h"
#include "units/CEntityVector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Entities held by the test (one reference each) and the saved-game object list that refers to
// them; when the fixture ends every entity must be back to the test's one reference.
class EntityContainers : public ::testing::Test
{
protected:
    // An entity's index here is also its position in the object list, and the tests use that
    // number as the saved reference. The origins fall as the index rises (x = 40, 30, 20, 10), so
    // a nearest-first sort has real work to do.
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
        {
            CEntity* pEntity = new CEntity;
            pEntity->AddRef();
            pEntity->m_vOrigin = CVector3(static_cast<float>(10 * (4 - i)), 0.0f, 0.0f);
            m_apEntities.push_back(pEntity);
        }
        // The object list takes no reference of its own: one pointer on top of the test's hold
        // gives a count of 2, not 3.
        m_World.m_aObjects.assign(m_apEntities.begin(), m_apEntities.end());
        // The test's name is part of the path, so no two tests of this fixture share a saved file.
        // Without XDG_CONFIG_HOME the file goes to /tmp.
        const char* pszFolder = std::getenv("XDG_CONFIG_HOME");
        m_strPath = std::string(pszFolder != nullptr ? pszFolder : "/tmp") + "/entity_containers_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sav";
    }
    // Containers local to a test body are destroyed before this runs, so a count above one is a
    // leaked reference and a count below one is a release too many.
    void TearDown() override
    {
        for (CEntity* pEntity : m_apEntities)
        {
            EXPECT_EQ(pEntity->GetRefCount(), 1) << "a container kept or lost a reference";
            pEntity->Release();
        }
    }

    CEntity* E(int i) { return m_apEntities[i]; }
    int Refs(int i) { return m_apEntities[i]->GetRefCount(); }

    // Works for any container with SaveLoad. The close counts as part of the save, so a file that
    // can't be closed properly fails it too.
    template <class TContainer>
    bool Save(TContainer& container)
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        return container.SaveLoad(file, true) && file.Close();
    }
    template <class TContainer>
    bool Load(TContainer& container)
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_READ);
        return container.SaveLoad(file, false);
    }
    // Writes only the opening marker and raw integers, with no closing marker, so a test can build
    // a list that breaks off or lies about its contents. A failed assertion here leaves only this
    // helper; the calling test goes on.
    void WriteInts(const char* pszMarker, const std::vector<int32_t>& aValues)
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(file.WriteMarker(pszMarker));
        for (int32_t n : aValues)
            ASSERT_TRUE(file.WriteInt(n));
        ASSERT_TRUE(file.Close());
    }

    CAgentTestWorld m_World;
    std::vector<CEntity*> m_apEntities;
    std::string m_strPath;
};

TEST_F(EntityContainers, PointerHoldsOneReferenceAndLetsGo)
{
    {
        CEntityPtr ptr;
        ptr = E(0);
        EXPECT_EQ(Refs(0), 2);
        // Assigning the held entity again must leave the count at 2: neither a second reference
        // nor a lost one.
        ptr = ptr.Get(); // the same entity again
        EXPECT_EQ(Refs(0), 2);
        CEntityPtr copy(ptr);
        EXPECT_EQ(Refs(0), 3);
        ptr = E(1);
        EXPECT_EQ(Refs(0), 2);
        EXPECT_EQ(Refs(1), 2);
        // Clearing the copy drops E(0) to the test's own reference, while ptr still holds E(1)
        // until the block ends.
        copy = nullptr;
        EXPECT_EQ(Refs(0), 1);
    }
}

TEST_F(EntityContainers, VectorAddsRemovesAndKeepsOrder)
{
    CEntityVector v;
    // A refused entity is reported as -1; otherwise Add and AddUnique return the index of the new
    // element. AddUnique also refuses an entity that is already in the list.
    EXPECT_EQ(v.Add(nullptr), -1);
    EXPECT_EQ(v.GetSize(), 0);
    EXPECT_EQ(v.Add(E(0)), 0);
    EXPECT_EQ(v.AddUnique(E(1)), 1);
    EXPECT_EQ(v.AddUnique(E(0)), -1);
    EXPECT_EQ(v.AddUnique(nullptr), -1);
    EXPECT_EQ(Refs(0), 2);
    v.InsertAt(1, E(2));
    // Inserting null is ignored. If it took a place, the size below would be 5 and every later
    // index would shift.
    v.InsertAt(0, nullptr);
    v.Add(E(3));
    ASSERT_EQ(v.GetSize(), 4); // 0 2 1 3
    EXPECT_EQ(v.Find(E(2)), 1);
    EXPECT_EQ(v.Find(nullptr), -1);
    EXPECT_TRUE(v.Remove(E(2)));
    EXPECT_FALSE(v.Remove(E(2)));
    EXPECT_EQ(Refs(2), 1);
    ASSERT_EQ(v.GetSize(), 3);
    EXPECT_EQ(v.GetAt(0), E(0));
    EXPECT_EQ(v.GetAt(1), E(1));
    EXPECT_EQ(v.GetAt(2), E(3));

    CEntityVector copy(v);
    // The test, v and copy each hold E(0), which makes 3.
    EXPECT_EQ(Refs(0), 3);
    CEntityVector other;
    other.Add(E(2));
    other = v; // lets go of E(2)
    EXPECT_EQ(Refs(2), 1);
    // The test, v, copy and other each hold E(1).
    EXPECT_EQ(Refs(1), 4);
    // Unlike operator=, Assign keeps the three elements already there, so other holds each entity
    // twice. RemoveAll must then give back both references, taking E(1) from 5 to 3.
    other.Assign(v); // appends without letting go
    EXPECT_EQ(other.GetSize(), 6);
    other.RemoveAll();
    EXPECT_EQ(other.GetSize(), 0);
    EXPECT_EQ(Refs(1), 3);
}

TEST_F(EntityContainers, VectorSortsNearestFirst)
{
    CEntityVector v;
    for (int i = 0; i < 4; ++i)
        v.Add(E(i)); // origins at x = 40, 30, 20, 10
    // From x = 12 the distances are 28, 18, 8 and 2, so the order is reversed.
    v.SortByDistance(CVector3(12.0f, 0.0f, 0.0f));
    const int aExpected[] = {3, 2, 1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v.GetAt(i), E(aExpected[i])) << i;
}

TEST_F(EntityContainers, PurgeDropsRemovedAlwaysAndDyingOnRequest)
{
    // Dying and removed are separate flags in separate words. PurgeDead(false) looks only at the
    // removed one, while PurgeDead(true) drops dying entities as well.
    E(1)->m_dwEntityFlags |= efDEAD; // dying
    E(2)->m_dwFlags |= tfREMOVED;
    CEntityVector v;
    for (int i = 0; i < 4; ++i)
        v.Add(E(i));
    v.PurgeDead(false);
    ASSERT_EQ(v.GetSize(), 3);
    EXPECT_EQ(v.Find(E(2)), -1);
    EXPECT_EQ(v.Find(E(1)), 1);
    v.PurgeDead(true);
    ASSERT_EQ(v.GetSize(), 2);
    EXPECT_EQ(v.GetAt(0), E(0));
    EXPECT_EQ(v.GetAt(1), E(3));
    E(1)->m_dwEntityFlags = 0;
    E(2)->m_dwFlags &= ~tfREMOVED;
}

TEST_F(EntityContainers, PurgeOfRecordsKeepsWhatTheDataSays)
{
    CDataEntityVector<SBuildOrder> orders;
    SBuildOrder custom;
    custom.m_nCount = 3;
    SBuildOrder drifted; // a place this close to zero still counts as the default
    drifted.m_fX = 0.0005f;
    orders.AddData(SBuildOrder());
    orders.AddData(custom);
    orders.AddData(drifted);
    orders.AddData(SBuildOrder());
    for (int i = 0; i < 4; ++i)
        orders.SetEntity(i, E(i));
    EXPECT_EQ(Refs(0), 2);
    E(0)->m_dwEntityFlags |= efDEAD;
    E(1)->m_dwEntityFlags |= efDEAD;
    E(2)->m_dwFlags |= tfREMOVED;
    // A record goes only if its entity is dead or removed and its data is the default. Record 0
    // goes, record 1 stays without its entity because its count is 3, record 2 goes because 0.0005
    // counts as zero, and record 3 stays because its entity lives.
    orders.PurgeDead();
    ASSERT_EQ(orders.GetSize(), 2);
    EXPECT_EQ(orders.GetEntity(0), nullptr);
    EXPECT_EQ(orders.GetDataPtr(0)->m_nCount, 3);
    EXPECT_EQ(orders.GetEntity(1), E(3));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Refs(i), 1) << i;
    orders.SetEntity(1, nullptr);
    E(0)->m_dwEntityFlags = 0;
    E(1)->m_dwEntityFlags = 0;
    E(2)->m_dwFlags &= ~tfREMOVED;

    // Points and gunner slots are default only when every field is zero.
    CDataEntityVector<CVector3> places;
    places.AddData(CVector3(0.0f, 0.0f, 0.0f));
    // Even smaller than the drift forgiven in a build order above, yet a point has no such
    // tolerance, so this record outlives its entity.
    places.AddData(CVector3(0.0f, 0.0001f, 0.0f));
    places.SetEntity(0, E(0));
    places.SetEntity(1, E(0));
    E(0)->m_dwEntityFlags |= efDEAD;
    places.PurgeDead();
    ASSERT_EQ(places.GetSize(), 1);
    EXPECT_EQ(places.GetEntity(0), nullptr);
    E(0)->m_dwEntityFlags = 0;
}

TEST_F(EntityContainers, GunnerSlotsFindByEntity)
{
    CDataEntityVector<SGunnerSlot> gunners;
    SGunnerSlot slot;
    slot.m_aValues[2] = 7;
    gunners.AddData(SGunnerSlot());
    gunners.AddData(slot);
    gunners.SetEntity(1, E(2));
    SGunnerSlot found;
    EXPECT_EQ(gunners.Find(E(2)), 1);
    EXPECT_EQ(gunners.Find(E(3)), -1);
    ASSERT_TRUE(gunners.GetDataOf(E(2), found));
    EXPECT_EQ(found.m_aValues[2], 7);
    // Record 0 has no entity, but asking for null must not match it.
    EXPECT_FALSE(gunners.GetDataOf(nullptr, found));
    EXPECT_FALSE(gunners.GetDataOf(E(3), found));
    // Record 1 moves down to index 0 and its entity must move with it.
    gunners.RemoveAt(0);
    EXPECT_EQ(gunners.GetEntity(0), E(2));
    gunners.RemoveAll();
    EXPECT_EQ(gunners.GetSize(), 0);
}

TEST_F(EntityContainers, GrowingKeepsRecordsAndDefaults)
{
    CDataEntityVector<SBuildOrder> orders;
    for (int i = 0; i < 25; ++i)
    {
        SBuildOrder order;
        order.m_nCount = i;
        // AddData returns the new size, not the index of the record as CEntityVector::Add does.
        EXPECT_EQ(orders.AddData(order), i + 1);
    }
    orders.SetEntity(24, E(0));
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(orders.GetDataPtr(i)->m_nCount, i);
    EXPECT_EQ(orders.GetEntity(24), E(0));
}

TEST_F(EntityContainers, SavedListsComeBackAndLoadReleasesOldContents)
{
    CEntityVector v;
    v.Add(E(2));
    v.Add(E(0));
    ASSERT_TRUE(Save(v));
    CEntityVector loaded;
    loaded.Add(E(3)); // old contents, let go by the load
    loaded.Add(E(2));
    ASSERT_TRUE(Load(loaded));
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded.GetAt(0), E(2));
    EXPECT_EQ(loaded.GetAt(1), E(0));
    EXPECT_EQ(Refs(3), 1);
    // Held by the test, v and loaded. E(2) was also in the old contents, so the load must release
    // that reference as well as take the new one.
    EXPECT_EQ(Refs(2), 3);

    CDataEntityVector<SBuildOrder> orders;
    SBuildOrder order;
    order.m_fY = 4.5f;
    orders.AddData(order);
    orders.AddData(SBuildOrder()); // a null entity goes through the save as null
    orders.SetEntity(0, E(1));
    ASSERT_TRUE(Save(orders));
    CDataEntityVector<SBuildOrder> loadedOrders;
    loadedOrders.AddData(SBuildOrder());
    loadedOrders.SetEntity(0, E(3));
    ASSERT_TRUE(Load(loadedOrders));
    ASSERT_EQ(loadedOrders.GetSize(), 2);
    EXPECT_EQ(loadedOrders.GetEntity(0), E(1));
    EXPECT_EQ(loadedOrders.GetDataPtr(0)->m_fY, 4.5f);
    EXPECT_EQ(loadedOrders.GetEntity(1), nullptr);
    // 5 is the priority a default build order carries, so the record's data survives even where
    // its entity is null.
    EXPECT_EQ(loadedOrders.GetDataPtr(1)->m_nPriority, 5);
    EXPECT_EQ(Refs(1), 3);
    EXPECT_EQ(Refs(3), 1);
}

// Damaged lists fail without leaking or over-releasing what was loaded before the fault.
TEST_F(EntityContainers, DamagedSavedListsFail)
{
    struct SCase
    {
        const char* pszName;
        std::vector<int32_t> aValues; // after the opening marker
    };
    // The first integer is the count and the rest are positions in the object list, which has four
    // entries. Several cases name valid entities before the fault; TearDown shows that those
    // references were given back.
    const SCase aCases[] = {
        {"negative count", {-1}},
        {"count beyond the bytes left", {1000, 0, 1}},
        {"reference out of range", {2, 0, 17}},
        {"negative reference", {2, 1, -5}},
        {"truncated", {3, 0, 1}},
        {"no closing marker", {1, 0}},
    };
    for (const SCase& c : aCases)
    {
        WriteInts("CEntityVector", c.aValues);
        CEntityVector v;
        EXPECT_FALSE(Load(v)) << c.pszName;
    }
    // One entity, then a single integer where a whole build order should follow.
    WriteInts("CDataEntityVector", {1, 0, 37});
    CDataEntityVector<SBuildOrder> orders;
    EXPECT_FALSE(Load(orders)) << "short data part";
    WriteInts("CEntityVector", {1, 0});
    CDataEntityVector<SGunnerSlot> gunners;
    EXPECT_FALSE(Load(gunners)) << "wrong marker";
}

// Values stay with their entities through removal, purge and sort; a new entry takes the default.
TEST_F(EntityContainers, DataVectorKeepsEachValueWithItsEntity)
{
    CEntityDataVector v(5);
    EXPECT_EQ(v.Add(nullptr), -1);
    EXPECT_EQ(v.Add(E(0)), 0);
    EXPECT_EQ(v.AddWithValue(E(1), 2), 1);
    EXPECT_EQ(v.AddUnique(E(0)), -1) << "held already";
    EXPECT_EQ(v.Add(E(2)), 2);
    EXPECT_EQ(v.AddWithValue(E(3), 4), 3);
    int32_t nValue = -1;
    EXPECT_TRUE(v.GetValue(E(0), nValue));
    EXPECT_EQ(nValue, 5);
    EXPECT_FALSE(v.GetValue(nullptr, nValue));
    EXPECT_TRUE(v.SetValue(E(2), 0));

    // Origins run 40, 30, 20, 10: nearest first reverses the list, values travelling along.
    v.SortByDistance(CVector3(0.0f, 0.0f, 0.0f));
    // Before the sort E(0) to E(3) carry 5, 2, 0 and 4, where 5 is the default given to the
    // constructor and 0 was set over it.
    const int32_t anSorted[] = {4, 0, 2, 5};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v.GetAt(i), E(3 - i));
        EXPECT_EQ(v.GetValue(i), anSorted[i]) << i;
    }

    E(1)->m_dwEntityFlags |= efDEAD;
    // Takes out E(1) with its value 2. Removing E(3) then takes the 4, which leaves E(2) with 0
    // and E(0) with 5.
    v.PurgeDead(true);
    EXPECT_TRUE(v.Remove(E(3)));
    ASSERT_EQ(v.GetSize(), 2);
    EXPECT_EQ(v.GetAt(0), E(2));
    EXPECT_EQ(v.GetValue(0), 0);
    EXPECT_EQ(v.GetAt(1), E(0));
    EXPECT_EQ(v.GetValue(1), 5);
    v.RemoveAllWithValues();
    E(1)->m_dwEntityFlags &= ~efDEAD;
}

// A saved reference that names nothing (its thing was not saved) goes with the value at its own
// index, not the last one; a value count that differs from the entity count is damage.
TEST_F(EntityContainers, SavedDataVectorDropsAnUnsavedReferenceWithItsValue)
{
    CEntityDataVector v(1);
    v.AddWithValue(E(0), 10);
    v.AddWithValue(E(1), 11);
    v.AddWithValue(E(2), 12);
    // Written by hand to show the layout: the outer marker, the entity list between its own two
    // markers, the value array, then the outer marker again.
    CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
    ASSERT_TRUE(file.WriteMarker("CEntityDataVector"));
    ASSERT_TRUE(file.WriteMarker("CEntityVector"));
    for (int32_t n : {3, 0, -1, 2}) // the middle thing was not saved
        ASSERT_TRUE(file.WriteInt(n));
    ASSERT_TRUE(file.WriteMarker("CEntityVector"));
    CDynArray<int32_t> aValues(10);
    for (int32_t n : {10, 11, 12})
        aValues.Add(n);
    ASSERT_TRUE(aValues.SaveLoad(file, true));
    ASSERT_TRUE(file.WriteMarker("CEntityDataVector"));
    ASSERT_TRUE(file.Close());

    CEntityDataVector loaded(1);
    ASSERT_TRUE(Load(loaded));
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded.GetAt(0), E(0));
    EXPECT_EQ(loaded.GetValue(0), 10);
    EXPECT_EQ(loaded.GetAt(1), E(2));
    // Had the last value been dropped instead of the middle one, E(2) would carry 11 here.
    EXPECT_EQ(loaded.GetValue(1), 12);

    ASSERT_TRUE(Save(v));
    CEntityDataVector again(1);
    ASSERT_TRUE(Load(again));
    ASSERT_EQ(again.GetSize(), 3);
    EXPECT_EQ(again.GetValue(1), 11);

    // Two entities and three values.
    CBinaryFile damaged(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
    ASSERT_TRUE(damaged.WriteMarker("CEntityDataVector") && damaged.WriteMarker("CEntityVector"));
    for (int32_t n : {2, 0, 1})
        ASSERT_TRUE(damaged.WriteInt(n));
    ASSERT_TRUE(damaged.WriteMarker("CEntityVector") && aValues.SaveLoad(damaged, true) &&
                damaged.WriteMarker("CEntityDataVector") && damaged.Close());
    // The list still holds three entities from the load before, so the failure must release those
    // as well as the two just read.
    EXPECT_FALSE(Load(again));
    EXPECT_EQ(again.GetSize(), 0) << "a failed load keeps nothing";
    v.RemoveAllWithValues();
    loaded.RemoveAllWithValues();
}

} // namespace
