#include "AgentTestHarness.h"

#include "things/CThingRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
TEST(ThingRegistry, IdsStartAtOneAndRegisteredIdsMoveTheCounterPastTheirLow28Bits)
{
    CThingRegistry registry;
    EXPECT_EQ(registry.NewId(), 1u);
    EXPECT_EQ(registry.NewId(), 2u);
    CTestThing entity("e", prSECOND, cbENTITY);

    struct SCase
    {
        uint32_t nRegistered;
        uint32_t nNextAfter;
    };
    const SCase aCases[] = {
        {500, 501},               // past the counter
        {5, 501},                 // below it: unchanged
        {0x30000010, 501},        // high bits do not count: low bits 0x10
        {0x1FFFFFFF, 0x10000000}, // low 28 bits 0x0FFFFFFF
    };
    for (const SCase& c : aCases)
    {
        ASSERT_TRUE(registry.AddEntity(&entity, c.nRegistered));
        EXPECT_EQ(registry.GetNextId(), c.nNextAfter) << std::hex << c.nRegistered;
    }
    EXPECT_EQ(registry.NewId(), 0x10000000u);
}

// A loaded game's counter only ever raises the one there is.
TEST(ThingRegistry, RaisingTheCounterNeverLowersIt)
{
    CThingRegistry registry;
    registry.RaiseNextId(40);
    EXPECT_EQ(registry.NewId(), 40u);
    registry.RaiseNextId(12);
    EXPECT_EQ(registry.NewId(), 41u);
    registry.RaiseNextId(0);
    EXPECT_EQ(registry.GetNextId(), 42u);
}

TEST(ThingRegistry, FindsByIdAndKindOnly)
{
    CThingRegistry registry;
    CTestThing entity("e", prSECOND, cbENTITY);
    CTestThing fire("f", prSECOND, cbFIRE);
    uint32_t nEntity = registry.NewId(), nFire = registry.NewId();
    registry.AddEntity(&entity, nEntity);
    registry.AddFire(&fire, nFire);
    // Ids one bucket apart share a chain.
    CTestThing other("o", prSECOND, cbENTITY);
    registry.AddEntity(&other, nEntity + 256);

    EXPECT_EQ(registry.FindEntity(nEntity), &entity);
    EXPECT_EQ(registry.FindEntity(nEntity + 256), &other);
    EXPECT_EQ(registry.FindFire(nFire), &fire);
    EXPECT_EQ(registry.FindFire(nEntity), nullptr);
    EXPECT_EQ(registry.FindEntity(nFire), nullptr);
    EXPECT_EQ(registry.FindEntity(0), nullptr);
    EXPECT_EQ(registry.FindEntity(12345), nullptr);

    registry.Remove(99999); // not registered: nothing changes
    EXPECT_EQ(registry.GetCount(), 3);
    registry.RemoveEntity(nEntity);
    EXPECT_EQ(registry.FindEntity(nEntity), nullptr);
    EXPECT_EQ(registry.FindEntity(nEntity + 256), &other);
    EXPECT_EQ(registry.GetCount(), 2);
}

TEST(ThingRegistry, TheLatestRecordOfAnIdShadowsTheOlder)
{
    CThingRegistry registry;
    CTestThing first("first", prSECOND, cbENTITY);
    CTestThing second("second", prSECOND, cbENTITY);
    registry.AddEntity(&first, 7);
    registry.AddEntity(&second, 7);
    EXPECT_EQ(registry.FindEntity(7), &second);
    registry.Remove(7);
    EXPECT_EQ(registry.FindEntity(7), &first);
}

// A caller keeps what it found while the change count stands, so every registration and removal
// must move it on, and what changes no answer need not.
TEST(ThingRegistry, EveryRegistrationAndRemovalMovesTheChangeCount)
{
    CThingRegistry registry;
    CTestThing entity("e", prSECOND, cbENTITY);
    CTestThing newer("n", prSECOND, cbENTITY);
    CTestThing fire("f", prSECOND, cbFIRE);
    struct SStep
    {
        const char* pszWhat;
        std::function<void()> fnDo;
        bool bMoves;
    };
    const SStep aSteps[] = {
        {"an entity registered", [&] { registry.AddEntity(&entity, 7); }, true},
        {"a fire registered", [&] { registry.AddFire(&fire, 8); }, true},
        {"a record shadowing another", [&] { registry.AddEntity(&newer, 7); }, true},
        {"look-ups",
         [&]
         {
             EXPECT_EQ(registry.FindEntity(7), &newer);
             EXPECT_EQ(registry.FindFire(8), &fire);
             EXPECT_EQ(registry.FindEntity(9), nullptr);
         },
         false},
        {"an unregistered id removed", [&] { registry.Remove(9); }, false},
        {"the shadowing record removed", [&] { registry.RemoveEntity(7); }, true},
        {"the fire removed", [&] { registry.RemoveFire(8); }, true},
    };
    for (const SStep& step : aSteps)
    {
        const uint32_t nBefore = registry.GetChangeCount();
        step.fnDo();
        EXPECT_EQ(registry.GetChangeCount() != nBefore, step.bMoves) << step.pszWhat;
    }
    // Enough registrations to grow the table move it each time.
    for (uint32_t nId = 100; nId < 1200; ++nId)
    {
        const uint32_t nBefore = registry.GetChangeCount();
        ASSERT_TRUE(registry.AddEntity(&entity, nId));
        ASSERT_NE(registry.GetChangeCount(), nBefore) << nId;
    }
}

TEST(ThingRegistry, RemovalsInAnyOrderLeaveEveryOtherRecordFindable)
{
    // Enough records to grow the table several times, a third of them removed in a scattered
    // order; id 42 is registered twice and loses its newer record first.
    CThingRegistry registry;
    CTestThing entity("e", prSECOND, cbENTITY);
    CTestThing newer("n", prSECOND, cbENTITY);
    constexpr uint32_t COUNT = 5000;
    for (uint32_t nId = 1; nId <= COUNT; ++nId)
        ASSERT_TRUE(registry.AddEntity(&entity, nId));
    ASSERT_TRUE(registry.AddEntity(&newer, 42));
    std::vector<bool> abRemoved(COUNT + 1, false);
    for (uint32_t i = 0; i < COUNT; i += 3)
    {
        const uint32_t nId = (COUNT / 2 + i * 7) % COUNT + 1;
        registry.RemoveEntity(nId);
        abRemoved[nId] = true;
    }
    EXPECT_EQ(registry.FindEntity(42), abRemoved[42] ? &entity : &newer);
    for (uint32_t nId = 1; nId <= COUNT; ++nId)
        if (nId != 42)
        {
            EXPECT_EQ(registry.FindEntity(nId), abRemoved[nId] ? nullptr : &entity) << nId;
        }
    for (uint32_t nId = 1; nId <= COUNT; ++nId)
        registry.RemoveEntity(nId);
    EXPECT_EQ(registry.GetCount(), abRemoved[42] ? 0 : 1);
    registry.RemoveEntity(42);
    EXPECT_EQ(registry.GetCount(), 0);
}
} // namespace
