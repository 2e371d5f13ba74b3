// The ignore predicates of ray casts: line of fire, hidden units and cursor picking, each as a
// table of things and whether the predicate lets the ray pass through them.

#include "world/WorldTestBed.h"

#include "things/RayFilters.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Fixture that pairs each box with a traits record kept in the test bed's host under the box's
// pointer. A test describes a thing by its traits, lists it with the expected answer, and Check
// calls the predicate on it directly; only the last test casts a real ray.
class RayFilters : public testing::Test
{
protected:
    RayFilters()
    {
        // Loading comes first because things are placed in the loaded world. The check below is an
        // EXPECT because a fatal ASSERT returns from its function, which a constructor does not
        // allow.
        m_Bed.LoadSampleArea();
        EXPECT_TRUE(m_Bed.m_World.IsLoaded());
    }

    // Makes a box 10 further along x than the one before, so names and places differ within a
    // test: the first is "thing110" at x = 110, the next "thing120" at x = 120.
    CBoxThing* Thing(const SEntityTraits& traits, uint32_t dwBits = cbENTITY,
                     const CVector3& vExtents = CVector3(1.0f, 1.0f, 1.0f))
    {
        m_fX += 10.0f;
        CBoxThing* pThing = m_Bed.AddBox("thing" + std::to_string(static_cast<int>(m_fX)),
                                         CVector3(m_fX, 100.0f, 5.0f), vExtents, dwBits);
        // The host holds its own copy, so changing the caller's traits afterwards has no effect; a
        // later change must be written to this entry.
        m_Bed.m_Host.m_Traits[pThing] = traits;
        return pThing;
    }

    // Base for the cases: only side and mobility vary, and whatever is not set here keeps its
    // default until a test changes it.
    static SEntityTraits Unit(int nOwner, bool bCanMove)
    {
        SEntityTraits traits;
        traits.m_nOwner = nOwner;
        traits.m_bCanMove = bCanMove;
        traits.m_bHasHitPoints = true;
        traits.m_bHasModel = true;
        return traits;
    }

    struct SCase
    {
        const char* m_pszName;
        CThing* m_pThing;
        bool m_bIgnored;
    };

    // A null predicate ends only this call, before it could be called through; the test that
    // called Check goes on.
    static void Check(PFNRayIgnore pfnFilter, const std::vector<SCase>& aCases)
    {
        ASSERT_NE(pfnFilter, nullptr);
        for (const SCase& c : aCases)
            EXPECT_EQ(pfnFilter(c.m_pThing), c.m_bIgnored) << c.m_pszName;
    }

    CWorldTestBed m_Bed;
    // Where the last thing was put. It is raised before use, and each test starts again from 100
    // with a fresh fixture.
    float m_fX = 100.0f;
};

TEST_F(RayFilters, TheLineOfFirePassesMissilesOwnMovingUnitsAndRelatives)
{
    // The author is on side 3 and the shooter on side 1, so the two sides can be told apart:
    // moving units of either are passed, those of side 2 are not.
    SEntityTraits author = Unit(3, false);
    CBoxThing* pAuthor = Thing(author);
    SEntityTraits shooter = Unit(1, true);
    shooter.m_pAuthor = pAuthor;
    CBoxThing* pShooter = Thing(shooter);

    // Rider and gunner are both moving units of side 2 on the same parent and differ only in
    // m_bHasAI, so that flag alone decides between them.
    CBoxThing* pParent = Thing(Unit(2, false));
    CBoxThing* pRider = Thing(Unit(2, true));
    pRider->AttachTo(pParent);
    SEntityTraits gunner = Unit(2, true);
    gunner.m_bHasAI = true;
    CBoxThing* pGunner = Thing(gunner);
    pGunner->AttachTo(pParent);
    // An immobile unit of a foreign side, which leaves the creator link as the reason for it to be
    // passed.
    CBoxThing* pMade = Thing(Unit(2, false));
    pMade->SetCreator(pShooter);

    Check(MakeRayFilterShot(pShooter), {
                                           {"missile", Thing(Unit(2, true), cbENTITY | cbMISSILE), true},
                                           {"attached without an AI", pRider, true},
                                           {"attached with an AI", pGunner, false},
                                           {"own moving unit", Thing(Unit(1, true)), true},
                                           {"own building", Thing(Unit(1, false)), false},
                                           {"moving unit of the author's side", Thing(Unit(3, true)), true},
                                           {"enemy moving unit", Thing(Unit(2, true)), false},
                                           {"made by the shooter", pMade, true},
                                           {"the shooter", pShooter, true},
                                           {"not an entity", Thing(SEntityTraits(), cbTHING), false},
                                       });
    // Without a subject there is no predicate at all, so both makers return null.
    EXPECT_EQ(MakeRayFilterShot(nullptr), nullptr);
    EXPECT_EQ(MakeRayFilterShotLarge(nullptr), nullptr);

    // A missile passes its side's moving units except those of its launcher's own tree.
    SEntityTraits launcher = Unit(1, false);
    CBoxThing* pLauncher = Thing(launcher);
    CBoxThing* pCrew = Thing(Unit(1, true));
    // The crew gets an AI because an attached thing without one is passed, as the rider above was.
    // What is left to stop the ray is its place in the launcher's tree, although its side and
    // mobility match the unit elsewhere.
    SEntityTraits crewTraits = Unit(1, true);
    crewTraits.m_bHasAI = true;
    m_Bed.m_Host.m_Traits[pCrew] = crewTraits;
    pCrew->AttachTo(pLauncher);
    SEntityTraits arrow = Unit(1, true);
    arrow.m_pAuthor = pLauncher;
    CBoxThing* pArrow = Thing(arrow, cbENTITY | cbMISSILE);
    Check(MakeRayFilterShot(pArrow), {
                                         {"own moving unit elsewhere", Thing(Unit(1, true)), true},
                                         {"own crew of the launcher", pCrew, false},
                                         {"enemy", Thing(Unit(2, true)), false},
                                     });

    // The large version first passes things below 4 in every extent.
    Check(MakeRayFilterShotLarge(pShooter),
          {
              {"small enemy", Thing(Unit(2, false)), true},
              {"tall enemy", Thing(Unit(2, false), cbENTITY, CVector3(1.0f, 1.0f, 4.5f)), false},
              {"large own moving unit", Thing(Unit(1, true), cbENTITY, CVector3(5.0f, 5.0f, 5.0f)), true},
          });
}

TEST_F(RayFilters, HiddenAndPickingFilters)
{
    SEntityTraits hidden = Unit(2, true);
    hidden.m_bHidden = hidden.m_bHiddenFromLocal = true;
    // m_bHidden without m_bHiddenFromLocal is not enough for the ray to pass.
    SEntityTraits shownSite = Unit(0, false);
    shownSite.m_bHidden = true; // its owner's local player sees it
    Check(MakeRayFilterHidden(), {
                                     {"hidden from us", Thing(hidden), true},
                                     {"hidden from others", Thing(shownSite), false},
                                     {"plain", Thing(Unit(1, true)), false},
                                     {"not an entity", Thing(SEntityTraits(), cbTHING), false},
                                 });

    auto Traits = [](const std::function<void(SEntityTraits&)>& fnSet)
    {
        SEntityTraits traits = Unit(1, false);
        fnSet(traits);
        return traits;
    };
    // Opacity 0.9 alone still stops the ray; it passes when the thing is also built, or in the 0.5
    // case hidden. At 0.95 a built thing stops it again, so the limit lies between 0.9 and 0.95.
    const SEntityTraits faded = Traits([](SEntityTraits& t) { t.m_fOpacity = 0.9f; });
    const SEntityTraits fadedBuilt = Traits([](SEntityTraits& t) { t.m_fOpacity = 0.9f, t.m_bBuilt = true; });
    const SEntityTraits fadedHidden =
        Traits([](SEntityTraits& t) { t.m_fOpacity = 0.5f, t.m_bHidden = t.m_bHiddenFromLocal = true; });
    const SEntityTraits solidBuilt =
        Traits([](SEntityTraits& t) { t.m_fOpacity = 0.95f, t.m_bBuilt = true; });
    // Built and at opacity 0.1 it would count as faded, but without a model it stops the ray all
    // the same.
    const SEntityTraits modelless =
        Traits([](SEntityTraits& t) { t.m_bHasModel = false, t.m_fOpacity = 0.1f, t.m_bBuilt = true; });
    const SEntityTraits unpickable = Traits([](SEntityTraits& t) { t.m_bPickable = false; });
    // Kept in a variable because the unit-picking predicate must give the same answers for these
    // seven.
    const std::vector<SCase> aPick = {
        {"missile", Thing(Unit(1, true), cbENTITY | cbMISSILE), true},
        {"faded", Thing(faded), false},
        {"faded and built", Thing(fadedBuilt), true},
        {"faded and hidden", Thing(fadedHidden), true},
        {"solid and built", Thing(solidBuilt), false},
        {"without a model", Thing(modelless), false},
        {"nothing to pick", Thing(unpickable), true},
    };
    Check(MakeRayFilterPick(), aPick);

    // Wood and stone sources are looked through; an iron mine, a worker or a medic is not.
    std::vector<SCase> aUnits = aPick;
    for (int nKind : {1, 2, 3})
    {
        SEntityTraits traits = Unit(-1, false);
        traits.m_nResourceIssue = nKind;
        aUnits.push_back(
            {nKind == 3 ? "an iron source" : "a wood or stone source", Thing(traits), nKind != 3});
    }
    for (int nClass : {1, 2})
    {
        SEntityTraits traits = Unit(1, false);
        traits.m_nUnitClass = nClass;
        aUnits.push_back({"a worker or a medic", Thing(traits), false});
    }
    // Twelve cases: the seven shared ones, three resource kinds and two unit classes.
    Check(MakeRayFilterPickUnits(), aUnits);
}

// A cast reads the line of fire's subject afresh: a predicate kept from one cast to the next sees
// the subject as it is at each, here after it changed sides.
TEST_F(RayFilters, TheLineOfFireReadsItsSubjectAtEachCast)
{
    CBoxThing* pShooter = Thing(Unit(1, true));
    CBoxThing* pUnit = Thing(Unit(1, true));
    // The ray runs along x from 4 before the unit to 4 past it. With things 10 apart it starts 6
    // beyond the shooter, so only the unit is in its way.
    const CVector3 vFrom = pUnit->m_vPosition - CVector3(4.0f, 0.0f, 0.0f);
    const CVector3 vTo = pUnit->m_vPosition + CVector3(4.0f, 0.0f, 0.0f);
    const auto stopsAtUnit = [&](PFNRayIgnore pfnIgnore)
    {
        CThing* pHit = nullptr;
        return m_Bed.Grid().RayCast(vFrom, vTo, RAY_THINGS, pfnIgnore, nullptr, nullptr, &pHit) &&
               pHit == pUnit;
    };
    // Made once and used for both casts; making it again after the change would not show whether
    // the side is read at each cast.
    const PFNRayIgnore pfnShot = MakeRayFilterShot(pShooter);
    EXPECT_FALSE(stopsAtUnit(pfnShot)) << "its own side's moving unit";
    m_Bed.m_Host.m_Traits[pShooter].m_nOwner = 2;
    EXPECT_TRUE(stopsAtUnit(pfnShot)) << "after the shooter changed sides";
}
} // namespace
