// The world's developer commands: camera jumps to places and units, harming, destroying and
// training the unit under the cursor, a test car, two ray-cast self-tests and the scheduler's step.
// They act on the local world at once and send nothing over the network.

#include "core/CConsole.h"
#include "core/Math.h"
#include "core/Random.h"
#include "landscape/CLandscape.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/CThingRegistry.h"
#include "things/CUpdateManager.h"
#include "things/WorldLinks.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{

// Commands that use the simulation's generator with a fixed seed hand it back as they found it,
// so that a replay or a network game does not drift because a developer ran a test.
class CRandomSeedGuard
{
public:
    // The initializer reads the old seed before the body sets the new one; the other way round,
    // the fixed seed would be saved and the simulation's own lost.
    explicit CRandomSeedGuard(uint32_t nSeed) : m_nSaved(GetRandomSeed()) { SetRandomSeed(nSeed); }
    // Being a destructor, it hands the seed back on every return path of the scope that holds the
    // guard.
    ~CRandomSeedGuard() { SetRandomSeed(m_nSaved); }
    // A copy would put the saved seed back a second time, at whatever later moment it died, and
    // rewind draws made in between.
    CRandomSeedGuard(const CRandomSeedGuard&) = delete;
    CRandomSeedGuard& operator=(const CRandomSeedGuard&) = delete;

private:
    uint32_t m_nSaved;
};

// With a fixed seed two runs over the same world cast the same rays, so their printed hits and
// totals can be compared.
constexpr uint32_t SELF_TEST_SEED = 235;
constexpr float RANDOM_SCALE = 1.0f / 32768.0f;

// Scales one draw by 1/32768: a draw of 16384 gives 0.5, and 32767 gives just under 1.
float NextUnit()
{
    return float(NextRandom()) * RANDOM_SCALE;
}

// A point of the box from three numbers drawn z, y, x.
CVector3 RandomPoint(const SBoundingBox& box)
{
    CVector3 v;
    // Three separate statements fix the draw order. As constructor arguments the three calls could
    // be evaluated in any order, and the same seed could give other points with another compiler.
    v.z = box.m_vMin.z + NextUnit() * (box.m_vMax.z - box.m_vMin.z);
    v.y = box.m_vMin.y + NextUnit() * (box.m_vMax.y - box.m_vMin.y);
    v.x = box.m_vMin.x + NextUnit() * (box.m_vMax.x - box.m_vMin.x);
    return v;
}

// Returns a reference so that the self-test can overwrite one coordinate by index; an index other
// than 0 or 1 means z.
float& Axis(CVector3& v, int i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

// A factor that rounds to 1 in single precision: the coordinate it multiplies stays where it was
// in float, yet goes through the arithmetic of a general ray.
float NearOne()
{
    // For draws from 0 to 32767, e runs from -1e-12 to just under +1e-12. Neighbouring floats at 1
    // lie about 1e-7 apart, so the sum is rounded to exactly 1.0f. The call still uses up one
    // draw, which counts for the sequence of later rays.
    const double e = double(NextRandom()) * 2e-12 * (1.0 / 32768.0) - 1e-12;
    return float(1.0 + e);
}

} // namespace

// Turns the context registered with each command back into the world, and gives null while no
// world is loaded, so that a handler needs a single test before it touches the grid or the
// landscape.
CWorld* CWorld::FromContext(void* pContext)
{
    CWorld* pWorld = static_cast<CWorld*>(pContext);
    return pWorld != nullptr && pWorld->m_bLoaded ? pWorld : nullptr;
}

void CWorld::RegisterDebugCommands(CConsole* pConsole)
{
    // The world itself is the context that FromContext casts back. The entry type chosen here
    // fixes how the handler must read pValue: char** for a string, int32_t* for an int, float* for
    // a float. Change the two together.
    pConsole->AddCommand("Teleport", OnTeleport, this, false);
    pConsole->AddCommand("TeleportToTown", OnTeleportToTown, this, false);
    pConsole->AddEntry(CONSOLE_STRING, "TeleportToUnit", "", OnTeleportToUnit, false, nullptr, nullptr, this,
                       false);
    pConsole->AddEntry(CONSOLE_INT, "TeleportToUnitID", 0, OnTeleportToUnitId, false, nullptr, nullptr, this,
                       false);
    pConsole->AddEntry(CONSOLE_INT, "Harm", 0, OnHarm, false, nullptr, nullptr, this, false);
    pConsole->AddCommand("Destroy", OnDestroy, this, false);
    pConsole->AddEntry(CONSOLE_INT, "AddExperience", 0, OnAddExperience, false, nullptr, nullptr, this,
                       false);
    pConsole->AddCommand("Car", OnCar, this, false);
    pConsole->AddCommand("CarMustDie", OnCarMustDie, this, false);
    pConsole->AddCommand("MorphTest", OnMorphTest, this, false);
    pConsole->AddCommand("Supertest", OnSupertest, this, false);
    pConsole->AddEntry(CONSOLE_INT, "BenchIntersection", 0, OnBenchIntersection, false, nullptr, nullptr,
                       this, false);
    pConsole->AddEntry(CONSOLE_FLOAT, "BucketFrame", 0.0f, OnBucketFrame, false, nullptr, nullptr, this,
                       false);
}

void CWorld::LookFromAbove(const CVector3& vPoint)
{
    // The target is one unit along +x at the eye's own height, so the view is level and always
    // faces the same way. A point at height 12 puts the eye at 42.
    const CVector3 vEye(vPoint.x, vPoint.y, vPoint.z + 30.0f);
    m_pHost->CameraLookAt(vEye, vEye + CVector3(1.0f, 0.0f, 0.0f));
}

void CWorld::OnTeleport(void*, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    CVector3 vPoint;
    CThing* pThing = nullptr;
    // A hit on bare ground is good enough here: the point is used and pThing may stay null.
    if (pWorld != nullptr && pWorld->m_pHost->PickAtCursor(false, vPoint, pThing))
        pWorld->LookFromAbove(vPoint);
}

void CWorld::OnTeleportToTown(void*, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    SAreaMarkers markers;
    SWorldView view;
    if (pWorld == nullptr || !pWorld->m_pHost->HasCurrentArea() ||
        !pWorld->m_pHost->GetAreaMarkers(markers) || !pWorld->m_pHost->GetView(view))
        return;
    // The height part is dropped so that the eye backs away from the town horizontally, on the
    // side the camera already looks from; the heading is kept across the jump.
    CVector3 vDirection(view.m_vForward.x, view.m_vForward.y, 0.0f);
    const float f = vDirection.LengthSquared();
    // A view straight up or down leaves no horizontal part to normalise; the test spares a
    // division by zero.
    vDirection = f <= 1e-12f ? CVector3() : vDirection * (1.0f / std::sqrt(f));
    const CVector3 vTown(markers.m_afTownPlace[0], markers.m_afTownPlace[1], 0.0f);
    CVector3 vEye = vTown - vDirection * 150.0f;
    // The ground is sampled under the eye, once its x and y are known, and not under the town.
    // With ground at 40 under the eye and 10 at the town, the eye stands at 70 and looks at height
    // 20.
    vEye.z = pWorld->m_pLandscape->GetHeight(vEye) + 30.0f;
    const CVector3 vTarget(vTown.x, vTown.y, pWorld->m_pLandscape->GetHeight(vTown) + 10.0f);
    pWorld->m_pHost->CameraLookAt(vEye, vTarget);
}

// Gives a camera that stands off the map a first view of the area. False means the camera was not
// moved, which includes an eye already over the map (edges count as on it): that view is kept.
bool CWorld::StartViewOverArea(const CVector3& vEye)
{
    SAreaMarkers markers;
    if (!IsLoaded() || m_pLandscape == nullptr || !m_pHost->GetAreaMarkers(markers))
        return false;
    const float fWidth = m_pLandscape->m_fWidth, fHeight = m_pLandscape->m_fHeight;
    const bool bOnMap = vEye.x >= 0.0f && vEye.y >= 0.0f && vEye.x <= fWidth && vEye.y <= fHeight;
    if (bOnMap)
        return false;
    // Unset places hold -1, so a negative coordinate means the area names no town; the start place
    // is then used even if the flag asks for the town.
    const bool bTown =
        markers.m_bStartOverTown && markers.m_afTownPlace[0] >= 0.0f && markers.m_afTownPlace[1] >= 0.0f;
    const float* pPlace = bTown ? markers.m_afTownPlace : markers.m_afStartPlace;
    // A place the file left out (or put off the map) gives way to the map's middle.
    const bool bPlaceOnMap =
        pPlace[0] >= 0.0f && pPlace[1] >= 0.0f && pPlace[0] <= fWidth && pPlace[1] <= fHeight;
    const CVector3 vPlace =
        bPlaceOnMap ? CVector3(pPlace[0], pPlace[1], 0.0f) : CVector3(fWidth * 0.5f, fHeight * 0.5f, 0.0f);
    // Far enough back to see a town's buildings and the walls round them; on a small map a quarter
    // of its size, so that the eye stays over it and the ground fills the view.
    const float fBack = std::min(110.0f, 0.25f * std::max(fWidth, fHeight));
    // Height shrinks with distance, so the view keeps its slope on small maps. A larger side of
    // 200 gives 50 back and about 31.8 up; from 440 upwards it is 110 and 70.
    const float fAbove = fBack * (70.0f / 110.0f);
    // Direction 0 looks along +x and 90 along +y. The eye goes the opposite way: for a place at
    // (300, 300), direction 0 and 110 back, it stands at (190, 300).
    const float fAngle = markers.m_fStartDirection * 3.14159265f / 180.0f;
    const CVector3 vDirection(std::cos(fAngle), std::sin(fAngle), 0.0f);
    const CVector3 vTarget(vPlace.x, vPlace.y, m_pLandscape->GetHeight(vPlace));
    CVector3 vStart = vPlace - vDirection * fBack;
    // The higher of the two grounds counts, so the eye is neither inside a hill behind the place
    // nor below a place on a height. With 5 under the eye, 40 at the target and 70 above, it
    // stands at 110.
    vStart.z = std::max(m_pLandscape->GetHeight(vStart), vTarget.z) + fAbove;
    return m_pHost->CameraLookAt(vStart, vTarget);
}

// Collects the entities whose type name begins with the typed text, case included, and visits one
// per call, stepping to the next match each time the command is repeated.
void CWorld::OnTeleportToUnit(void* pValue, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    const char* pszPrefix = pValue != nullptr ? *static_cast<char**>(pValue) : nullptr;
    if (pWorld == nullptr || pszPrefix == nullptr)
        return;
    const size_t nLength = std::strlen(pszPrefix);
    CDynArray<CThing*> aMatches(16);
    {
        // A box far wider than the map makes the query walk the whole grid; the type name then
        // does the selecting.
        SBoundingBox everywhere;
        everywhere.m_vMin = CVector3(-100000.0f, -100000.0f, -100000.0f);
        everywhere.m_vMax = CVector3(100000.0f, 100000.0f, 100000.0f);
        CThingQuery query(everywhere, pWorld->m_pThingGrid);
        while (CThing* pThing = query.Next(cbENTITY))
        {
            // A thing without a type name is passed over, since strncmp must not get null.
            // Comparing just the prefix's length lets "Villager" find "Villager1" too.
            const char* pszType = pWorld->m_pHost->GetEntityTypeName(pThing);
            if (pszType != nullptr && std::strncmp(pszType, pszPrefix, nLength) == 0)
                aMatches.Add(pThing);
        }
    }
    if (aMatches.GetSize() == 0)
    {
        if (CConsole* pConsole = pWorld->m_pHost->GetConsole())
        {
            CStr strLine;
            strLine.Format("No \"%s\" found.\n", pszPrefix);
            pConsole->Print(strLine);
        }
        return;
    }
    // The counter is shared by all names and goes on from call to call, so the remainder brings it
    // into the present list: counter 7 with 3 matches gives index 1, printed as 2 of 3. The
    // unsigned casts keep the index from going negative. The list is not empty here, so the
    // division is sound.
    const int nIndex = int(uint32_t(pWorld->m_nTeleportUnitCounter) % uint32_t(aMatches.GetSize()));
    ++pWorld->m_nTeleportUnitCounter;
    CThing* pMatch = aMatches[nIndex];
    pWorld->LookFromAbove(pMatch->m_vPosition);
    // Which of the matches the camera went to, so that the next call's step is expected.
    if (CConsole* pConsole = pWorld->m_pHost->GetConsole())
    {
        const char* pszType = pWorld->m_pHost->GetEntityTypeName(pMatch);
        pConsole->Print(FormatString("Over %s, %d of %d, at %.0f, %.0f.\n",
                                     pszType != nullptr ? pszType : "?", nIndex + 1, aMatches.GetSize(),
                                     double(pMatch->m_vPosition.x), double(pMatch->m_vPosition.y))
                            .c_str());
    }
}

void CWorld::OnTeleportToUnitId(void* pValue, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    // No world also gives no registry, so the one test below covers both.
    CThingRegistry* pRegistry = pWorld != nullptr ? pWorld->m_pHost->GetThingRegistry() : nullptr;
    if (pRegistry == nullptr || pValue == nullptr)
        return;
    if (CThing* pEntity = pRegistry->FindEntity(uint32_t(*static_cast<int32_t*>(pValue))))
    {
        // The eye goes to the entity's own position and looks level along +x, without the 30 units
        // that LookFromAbove adds.
        const CVector3 vEye = pEntity->m_vPosition;
        pWorld->m_pHost->CameraLookAt(vEye, vEye + CVector3(1.0f, 0.0f, 0.0f));
    }
}

void CWorld::OnHarm(void* pValue, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    CVector3 vPoint;
    CThing* pThing = nullptr;
    float fCurrent = 0.0f, fMaximum = 0.0f;
    // The pick must come before the two tests that use pThing. GetHitPoints serves as the question
    // whether the thing can be harmed; its two numbers are not needed.
    if (pWorld == nullptr || pValue == nullptr || !pWorld->m_pHost->PickAtCursor(false, vPoint, pThing) ||
        pThing == nullptr || !pWorld->m_pHost->GetHitPoints(pThing, fCurrent, fMaximum))
        return;
    const int32_t nValue = *static_cast<int32_t*>(pValue);
    // 0 kills at any health, armour or not.
    if (nValue == 0)
    {
        pWorld->m_pHost->KillThing(pThing, vPoint);
        return;
    }
    // The sign chooses the action: 25 deals 25 damage at the picked point, -25 heals 25. The
    // healing amount is negated so that the host gets a positive number.
    const float fAmount = float(nValue);
    if (fAmount > 0.0f)
        pWorld->m_pHost->DamageThing(pThing, fAmount, vPoint);
    else
        pWorld->m_pHost->HealThing(pThing, -fAmount);
}

void CWorld::OnDestroy(void*, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    CVector3 vPoint;
    CThing* pThing = nullptr;
    // Ground under the cursor leaves pThing null, and a thing already flagged as removed must not
    // be destroyed a second time.
    if (pWorld != nullptr && pWorld->m_pHost->PickAtCursor(false, vPoint, pThing) && pThing != nullptr &&
        (pThing->m_dwFlags & tfREMOVED) == 0)
        pThing->Destroy();
}

void CWorld::OnAddExperience(void* pValue, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    CVector3 vPoint;
    CThing* pThing = nullptr;
    if (pWorld != nullptr && pValue != nullptr && pWorld->m_pHost->PickAtCursor(false, vPoint, pThing) &&
        pThing != nullptr)
        pWorld->m_pHost->AddExperience(pThing, *static_cast<int32_t*>(pValue));
}

CThing* CWorld::FindTestCar() const
{
    // The car is found again by its id: it may have been destroyed since, and a kept pointer
    // would then lead nowhere.
    CThingRegistry* pRegistry = m_pHost->GetThingRegistry();
    // Id 0 stands for no car, both before the first one is made and after OnCarMustDie.
    if (m_nTestCarId == 0 || pRegistry == nullptr)
        return nullptr;
    CThing* pCar = pRegistry->FindEntity(m_nTestCarId);
    // The registry may still find a car that is already flagged as removed. It counts as gone, so
    // OnCar makes a new one instead of moving it.
    return pCar != nullptr && (pCar->m_dwFlags & tfREMOVED) == 0 ? pCar : nullptr;
}

// Keeps one test car: while it lives, the command moves it to the cursor; otherwise a new one is
// spawned and the camera follows it.
void CWorld::OnCar(void*, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    CVector3 vPoint;
    CThing* pThing = nullptr;
    // The ground alone is picked, so that the car is not set down on top of a unit or of itself.
    if (pWorld == nullptr || !pWorld->m_pHost->PickAtCursor(true, vPoint, pThing))
        return;
    vPoint.z += 5.0f;
    if (CThing* pCar = pWorld->FindTestCar())
    {
        // Placement comes first, because settling on the ground has to happen at the new place.
        // The car keeps its heading.
        pWorld->m_pHost->ApplyEntityPlacement(pCar, vPoint, pCar->m_mOrientation);
        pWorld->m_pHost->PutVehicleOnGround(pCar);
        return;
    }
    CThing* pCar =
        pWorld->m_pHost->SpawnEntityByName("Car", -1, vPoint, CMatrix3(), false, false, false, false, false);
    if (pCar == nullptr)
        return;
    // The id is kept instead of the pointer, which the car's destruction would leave dangling.
    pWorld->m_nTestCarId = pWorld->m_pHost->GetEntityId(pCar);
    pWorld->m_pHost->FollowWithCamera(pCar);
}

void CWorld::OnCarMustDie(void*, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    if (pWorld == nullptr)
        return;
    if (CThing* pCar = pWorld->FindTestCar())
        pCar->Destroy();
    // Cleared even when no living car was found, so that the next OnCar starts afresh.
    pWorld->m_nTestCarId = 0;
}

// The volume the self-test rays start in: the terrain's extent with 100 units added on each side,
// so that some rays begin or end off the map, below the ground or high above it. A 1000 by 800 map
// with heights 0 to 50 gives x -100 to 1100, y -100 to 900, z -100 to 150. Needs a landscape; both
// callers test m_bLoaded first.
SBoundingBox CWorld::GetSelfTestBox() const
{
    float fLowest = 0.0f, fHighest = 0.0f;
    m_pLandscape->GetHeightRange(CVector3(0.0f, 0.0f, 0.0f),
                                 CVector3(m_pLandscape->m_fWidth, m_pLandscape->m_fHeight, 0.0f), true,
                                 fLowest, fHighest);
    SBoundingBox box;
    box.m_vMin = CVector3(-100.0f, -100.0f, fLowest - 100.0f);
    box.m_vMax =
        CVector3(m_pLandscape->m_fWidth + 100.0f, m_pLandscape->m_fHeight + 100.0f, fHighest + 100.0f);
    return box;
}

// Casts 28000 rays (10000 free, 9000 across an axis, 9000 along one) through both RayCastThings
// and RayCast, and counts those on which the two differ.
SSupertestResult CWorld::RunSupertest()
{
    SSupertestResult result;
    if (!m_bLoaded)
        return result;
    const SBoundingBox box = GetSelfTestBox();
    CRandomSeedGuard seed(SELF_TEST_SEED);
    const PFNRayHitTest pfnHitTest = m_pHost->GetModelHitTest();
    constexpr uint32_t FLAGS = RAY_THINGS | RAY_CONFIRM;
    auto cast = [&](const CVector3& vFrom, const CVector3& vTo)
    {
        // A hit is a fraction of the way from start to end, so 2 lies beyond the segment and
        // cannot pass for a hit.
        float t1 = 2.0f, t2 = 2.0f;
        CVector3 vHit1, vHit2;
        CThing* pThing1 = nullptr;
        CThing* pThing2 = nullptr;
        int nPart = -1;
        const bool bHit1 =
            m_pThingGrid->RayCastThings(vFrom, vTo, FLAGS, nullptr, t1, vHit1, pThing1, pfnHitTest, nPart);
        const bool bHit2 =
            m_pThingGrid->RayCast(vFrom, vTo, FLAGS, nullptr, &t2, &vHit2, &pThing2, pfnHitTest);
        DebugTrace("(%g, %g, %g) : (%g, %g, %g) : %i // %i\n", double(vFrom.x), double(vFrom.y),
                   double(vFrom.z), double(vTo.x), double(vTo.y), double(vTo.z), bHit1 ? 1 : 0,
                   bHit2 ? 1 : 0);
        ++result.m_nRays;
        // Two misses agree and a single hit disagrees; when both hit, the fraction, the thing and
        // the point must match as well.
        bool bAgree = bHit1 == bHit2;
        if (bHit1 && bHit2)
        {
            // The fraction alone is too coarse for long rays: 0.001 of a 1000-unit ray is a whole
            // unit. The points must therefore also lie within 0.001 units, compared squared to
            // spare a root.
            const CVector3 vPoint1 = vFrom + (vTo - vFrom) * t1, vPoint2 = vFrom + (vTo - vFrom) * t2;
            bAgree = std::fabs(t1 - t2) <= 0.001f && pThing1 == pThing2 &&
                     (vPoint1 - vPoint2).LengthSquared() <= 0.001f * 0.001f;
        }
        if (!bAgree)
        {
            ++result.m_nDisagreements;
            DebugTrace("Supertest: the two ray casts disagree on the ray above\n");
        }
        // Hits and total come from the first cast alone; the total acts as a fingerprint that
        // shows a change between runs.
        if (bHit1)
        {
            ++result.m_nHits;
            result.m_dTotal += double(t1);
        }
    };

    for (int i = 0; i < 10000; ++i)
    {
        // The start is drawn in its own statement so that it surely comes before the end; two
        // calls in one argument list would have no fixed order.
        const CVector3 vFrom = RandomPoint(box);
        cast(vFrom, RandomPoint(box));
    }
    // Rays in a plane across an axis: the end's coordinate on it equals the start's.
    for (int i = 0; i < 3000; ++i)
        for (int nAxis = 0; nAxis < 3; ++nAxis)
        {
            CVector3 vFrom = RandomPoint(box);
            CVector3 vTo = RandomPoint(box);
            // Both points are drawn in full before the coordinate is overwritten, so each of these
            // rays takes seven draws whichever axis it is.
            Axis(vTo, nAxis) = Axis(vFrom, nAxis) * NearOne();
            cast(vFrom, vTo);
        }
    // Rays parallel to an axis: both other coordinates equal the start's.
    for (int i = 0; i < 3000; ++i)
        for (int nAxis = 0; nAxis < 3; ++nAxis)
        {
            CVector3 vFrom = RandomPoint(box);
            CVector3 vTo = RandomPoint(box);
            // For axis 0 this copies y and z and leaves the drawn x, which makes a ray along x.
            // Each copy takes its own NearOne draw.
            for (int nOther = 0; nOther < 3; ++nOther)
                if (nOther != nAxis)
                    Axis(vTo, nOther) = Axis(vFrom, nOther) * NearOne();
            cast(vFrom, vTo);
        }
    DebugTrace("---\n");
    return result;
}

void CWorld::OnSupertest(void*, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    if (pWorld == nullptr)
        return;
    const SSupertestResult result = pWorld->RunSupertest();
    if (CConsole* pConsole = pWorld->m_pHost->GetConsole())
    {
        CStr strLine;
        // Twenty decimals let even a tiny shift in the total show when two runs are compared.
        strLine.Format("Intersected %i of %i; total T %.20f\n", result.m_nHits, result.m_nRays,
                       result.m_dTotal);
        pConsole->Print(strLine);
        if (result.m_nDisagreements != 0)
        {
            strLine.Format("Supertest failed: %i rays disagree.\n", result.m_nDisagreements);
            pConsole->Print(strLine);
        }
    }
}

// Times one of the two ray casts over random rays: selector 0 takes RayCastThings, any other value
// RayCast. Neither gets a model hit test here, so the grid's own work is what is measured.
SSupertestResult CWorld::RunBenchIntersection(int nSelector, int nRays)
{
    SSupertestResult result;
    if (!m_bLoaded)
        return result;
    const SBoundingBox box = GetSelfTestBox();
    CRandomSeedGuard seed(SELF_TEST_SEED);
    // The clock starts after the box and the seed are ready, but drawing the rays falls inside the
    // measured time, equally for both selectors.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < nRays; ++i)
    {
        const CVector3 vFrom = RandomPoint(box);
        const float s = NextUnit();
        const float t = NextUnit();
        // About half the rays are short and half long: t = 0.8 gives a factor of 4 when s is below
        // 0.5, otherwise 400. The direction is not normalised; its parts lie within half a unit of
        // 0, so the longest ray is about 433 units.
        const float fLength = s < 0.5f ? 5.0f * t : 500.0f * t;
        CVector3 vDirection;
        vDirection.x = NextUnit() - 0.5f;
        vDirection.y = NextUnit() - 0.5f;
        vDirection.z = NextUnit() - 0.5f;
        const CVector3 vTo = vFrom + vDirection * fLength;
        float fT = 2.0f;
        bool bHit = false;
        // The ray is complete before the choice is made, so both selectors get the same rays for
        // the same seed, and their hits and totals can be set side by side.
        if (nSelector != 0)
            bHit = m_pThingGrid->RayCast(vFrom, vTo, RAY_THINGS, nullptr, &fT, nullptr, nullptr);
        else
        {
            CVector3 vHit;
            CThing* pThing = nullptr;
            int nPart = -1;
            bHit = m_pThingGrid->RayCastThings(vFrom, vTo, RAY_THINGS, nullptr, fT, vHit, pThing, nullptr,
                                               nPart);
        }
        ++result.m_nRays;
        if (bHit)
        {
            ++result.m_nHits;
            result.m_dTotal += double(fT);
        }
    }
    // A steady clock is not moved by changes to the system time, so the difference cannot jump or
    // go negative.
    result.m_dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

void CWorld::OnBenchIntersection(void* pValue, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    if (pWorld == nullptr || pValue == nullptr)
        return;
    // The four million rays are cast within this call, so the program waits until they are done.
    const SSupertestResult result = pWorld->RunBenchIntersection(*static_cast<int32_t*>(pValue), 4000000);
    if (CConsole* pConsole = pWorld->m_pHost->GetConsole())
    {
        CStr strLine;
        strLine.Format("Intersected %i of %i; total T %.20f. Time elapsed %gs.\n", result.m_nHits,
                       result.m_nRays, result.m_dTotal, result.m_dSeconds);
        pConsole->Print(strLine);
    }
}

void CWorld::OnBucketFrame(void* pValue, void* pContext)
{
    CWorld* pWorld = FromContext(pContext);
    // The update manager is tested separately from the loaded flag that FromContext checks,
    // because it is a pointer of its own.
    if (pWorld != nullptr && pValue != nullptr && pWorld->m_pUpdateManager != nullptr)
        pWorld->m_pUpdateManager->SetStep(*static_cast<float*>(pValue));
}
