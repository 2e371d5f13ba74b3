// The free camera's movement: scrolling, turning and zooming through the smoothed motions, the
// height and map limits, collision with the landscape, the shake, and the jumps to a point.

#include "control/CCamera.h"

#include "control/CAIInputManager.h"
#include "control/CCameraMath.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "control/RevealMask.h"
#include "core/AppHost.h"
#include "core/Random.h"
#include "core/SBoundingBox.h"
#include "landscape/CLandscape.h"
#include "navigation/CAIMap.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/RayFilters.h"
#include "things/ThingQueryWalk.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace
{
constexpr float HALF_PI = 1.5707964f;
constexpr float DEGREE = 0.017453292f;
constexpr float PITCH_LOW = -0.34906584f;       // -20 degrees
constexpr float PITCH_LOW_SCRIPT = -1.3962634f; // -80 degrees
// Short of 90 degrees, so the view direction keeps a plane part (the cosine of 89 degrees is about
// 0.017) from which PlaneUnit can still make the forward scroll axis.
constexpr float PITCH_HIGH = 1.553343f;         // 89 degrees
constexpr double CONTROL_CLICK_SECONDS = 0.5;   // a release this soon after the press is a click
// Tied to the factor 0.0004 in GetFloorHeight: 1 / 0.0004 is 2500, the square of 50, so a unit's
// weight falls to zero exactly where the query stops finding it. Change one alone and the floor
// jumps when a unit crosses the border.
constexpr float FLOOR_REACH = 50.0f;            // own entities this near in the plane raise the floor
constexpr int MINIMAP_SIDE = 256;
// Without an area the eye has no height limits of its own.
constexpr float NO_AREA_MIN_HEIGHT = -1.0e6f;
constexpr float NO_AREA_MAX_HEIGHT = 1.0e6f;

// The own entities within the floor's reach of one call, kept between calls so that a call
// allocates nothing. Main thread only, as the grid queries are.
struct SFloorUnit
{
    const CModel* m_pModel; // null without one
    float m_fZ;
    float m_fSq; // squared distance in the plane
    uint32_t m_nId;
};
struct SFloorScratch
{
    std::vector<SFloorUnit> m_aNear; // in the grid's order
    std::vector<SFloorUnit> m_aSwap;
    // 256 values of an 8-bit digit and one slot more, because SortById counts each digit one place
    // higher.
    uint32_t m_anCounts[257];
    std::vector<uint64_t> m_anMarks;     // one bit an id above the smallest
    std::vector<uint32_t> m_anPositions; // by id above the smallest; read only where marked
};
SFloorScratch g_FloorScratch;

// The marks are read back a word at a time: past this many words a unit, the radix sort's few
// passes cost less.
constexpr uint64_t MARK_WORDS_PER_UNIT = 2;
// Lets small groups use the marks even when their ids are scattered: 10 units may need up to 2 *
// 10 + 32 = 52 words, a span of 3328 ids.
constexpr uint64_t MARK_WORDS_SPARE = 32;

// The near units by thing id into m_aSwap when their ids are distinct and lie in a span not much
// wider than their count, as the ids of units made together do: one mark an id, read back in
// order. False otherwise (each unit leaves one mark, so an id given twice leaves fewer marks than
// units).
bool OrderByMarks(SFloorScratch& scratch, uint32_t nMinId, uint32_t nMaxId)
{
    const uint32_t nCount = static_cast<uint32_t>(scratch.m_aNear.size());
    // Widened before the 1 is added: the full id range gives 2^32 here, where 32 bits would wrap
    // to 0. Ids 100 to 170 give a span of 71 and so two words.
    const uint64_t nSpan = uint64_t(nMaxId - nMinId) + 1;
    const uint64_t nWords = (nSpan + 63) / 64;
    if (nWords > MARK_WORDS_PER_UNIT * nCount + MARK_WORDS_SPARE)
        return false;
    scratch.m_anMarks.assign(nWords, 0);
    // Grows but is not cleared: entries of earlier calls stay behind, which does no harm because a
    // position is read only where this call has set a mark.
    if (scratch.m_anPositions.size() < nWords * 64)
        scratch.m_anPositions.resize(nWords * 64);
    uint64_t* anMarks = scratch.m_anMarks.data();
    uint32_t* anPositions = scratch.m_anPositions.data();
    const SFloorUnit* aFrom = scratch.m_aNear.data();
    for (uint32_t i = 0; i < nCount; ++i)
    {
        const uint32_t nOffset = aFrom[i].m_nId - nMinId;
        // An id 70 above the smallest sets bit 6 of word 1. A second unit with the same id sets
        // the same bit again and replaces the first one's position.
        anMarks[nOffset >> 6] |= uint64_t(1) << (nOffset & 63);
        anPositions[nOffset] = i;
    }
    scratch.m_aSwap.resize(nCount);
    SFloorUnit* aTo = scratch.m_aSwap.data();
    uint32_t nTaken = 0;
    for (uint64_t w = 0; w < nWords; ++w)
    {
        const uint32_t* anWordPositions = anPositions + w * 64;
        // The lowest set bit is taken first and then cleared by nBits & (nBits - 1), so ids come
        // out in ascending order within a word, as the words themselves do.
        for (uint64_t nBits = anMarks[w]; nBits != 0; nBits &= nBits - 1)
            aTo[nTaken++] = aFrom[anWordPositions[std::countr_zero(nBits)]];
    }
    // After a false return m_aSwap may be only partly filled. The radix sort's first pass
    // overwrites all of it, and m_aNear has not been touched.
    return nTaken == nCount;
}

// The near units by thing id, ties (entities without an id) in the grid's order: by marks where
// they fit, else a stable radix sort of the ids above the smallest, in as few passes of at most
// 8 bits as their spread needs.
// A comparison sort of a hundred units costs more than the walk that found them.
const std::vector<SFloorUnit>& SortById(SFloorScratch& scratch, uint32_t nMinId, uint32_t nMaxId)
{
    // Needs at least one unit: with none the limits still hold their starting values and the
    // difference wraps. GetFloorHeight returns before that. A width of 0 means that all ids are
    // equal, and the grid's order is already the answer.
    const int nBits = std::bit_width(nMaxId - nMinId);
    if (nBits == 0)
        return scratch.m_aNear;
    if (OrderByMarks(scratch, nMinId, nMaxId))
        return scratch.m_aSwap;
    const int nPasses = (nBits + 7) / 8;
    // Spreads the bits evenly over the passes: 13 bits need (13 + 7) / 8 = 2 passes, and each
    // takes (13 + 1) / 2 = 7 bits rather than 8 and then 5, which keeps the count table small.
    const int nDigit = (nBits + nPasses - 1) / nPasses;
    const uint32_t nMask = (1u << nDigit) - 1;
    std::vector<SFloorUnit>* pFrom = &scratch.m_aNear;
    std::vector<SFloorUnit>* pTo = &scratch.m_aSwap;
    pTo->resize(pFrom->size());
    uint32_t* anCounts = scratch.m_anCounts;
    const uint32_t nBuckets = nMask + 2;
    for (int nShift = 0; nShift < nBits; nShift += nDigit)
    {
        std::fill_n(anCounts, nBuckets, 0u);
        // Counting at digit + 1 makes the running sum below leave in anCounts[d] the number of
        // units with a smaller digit, which is the first place for digit d in the output.
        for (const SFloorUnit& unit : *pFrom)
            ++anCounts[(((unit.m_nId - nMinId) >> nShift) & nMask) + 1];
        for (uint32_t i = 1; i < nBuckets; ++i)
            anCounts[i] += anCounts[i - 1];
        // Walking forwards and raising the place after each unit keeps equal digits in their
        // earlier order. The later passes rely on this to preserve the order by the lower digits,
        // and ties depend on it too.
        for (const SFloorUnit& unit : *pFrom)
            (*pTo)[anCounts[((unit.m_nId - nMinId) >> nShift) & nMask]++] = unit;
        std::swap(pFrom, pTo);
    }
    // After the last swap pFrom is the vector written last: m_aSwap after an odd number of passes,
    // m_aNear after an even one. The reference holds until the scratch is used again.
    return *pFrom;
}

using CameraMath::Clamp;
using CameraMath::Sign;
using CameraMath::WrapAngle;

// The plane part of v made a unit vector (zero when shorter than 1e-6).
CVector3 PlaneUnit(const CVector3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y);
    if (l < 1e-6f)
        return CVector3(0.0f, 0.0f, 0.0f);
    return CVector3(v.x / l, v.y / l, 0.0f);
}

CAIRivalManager* RivalManager()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
}

const CLandscape* Landscape()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->m_pLandscape : nullptr;
}

bool IsScriptSceneRunning()
{
    return IsInScriptScene();
}

// Boxes at most this wide ask the height grid for their own vertices; wider ones for the pyramid's
// blocks, which answer at once but may reach a little beyond the box.
constexpr float EXACT_RANGE_SIDE = 64.0f;
// How far above the highest vertex a box must lie to count as clear of the ground.
constexpr float GROUND_CLEARANCE = 0.05f;

// True when the box lies wholly above the terrain under it: no segment inside it can meet the
// ground. The camera mostly flies well above the ground, so one look at the height grid spares the
// hundred landscape casts of a probe pass. False whenever it cannot tell (NaN, no landscape).
bool IsAboveGround(const CVector3& vMin, const CVector3& vMax)
{
    const CLandscape* pLandscape = Landscape();
    if (pLandscape == nullptr)
        return false;
    const bool bExact = vMax.x - vMin.x <= EXACT_RANGE_SIDE && vMax.y - vMin.y <= EXACT_RANGE_SIDE;
    float fLow = 0.0f, fHigh = 0.0f;
    pLandscape->GetHeightRange(vMin, vMax, bExact, fLow, fHigh);
    // A box over ground whose highest vertex is at 10 must have its bottom above 10.05. A NaN on
    // either side makes the comparison false, so the caller goes on to cast its probes.
    return vMin.z > fHigh + GROUND_CLEARANCE;
}
} // namespace

CCamera::SArea CCamera::GetArea() const
{
    SArea area{0.0f, NO_AREA_MIN_HEIGHT, NO_AREA_MAX_HEIGHT};
    // The host writes straight into the area's fields, so after a refusal they are all set again
    // in case some were already changed.
    if (g_pCameraHost != nullptr &&
        !g_pCameraHost->GetAreaLimits(area.m_fMapRotation, area.m_fMinHeight, area.m_fMaxHeight))
        area = SArea{0.0f, NO_AREA_MIN_HEIGHT, NO_AREA_MAX_HEIGHT};
    return area;
}

float CCamera::GetSlowFactor() const
{
    CAIRivalManager* pRivals = RivalManager();
    if (pRivals != nullptr && GetInputManager(pRivals)->m_bToggleModifier != 0)
        return 0.1f;
    return 1.0f;
}

float CCamera::ClampPitch(float fPitch) const
{
    return Clamp(fPitch, IsScriptSceneRunning() ? PITCH_LOW_SCRIPT : PITCH_LOW, PITCH_HIGH);
}

// --- the frame of the free camera ---------------------------------------------------------------

void CCamera::UpdateFree(float dt)
{
    // One frame works on the copy vEye, in a fixed order: turn, scroll, follow the floor, run the
    // motions, limit the height, collide, and only then hand the result to LookAt. Until that call
    // m_vEye still holds the frame's starting place, which the collision sweep needs as its
    // beginning and IsEyeAllowed uses when given no point.
    const float fForward = m_fKeyForward - m_fKeyBack;
    m_vFlightVelocity = CVector3(0.0f, 0.0f, 0.0f);
    CVector3 vEye = m_vEye;

    // The mouse turn is an amount for this frame and is not scaled by dt, while the speeds are per
    // second. The speeds used here are the ones the frame before left; UpdateVelocities renews
    // them afterwards.
    const float fYawChange = m_fMouseYawFactor * m_fMouseTurnX + dt * m_fYawSpeed;
    const float fPitchChange = m_fMousePitchFactor * m_fMouseTurnY + dt * m_fPitchSpeed;
    if (m_nCameraMode == 0 && (!IsScriptSceneRunning() || m_bAbsolutelyFree != 0))
    {
        m_fAngleY -= fPitchChange;
        m_fAngleZ += fYawChange;
    }
    UpdateVelocities(fForward, dt);
    m_fAngleY = ClampPitch(m_fAngleY);
    m_fAngleZ = WrapAngle(m_fAngleZ);

    CMatrix3 mAngles;
    mAngles.SetAngles(0.0f, m_fAngleY, m_fAngleZ);
    // Flattened and made unit length, so that scrolling keeps the eye level and does not slow down
    // as the camera looks more steeply down. Index 0 is the sideways axis and 1 the forward one,
    // the same order as in afKeys and in the scroll directions.
    const CVector3 vAxes[2] = {PlaneUnit(mAngles.GetRow(1)), PlaneUnit(mAngles.GetRow(0))};

    const SScroll scroll = GetScrollDirection(dt);
    const float fFloor0 = GetFloorHeight(vEye.x, vEye.y);
    // Scrolling gets faster with height: factor 1 up to 5 above the floor, 2 at 25, and 3 from 45
    // upwards.
    const float fHeightFactor = 1.0f + 2.0f * Clamp((vEye.z - fFloor0 - 5.0f) * 0.025f, 0.0f, 1.0f);
    const float afKeys[2] = {m_fKeyLeft - m_fKeyRight, m_fKeyForward - m_fKeyBack};
    const float fSlow = GetSlowFactor();
    for (int nAxis = 0; nAxis < 2; ++nAxis)
    {
        const int nDirection = scroll.m_aDirection[nAxis];
        if (nDirection == 0)
            continue;
        float fRamp = 0.0f;
        if (!GetScrollRamp(afKeys[nAxis], fRamp))
            continue;
        const bool bEdge = scroll.m_abEdge[nAxis];
        // The speed grows with the ramp from fA to fB: 10 to 100 units a second at the screen's
        // edge, 20 to 150 by key, before the slow and height factors.
        const float fA = bEdge ? 10.0f : 20.0f, fB = bEdge ? 100.0f : 150.0f;
        float fSpeed = fSlow * ((1.0f - fRamp) * fA + fRamp * fB);
        const CVector3& vAxis = vAxes[nAxis];
        const bool bOutside = HasReturnPoint() || !IsEyeAllowed();
        if (bOutside)
        {
            float fToX = m_vReturnPoint[0], fToY = m_vReturnPoint[1];
            if (!HasReturnPoint())
            {
                fToX = vEye.x;
                fToY = vEye.y;
                LimitToVisibleArea(fToX, fToY, true);
            }
            const CVector3 vToward = PlaneUnit(CVector3(fToX - vEye.x, fToY - vEye.y, 0.0f));
            // While the eye is outside, scrolling works only towards the way back: full speed when
            // the cosine between the two directions is 0.75 or more, falling to nothing at 0.5,
            // which is 60 degrees off.
            fSpeed *= Clamp((static_cast<float>(nDirection) * vAxis.Dot(vToward) - 0.5f) * 4.0f, 0.0f, 1.0f);
        }
        const CVector3 vCandidate =
            vEye + vAxis * (static_cast<float>(nDirection) * fSpeed * fHeightFactor * dt);
        // Asked again rather than taken from bOutside, because IsEyeAllowed may have recorded a
        // return point in the meantime while still answering true. On the way back the candidate
        // is taken unlimited, and the scroll time starts over, which holds the ramp at its low
        // end.
        if (HasReturnPoint() || !IsEyeAllowed())
        {
            vEye = vCandidate;
            m_dScrollTime = 0.0;
        }
        else
            vEye = LimitMoveToVisibleArea(vEye, vCandidate);
    }

    const float fFloor1 = GetFloorHeight(vEye.x, vEye.y);
    // Carries the floor's change along the scrolled way over to the eye, so that it keeps its
    // height above the floor: from floor 4 to floor 9 the eye rises by 5.
    if (m_bFollowLandscapeHeight != 0)
        vEye.z += fFloor1 - fFloor0;
    UpdateMotions(dt, fFloor1, vEye);

    // Built anew because the motions may have changed both angles since the scroll axes were made.
    mAngles.SetAngles(0.0f, m_fAngleY, m_fAngleZ);
    const CVector3 vForwardAxis = mAngles.GetRow(0);
    LimitHeight(vEye);

    if (m_bCollision != 0)
    {
        // A copy, because IsSegmentBlocked moves its first point to the contact when it slides.
        // The second point, vEye, comes back as the place where the slide ended.
        CVector3 vFrom = m_vEye;
        const bool bHit1 = IsSegmentBlocked(vFrom, vEye, 0, true, false);
        if (m_bGravity != 0)
        {
            // Drops the eye onto the landscape by a straight cast 100 units down. With no ground
            // within that reach the eye stays at its height.
            CVector3 vStart = vEye;
            CVector3 vDown = vEye - CVector3(0.0f, 0.0f, 100.0f);
            if (IsSegmentBlocked(vStart, vDown, 0, false, false))
                vEye = vDown;
        }
        const bool bHit2 = ResolveCollision(vEye, 0, false);
        // After a contact the motions that still push down or forward are stopped, otherwise they
        // would press the eye into the ground again in the next frame.
        if (bHit1 || bHit2)
            ClampMotionTargets(false);
    }

    LookAt(vEye, vEye + vForwardAxis, CVector3(0.0f, 0.0f, 1.0f), false);
    m_vLastFreeEye = vEye;
    // The input gathered for this frame is used up. Left standing, the same wheel or mouse
    // movement would be applied again in the next one.
    m_fWheel = m_fMouseTurnX = m_fMouseTurnY = 0.0f;
}

void CCamera::UpdateVelocities(float fForward, float dt)
{
    // A speed with input takes its target at once; without input it runs down in proportion to
    // itself. The rate is 12 a second when free and 6 otherwise: at dt = 0.02 a free camera loses
    // 24 percent in a frame.
    const bool bFree = IsFree();
    const float k = bFree ? 2.0f : 1.0f;
    const float s = bFree ? m_fFreeSpeed : m_fBoundSpeed;
    // The wheel and mouse terms are per second: a frame time too small to divide by gives none.
    const bool bCanDivide = std::isfinite(dt) && dt > 1e-6f;
    const float fInvDt = bCanDivide ? 1.0f / dt : 0.0f;
    const float afTargets[3] = {m_fWheelFactor * m_fWheel * fInvDt + s * fForward,
                                m_fMouseYawFactor * m_fMouseTurnX * fInvDt,
                                m_fMousePitchFactor * m_fMouseTurnY * fInvDt};
    float* apSpeeds[3] = {&m_fForwardSpeed, &m_fYawSpeed, &m_fPitchSpeed};
    for (int i = 0; i < 3; ++i)
    {
        float& fSpeed = *apSpeeds[i];
        if (afTargets[i] != 0.0f)
        {
            fSpeed = afTargets[i];
            continue;
        }
        const float fNew = fSpeed - k * fSpeed * dt * 6.0f;
        // A long frame can take off more than the whole speed and turn its sign. That case, like a
        // result that is not finite, ends the run at zero instead of swinging back and forth.
        fSpeed = (fNew * fSpeed <= 0.0f || !std::isfinite(fNew)) ? 0.0f : fNew;
    }
}

CCamera::SScroll CCamera::GetScrollDirection(float dt)
{
    // Joins the cursor at the screen's edges with the keys into -1, 0 or 1 for each axis, where
    // plus is left and forward. The early return leaves the scroll time and the path as they are;
    // the normal way out renews the time and drops the path when there is a scroll.
    SScroll scroll{{0, 0}, {false, false}};
    CAIRivalManager* pRivals = RivalManager();
    const bool bBoxShown = g_pInterfaceRouter != nullptr && g_pInterfaceRouter->IsButtonBoxOpen();
    if ((pRivals != nullptr && GetInputManager(pRivals)->IsCameraDrag()) || bBoxShown ||
        (IsScriptSceneRunning() && m_bAbsolutelyFree == 0))
        return scroll;
    const bool bPreview = pRivals != nullptr && GetInputManager(pRivals)->IsTurningPreview();
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    if (!bPreview && g_pCursor != nullptr && pWrapper != nullptr && pWrapper->m_nWidth != 0xFFFFFFFFu)
    {
        const float x = g_pCursor->GetX(), y = g_pCursor->GetY();
        const float w = static_cast<float>(pWrapper->m_nWidth), h = static_cast<float>(pWrapper->m_nHeight);
        // The tolerances accept a cursor position that is not a whole number: at a width of 1920
        // the right edge counts from just above 1918.1 to just below 1919.9.
        if (std::fabs(x) <= 1.0f)
            scroll.m_aDirection[0] = 1;
        else if (std::fabs(x - w + 1.0f) < 0.9f)
            scroll.m_aDirection[0] = -1;
        if (std::fabs(y) <= 1.0f)
            scroll.m_aDirection[1] = 1;
        else if (std::fabs(y - h + 1.0f) < 0.9f)
            scroll.m_aDirection[1] = -1;
        // Noted before the keys are added, so an axis pushed by both the edge and a key runs at
        // the edge's speeds. Where the two oppose each other the direction becomes 0 and
        // UpdateFree skips the axis.
        scroll.m_abEdge[0] = scroll.m_aDirection[0] != 0;
        scroll.m_abEdge[1] = scroll.m_aDirection[1] != 0;
    }
    const float afKeys[2] = {m_fKeyLeft - m_fKeyRight, m_fKeyForward - m_fKeyBack};
    for (int i = 0; i < 2; ++i)
        scroll.m_aDirection[i] =
            std::clamp(scroll.m_aDirection[i] + static_cast<int>(Sign(afKeys[i])), -1, 1);
    if (scroll.m_aDirection[0] == 0 && scroll.m_aDirection[1] == 0)
        m_dScrollTime = 0.0;
    else
    {
        // One clock for both axes: adding the second direction to a running scroll does not start
        // the ramp again.
        m_dScrollTime += dt;
        // Scrolling interrupts a path.
        m_aPath.RemoveAll();
        m_aPathSource.RemoveAll();
        // With the path now empty this removes the path's motion too, which would otherwise stay
        // in the list.
        SyncPathMotion();
    }
    return scroll;
}

float CCamera::GetFloorHeight(float fX, float fY) const
{
    // The floor is the surface height, held no lower than 5 under the area's minimum, and drawn
    // towards the height of the player's own entities near the point. The heights are weighted by
    // nearness, so the floor changes smoothly as units walk in and out of reach.
    const SArea area = GetArea();
    CWorld* pWorld = g_pWorld;
    float f = area.m_fMinHeight - 5.0f;
    if (pWorld != nullptr)
        f = std::fmax(pWorld->SurfaceHeightAt(CVector3(fX, fY, 0.0f)), f);
    CAIRivalManager* pRivals = RivalManager();
    if (pRivals == nullptr || pWorld == nullptr)
        return f;
    const int nPlayer = GetInputManager(pRivals)->GetLocalPlayer();
    if (nPlayer < 0)
        return f; // an onlooker owns nothing
    // The player's own entities within reach come from the player's grid: a crowd far away costs
    // nothing. The player's lists change order as the computer players sort them, so the sums run
    // in thing id order instead, in single precision: the same answer on every machine, host or
    // client, whatever the lists went through.
    SFloorScratch& scratch = g_FloorScratch;
    std::vector<SFloorUnit>& aNear = scratch.m_aNear;
    aNear.clear();
    SBoundingBox box;
    box.m_vMin = CVector3(fX - FLOOR_REACH, fY - FLOOR_REACH, 0.0f);
    box.m_vMax = CVector3(fX + FLOOR_REACH, fY + FLOOR_REACH, 0.0f);
    // Start values at the wrong ends, so that the first unit found sets both.
    uint32_t nMinId = UINT32_MAX, nMaxId = 0;
    CThingQuery query(box, nPlayer);
    query.ForEach(cbENTITY,
                  [&](CThing* pThing)
                  {
                      const CEntity* pEntity = static_cast<const CEntity*>(pThing);
                      // The distance first: most of the grid cells' entities are out of reach.
                      const float dx = pEntity->m_vPosition.x - fX, dy = pEntity->m_vPosition.y - fY;
                      const float fSq = dx * dx + dy * dy;
                      // Written as a negated comparison so that an entity with a NaN position is
                      // turned away as well.
                      if (!(fSq < FLOOR_REACH * FLOOR_REACH) || pEntity->m_nOwner != nPlayer ||
                          pEntity->IsRemoved() || (pEntity->m_dwEntityFlags & efHIDDEN) != 0)
                          return;
                      const uint32_t nId = pEntity->m_dwId;
                      nMinId = std::min(nMinId, nId);
                      nMaxId = std::max(nMaxId, nId);
                      // The model's base offset is read after the sort: its line is asked
                      // for now, while the walk waits on the grid's.
                      const CModel* pModel = pEntity->CEntity::GetCurrentModel();
                      if (pModel != nullptr)
                          __builtin_prefetch(pModel);
                      aNear.push_back({pModel, pEntity->m_vPosition.z, fSq, nId});
                  });
    if (aNear.empty())
        return f;
    const std::vector<SFloorUnit>& aOrdered = SortById(scratch, nMinId, nMaxId);
    float fMax = 0.0f, fSumW = 0.0f, fSumWU = 0.0f;
    for (const SFloorUnit& unit : aOrdered)
    {
        // Full weight up to a squared distance of 1250, about 35 units, then falling to 0 at 50.
        // At distance 40 it is (1 - 0.0004 * 1600) * 2 = 0.72.
        const float w = std::clamp((1.0f - 0.0004f * unit.m_fSq) * 2.0f, 0.0f, 1.0f);
        float u = unit.m_fZ;
        if (unit.m_pModel != nullptr)
            u += unit.m_pModel->GetBaseOffset();
        // w is a number in [0, 1]: the plain comparison gives fmax's answer without its call.
        fMax = w > fMax ? w : fMax;
        fSumW += w;
        fSumWU += w * u;
    }
    // The largest weight decides how far the entities' mean replaces the ground: one unit with
    // weight 0.72 at height 10 over ground at 4 gives 0.72 * 10 + 0.28 * 4 = 8.32. The threshold
    // keeps the division away from a sum of zero.
    if (fSumW >= 0.0001f)
        f = fMax * (fSumWU / fSumW) + (1.0f - fMax) * f;
    return f;
}

// --- motions ------------------------------------------------------------------------------------

void CCamera::UpdateMotions(float dt, float fFloor, CVector3& vEye)
{
    // The queue calls come first: they renew targets and starting values from the camera's present
    // state, so that the steps below run from where the camera is and not from where a motion last
    // left it. The motions are then applied in the list's order, each one seeing the eye the one
    // before it left.
    QueueTurnMotion();
    QueuePitchMotion();
    QueueYawMotion();
    QueueZoomMotion();
    QueueShiftMotions(vEye);
    SyncPathMotion();

    bool bYawMoved = false;
    for (int i = 0; i < m_aMotions.GetSize();)
    {
        SCameraMotion& m = m_aMotions[i];
        // Evaluated before and after the step. For an angular motion the difference goes through
        // WrapAngle, so whole turns between value and target do not count as distance.
        auto Remaining = [&m]()
        {
            const float e = m.m_fTarget - m.m_fValue;
            return m.m_bAngular != 0 ? WrapAngle(e) : e;
        };
        const float e = Remaining();
        const float g = Sign(e);
        const float fWanted = g * m.m_fMaxSpeed;
        if (m.m_fVelocity != fWanted)
        {
            const float fBefore = m.m_fVelocity;
            // Closes a share of the gap to the wanted speed: with a response of 10 and dt = 0.05
            // half of it. If that share exceeds the whole gap, the sign test below sets the wanted
            // speed exactly.
            m.m_fVelocity += (fWanted - m.m_fVelocity) * m.m_fResponse * dt;
            if (Sign(fWanted - m.m_fVelocity) != Sign(fWanted - fBefore))
                m.m_fVelocity = fWanted;
        }
        // The braking distance. Inside it the speed limit falls in a line with the distance left:
        // a shift with zone 0.85 and speed 200 brakes from 170 units out and may do about 100 when
        // 85 remain. The 0.001 keeps a little speed so that the target is reached. A zone of 0
        // gives no braking and no division.
        const float K = m.m_fSlowZone * m.m_fMaxSpeed;
        if (std::fabs(e) < K)
        {
            const float fLimit = (std::fabs(e) / K * 0.999f + 0.001f) * m.m_fMaxSpeed;
            m.m_fVelocity = Clamp(m.m_fVelocity, -fLimit, fLimit);
        }
        const float fPrevious = m.m_fValue;
        m.m_fValue += m.m_fVelocity * dt;
        bool bArrived = false;
        // A remainder whose sign has changed means the target was met or passed in this step. The
        // value is set onto it, so d holds the exact last piece and nothing overshoots.
        if (Sign(Remaining()) != g)
        {
            m.m_fValue = m.m_fTarget;
            bArrived = true;
        }
        const float d = m.m_fValue - fPrevious;
        // Decided before the effect is applied, since that may change the target. A motion with
        // this flag survives its arrival while its target is not zero, which is how the motion of
        // a held zoom key goes on from frame to frame. ApplyMotion must not add or remove motions,
        // because m refers into the list.
        const bool bKeep = m.m_bRemoveOnlyAtZero != 0 && std::fabs(m.m_fTarget) > 0.0001f;
        // The effect's height limit may hold this motion's target (the list itself stays).
        ApplyMotion(m, d, fFloor, vEye, bYawMoved);
        if (bArrived && !bKeep)
            m_aMotions.RemoveAt(i);
        else
            ++i;
    }

    if (m_nCameraMode == 1 && !IsScriptSceneRunning())
    {
        // In this mode the pitch follows from the height: 15 degrees at 5 above the floor, 89 at
        // 45 above it or at the area's maximum if that is lower. With floor 0 and a maximum of
        // 100, an eye at 25 gives t = 0.5, p of about 0.41 and a pitch of about 45 degrees.
        const SArea area = GetArea();
        const float fSpan = std::fmin(area.m_fMaxHeight - fFloor, 45.0f) - 5.0f;
        const float t = fSpan != 0.0f ? Clamp((vEye.z - fFloor - 5.0f) / fSpan, 0.0f, 1.0f) : 1.0f;
        const float p = std::pow(t, 1.3f);
        m_fAngleY = ClampPitch((1.0f - p) * 15.0f * DEGREE + p * 89.0f * DEGREE);
        // Without a turn in this frame the view lies along the map's rotation again, so in this
        // mode a yaw lasts only as long as its motion.
        if (!bYawMoved)
            m_fAngleZ = area.m_fMapRotation;
    }
}

void CCamera::ApplyMotion(SCameraMotion& m, float d, float fFloor, CVector3& vEye, bool& bYawMoved)
{
    // Kinds 0 and 2 to 5 apply the change d of this frame; kinds 1 and 6 to 8 apply the motion's
    // value itself. Those that move the eye go through LimitHeight or SetEyeChecked, so the height
    // limits hold after every one of them.
    switch (m.m_nKind)
    {
    case 0:
    {
        const float z0 = vEye.z;
        // The step grows with the height above the floor, so zooming feels the same low down and
        // high up. The height is limited at once because the pitch and the forward shift below
        // must follow the change that really took place.
        vEye.z += 2.0f * (vEye.z - fFloor) * d;
        LimitHeight(vEye);
        const float D = (vEye.z - z0) * 0.5f;
        const float a = std::fmax(m_fAngleY + 0.43633232f, 0.2617994f);
        // Keeps the plane distance to a ground point 25 degrees below the view direction, with the
        // angle held to at least 15. From height 10 at 45 degrees that distance is 10; rising to
        // 20 makes the angle atan2(20, 10), about 63.4, and the pitch grows by about 18.4 degrees.
        m_fAngleY = ClampPitch(m_fAngleY + std::atan2(vEye.z - fFloor, (z0 - fFloor) / std::tan(a)) - a);
        const CVector3 vF2 = PlaneUnit(m_mBasis.GetRow(0));
        // The shift turns round at a pitch of about 36 degrees, where the cosine of twice the
        // angle is 0.3: while rising, a flatter view moves the eye back and a steeper one moves it
        // forward.
        vEye += vF2 * (1.5f * D * (0.3f - std::cos(2.0f * m_fAngleY)) * 1.9f);
        LimitHeight(vEye);
        break;
    }
    case 1:
    {
        bYawMoved = true;
        // The pivot used when the cursor picks nothing: about 40 units ahead and slightly below
        // the view direction.
        CVector3 vPivotOffset = (m_mBasis.GetRow(0) - m_mBasis.GetRow(2) * 0.2f) * 40.0f;
        CVector3 vPicked;
        if (g_pCursor != nullptr && g_pCursor->Pick(&vPicked, nullptr, nullptr, false, false, nullptr))
        {
            const D3DWrapper* pWrapper = g_pD3DWrapper;
            const CVector3 vHeld = pWrapper != nullptr ? pWrapper->m_vCameraPos : m_vEye;
            vPivotOffset = vPicked - vHeld;
            const float l = vPivotOffset.Length();
            // A point farther than 200 is drawn in to 200 along the same line, because the eye
            // swings round the pivot on that radius and would be thrown far across the map.
            if (l > 0.0f)
                vPivotOffset *= std::fmin(1.0f, 200.0f / l);
        }
        const CVector3 vPivot = vEye + vPivotOffset;
        const float fYaw = GetArea().m_fMapRotation + m.m_fValue;
        if (std::fabs(fYaw - m_fAngleZ) >= 0.00001f && !IsScriptSceneRunning())
        {
            CMatrix3 mOld;
            mOld.SetRotationZ(-m_fAngleZ);
            // Turning the offset back by the old yaw and forward by the new one gives the eye's
            // place from which the pivot appears where it was on the screen. The yaw is already
            // changed at that point, and it stays changed even if SetEyeChecked refuses the new
            // position.
            const CVector3 vLocal = vPivotOffset * mOld;
            m_fAngleZ = WrapAngle(fYaw);
            CMatrix3 mNew;
            mNew.SetRotationZ(m_fAngleZ);
            SetEyeChecked(vPivot - vLocal * mNew, vEye, true);
        }
        m.m_fValue = WrapAngle(m.m_fValue);
        break;
    }
    case 2:
    case 3:
    {
        CVector3 vCandidate = vEye;
        (m.m_nKind == 2 ? vCandidate.x : vCandidate.y) += d;
        if (m_bFollowLandscapeHeight != 0)
            vCandidate.z += GetFloorHeight(vEye.x, vEye.y) - GetFloorHeight(vCandidate.x, vCandidate.y);
        SetEyeChecked(vCandidate, vEye, false);
        break;
    }
    case 4:
        SetEyeChecked(vEye + CVector3(0.0f, 0.0f, d), vEye, false);
        break;
    case 5:
        // The step is a share of the height above the floor, at least of 1: d = 0.1 at 30 above
        // the floor moves the eye about 3 units, and close to the ground it still gets forward.
        SetEyeChecked(vEye + (m_mBasis.GetRow(0) - m_mBasis.GetRow(2) * 0.2f) *
                                 (std::fmax(vEye.z - fFloor, 1.0f) * d),
                      vEye, true);
        break;
    case 6:
        m_fAngleY = ClampPitch(m.m_fValue);
        break;
    case 7:
        bYawMoved = true;
        if (std::fabs(m.m_fValue - m_fAngleZ) >= 0.00001f)
            m_fAngleZ = WrapAngle(m.m_fValue);
        m.m_fValue = WrapAngle(m.m_fValue);
        break;
    case 8:
        if (m_aPath.GetSize() > 0 && m_aPathSource.GetSize() > 0)
            FollowPath(m.m_fValue, fFloor, vEye);
        break;
    default:
        break;
    }
}

void CCamera::FollowPath(float s, float /*fFloor*/, CVector3& vEye)
{
    // One piece of a smooth curve from S at s = 0 to P at s = 1. It leaves S along the previous
    // piece and arrives at P along this one, so consecutive pieces join without a kink. Without a
    // previous point T0 equals C, h1 + h2 comes to s, and the way is a straight line.
    const SCameraPathPoint& S = m_aPathSource[0];
    const SCameraPathPoint& P = m_aPath[0];
    const bool bHasPrevious = m_aPathSource.GetSize() > 1;
    const SCameraPathPoint* pPrevious = bHasPrevious ? &m_aPathSource[1] : nullptr;
    const CVector3 C = P.m_vPosition - S.m_vPosition;
    const CVector3 T0 = bHasPrevious ? S.m_vPosition - pPrevious->m_vPosition : C;
    // At s = 0.5 h1 is 0.375 and h2 is 0.125; at s = 1 they are 1 and 0, so the tangent has no say
    // in where the piece ends.
    const float h1 = 2.0f * s * s - s * s * s;
    const float h2 = s * (1.0f - s) * (1.0f - s);
    CVector3 vNew = S.m_vPosition + C * h1 + T0 * h2;
    // A pitch of -1000 or lower marks a point that gives none: the camera keeps the pitch it has.
    // The yaw below works the same way.
    if (P.m_fPitch > -1000.0f)
    {
        const float fTangent = bHasPrevious ? S.m_fPitch - pPrevious->m_fPitch : P.m_fPitch - S.m_fPitch;
        m_fAngleY = ClampPitch(S.m_fPitch + h1 * (P.m_fPitch - S.m_fPitch) + h2 * fTangent);
    }
    if (P.m_fYaw > -1000.0f)
    {
        const float dY = WrapAngle(P.m_fYaw - S.m_fYaw);
        const float fTangent = bHasPrevious ? WrapAngle(S.m_fYaw - pPrevious->m_fYaw) : dY;
        m_fAngleZ = WrapAngle(S.m_fYaw + h1 * dY + h2 * fTangent);
    }
    if (m_bFollowLandscapeHeight != 0)
        vNew.z += GetFloorHeight(vEye.x, vEye.y) - GetFloorHeight(vNew.x, vNew.y);
    SetEyeChecked(vNew, vEye, false);
}

void CCamera::SetEyeChecked(const CVector3& vCandidate, CVector3& vEye, bool bCheck)
{
    // Takes the candidate if it differs by more than 0.001 on some axis and, with bCheck, if no
    // return point is set and the place is allowed. The return point is asked first because
    // IsEyeAllowed may itself record one. The height is limited in either case.
    const bool bSame = std::fabs(vCandidate.x - vEye.x) <= 0.001f &&
                       std::fabs(vCandidate.y - vEye.y) <= 0.001f &&
                       std::fabs(vCandidate.z - vEye.z) <= 0.001f;
    if (!bSame)
    {
        const float afPoint[2] = {vCandidate.x, vCandidate.y};
        if (!bCheck || (!HasReturnPoint() && IsEyeAllowed(afPoint)))
            vEye = vCandidate;
    }
    LimitHeight(vEye);
}

namespace
{
SCameraMotion* FindMotion(CDynArray<SCameraMotion>& aMotions, int nKind)
{
    // The result points into the list, so it must not be kept across an Add or a RemoveAt.
    for (int i = 0; i < aMotions.GetSize(); ++i)
        if (aMotions[i].m_nKind == nKind)
            return &aMotions[i];
    return nullptr;
}

SCameraMotion MakeMotion(int nKind, float fValue, float fTarget, float fMaxSpeed, float fResponse,
                         float fSlowZone)
{
    SCameraMotion m;
    m.m_nKind = nKind;
    m.m_fValue = fValue;
    m.m_fTarget = fTarget;
    m.m_fMaxSpeed = fMaxSpeed;
    m.m_fResponse = fResponse;
    m.m_fSlowZone = fSlowZone;
    return m;
}
} // namespace

void CCamera::QueueTurnMotion()
{
    // Value and target are yaws measured from the map's rotation. In camera mode 1 a held key
    // swings the view up to a quarter turn and its release makes the target 0, so the view swings
    // back. In the other modes the target runs a quarter turn ahead of the present yaw, and on
    // release it equals it, which ends the turn where it is.
    const float fSlow = GetSlowFactor();
    const float fRotation = GetArea().m_fMapRotation;
    float k = (m_fKeyTurnLeft - m_fKeyTurnRight) * fSlow * HALF_PI;
    if (IsScriptSceneRunning() && m_bAbsolutelyFree == 0)
        k = 0.0f;
    if (m_nCameraMode != 1)
        k += m_fAngleZ - fRotation;
    const float fMaxSpeed = fSlow * HALF_PI;
    if (SCameraMotion* m = FindMotion(m_aMotions, 1))
    {
        m->m_fTarget = k;
        m->m_fValue = WrapAngle(m_fAngleZ - fRotation);
        m->m_fMaxSpeed = fMaxSpeed;
        m->m_fResponse = 10.0f;
        m->m_fSlowZone = 0.05f;
        return;
    }
    if (std::fabs(k) < 0.0001f)
        return;
    SCameraMotion m = MakeMotion(1, m_fAngleZ - fRotation, k, fMaxSpeed, 10.0f, 0.05f);
    m.m_bAngular = 1;
    m.m_bRemoveOnlyAtZero = m_nCameraMode == 1 ? 1 : 0;
    m_aMotions.Add(m);
}

void CCamera::QueuePitchMotion()
{
    const float fChange = (m_fKeyTurnDown - m_fKeyTurnUp) * HALF_PI;
    // A held key keeps the target 90 degrees ahead of the pitch just read, so the speed of about
    // 50 degrees a second decides the movement and not the distance. On release the target is the
    // present pitch.
    const float fTarget = m_fAngleY + fChange;
    if (SCameraMotion* m = FindMotion(m_aMotions, 6))
    {
        m->m_fTarget = fTarget;
        m->m_fValue = m_fAngleY;
        m->m_fMaxSpeed = 0.87266463f;
        m->m_fResponse = 10.0f;
        m->m_fSlowZone = 0.05f;
        return;
    }
    if (std::fabs(fChange) < 0.0001f)
        return;
    SCameraMotion m = MakeMotion(6, m_fAngleY, fTarget, 0.87266463f, 10.0f, 0.05f);
    m.m_bRemoveOnlyAtZero = 1;
    m_aMotions.Add(m);
}

void CCamera::QueueYawMotion()
{
    if (SCameraMotion* m = FindMotion(m_aMotions, 7))
    {
        // Value and target both become the present yaw, so a motion of this kind has no distance
        // left to cover.
        m->m_fValue = m->m_fTarget = m_fAngleZ;
        m->m_fMaxSpeed = HALF_PI;
        m->m_fResponse = 10.0f;
        m->m_fSlowZone = 0.05f;
    }
}

void CCamera::QueueZoomMotion()
{
    if (IsScriptSceneRunning() && m_bAbsolutelyFree == 0)
        return;
    const float fSlow = GetSlowFactor();
    const float d = (m_fKeyCloser - m_fKeyFarther) * fSlow * 100.0f;
    for (int i = 0; i < m_aMotions.GetSize(); ++i)
    {
        SCameraMotion& m = m_aMotions[i];
        // Two motions of kind 5 can exist side by side: the flag marks the one driven by keys, the
        // other belongs to OnWheel. Setting the key motion's value back to 0 each frame keeps its
        // target ahead while the key is held; on release the target is 0 and the motion can end.
        if (m.m_nKind == 5 && m.m_bRemoveOnlyAtZero != 0)
        {
            m.m_fTarget = d;
            m.m_fValue = 0.0f;
            return;
        }
    }
    if (std::fabs(d) < 0.0001f)
        return;
    SCameraMotion m = MakeMotion(5, 0.0f, d, fSlow * 50.0f, 2.0f, 0.05f);
    m.m_bRemoveOnlyAtZero = 1;
    m_aMotions.Add(m);
}

void CCamera::QueueShiftMotions(const CVector3& vEye)
{
    // Pulls the eye back to where it may be. LimitToVisibleArea turns the copy into the return
    // point if there is one, else into an allowed place near the eye; where the eye is fine
    // already, it comes back unchanged and no motion is started.
    float fQX = vEye.x, fQY = vEye.y;
    LimitToVisibleArea(fQX, fQY, true);
    float fMaxSpeed = 200.0f, fResponse = 0.07f;
    const float dx = fQX - vEye.x, dy = fQY - vEye.y;
    // Within 0.1 of the return point in the plane the way back counts as finished.
    if (dx * dx + dy * dy < 0.01f && HasReturnPoint())
        m_vReturnPoint[0] = m_vReturnPoint[1] = 0.0f;
    if (HasReturnPoint())
    {
        fMaxSpeed = 2000.0f;
        fResponse = 0.7f;
        LimitToVisibleArea(m_vReturnPoint[0], m_vReturnPoint[1], false);
        // Once the straight line to the return point lies wholly in revealed land the point is
        // dropped. The motions below still take this frame's target and the faster speeds, since
        // both were settled before.
        if (IsSegmentRevealed(m_vReturnPoint[0], m_vReturnPoint[1], vEye.x, vEye.y))
            m_vReturnPoint[0] = m_vReturnPoint[1] = 0.0f;
    }
    const float afTarget[2] = {fQX, fQY};
    const float afEye[2] = {vEye.x, vEye.y};
    for (int i = 0; i < 2; ++i)
    {
        if (SCameraMotion* m = FindMotion(m_aMotions, 2 + i))
        {
            m->m_fTarget = afTarget[i];
            m->m_fValue = afEye[i];
            m->m_fMaxSpeed = fMaxSpeed;
            m->m_fResponse = fResponse;
            m->m_fSlowZone = 0.85f;
        }
        else if (std::fabs(afTarget[i] - afEye[i]) >= 0.0001f)
            m_aMotions.Add(MakeMotion(2 + i, afEye[i], afTarget[i], fMaxSpeed, fResponse, 0.85f));
    }
}

void CCamera::ClampMotionTargets(bool bLimitedAbove)
{
    // Ends motions that press against a limit by moving their target onto their present value.
    // bLimitedAbove tells which limit was met: from below, it stops lowering and the forward zoom
    // (the latter not in camera mode 1); from above, only rising.
    for (int i = 0; i < m_aMotions.GetSize(); ++i)
    {
        SCameraMotion& m = m_aMotions[i];
        if (m.m_nKind == 0)
        {
            if ((!bLimitedAbove && m.m_fTarget < m.m_fValue) || (bLimitedAbove && m.m_fTarget > m.m_fValue))
                m.m_fTarget = m.m_fValue;
        }
        else if (m.m_nKind == 5 && !bLimitedAbove && m_nCameraMode != 1 && m.m_fTarget > m.m_fValue)
            m.m_fTarget = m.m_fValue;
    }
}

void CCamera::OnWheel(float fWheel)
{
    // In a script scene the wheel works only for an absolutely free camera or for one bound with a
    // free binding. A wheel that is let through breaks off a path before anything else.
    if (IsScriptSceneRunning() && m_bAbsolutelyFree == 0 && !(m_bBound != 0 && m_bFreeBinding != 0))
        return;
    m_aPath.RemoveAll();
    m_aPathSource.RemoveAll();
    SyncPathMotion();
    if (m_nCameraMode == 1)
    {
        // Further turns add to the target of the running motion, so fast wheeling is summed up and
        // not lost. A positive turn lowers the target and with it the eye.
        if (SCameraMotion* m = FindMotion(m_aMotions, 0))
            m->m_fTarget -= fWheel;
        else
            m_aMotions.Add(MakeMotion(0, 0.0f, -fWheel, 1.0f, 10.0f, 0.05f));
        return;
    }
    if (m_nViewMode == 0 && m_bBound != 0)
    {
        // Only gathered here. UpdateVelocities turns it into a forward speed.
        m_fWheel += fWheel;
        return;
    }
    const float fSlow = GetSlowFactor();
    // The distance is 0.3 a call whatever the wheel's amount; the amount sets the speed. Two calls
    // forward make a target of 0.6 with a higher top speed.
    const float s = Sign(fWheel) * fSlow * 0.3f;
    for (int i = 0; i < m_aMotions.GetSize(); ++i)
    {
        SCameraMotion& m = m_aMotions[i];
        if (m.m_nKind != 5 || m.m_bRemoveOnlyAtZero != 0)
            continue;
        if (Sign(m.m_fTarget) != Sign(s))
        {
            // A change of direction throws away what was still to go and the speed, so the camera
            // answers at once instead of first running out the old way.
            m.m_fTarget = s;
            m.m_fVelocity = 0.0f;
        }
        else
        {
            m.m_fTarget += s;
            m.m_fMaxSpeed += std::fabs(fWheel) * 20.0f;
        }
        return;
    }
    m_aMotions.Add(MakeMotion(5, 0.0f, s, fSlow * std::fabs(fWheel) * 20.0f, 2.0f, 0.05f));
}

// --- limits -------------------------------------------------------------------------------------

void CCamera::LimitHeight(CVector3& vEye)
{
    // Holds the eye between a least and a greatest height above the floor. With floor 10 and an
    // area minimum of 30, c is 20 and T is 15 + 45 = 60, so the eye stays between 30 and 70. In a
    // script scene the only limit is a little over the probe radius.
    if (m_bHeightBoundaries == 0)
        return;
    const SArea area = GetArea();
    const float f = GetFloorHeight(vEye.x, vEye.y);
    float d = vEye.z - f;
    const bool bScript = IsScriptSceneRunning();
    const float c = bScript ? m_fProbeRadius * 1.1f : std::fmax(area.m_fMinHeight - f, 5.0f);
    if (d < c)
    {
        vEye.z += c - d;
        d = c;
        ClampMotionTargets(false);
    }
    const float T = std::fmax(area.m_fMinHeight - f - 5.0f, 0.0f) + 45.0f;
    // The ceiling is lifted outside the allowed area and on the way back. The return point is
    // asked after IsEyeAllowed because that call may just have set one.
    if (bScript || !IsEyeAllowed() || HasReturnPoint())
        return;
    if (d <= T && vEye.z <= area.m_fMaxHeight)
        return;
    if (d > T)
        vEye.z -= d - T;
    // Comes after the limit above the floor, so the area's maximum has the last word where both
    // apply.
    if (vEye.z > area.m_fMaxHeight)
        vEye.z = area.m_fMaxHeight;
    ClampMotionTargets(true);
}

bool CCamera::WorldToMinimap(float fX, float fY, int& nX, int& nY) const
{
    nX = nY = -1;
    float fMapX = 0.0f, fMapY = 0.0f;
    if (g_pCameraMinimap != nullptr)
    {
        if (!g_pCameraMinimap->WorldToMinimap(fX, fY, fMapX, fMapY) || !std::isfinite(fMapX) ||
            !std::isfinite(fMapY))
            return false;
    }
    else
    {
        const CLandscape* pLandscape = Landscape();
        const float fSide = pLandscape != nullptr ? pLandscape->GetMapSize() : 0.0f;
        if (!(fSide > 0.0f) || !std::isfinite(fX) || !std::isfinite(fY))
            return false;
        // Whole numbers are pixel centres. On a map 512 wide, 101 gives 50.5 - 0.5 = 50, and
        // MinimapToWorld turns pixel 50 back into 50.5 * 2 = 101.
        fMapX = fX * static_cast<float>(MINIMAP_SIDE) / fSide - 0.5f;
        fMapY = fY * static_cast<float>(MINIMAP_SIDE) / fSide - 0.5f;
    }
    // The pixel whose point lies nearest; held inside the int range before the conversion, so a far
    // point is simply off the grid.
    nX = static_cast<int>(std::floor(Clamp(fMapX + 0.5f, -1.0e6f, 1.0e6f)));
    nY = static_cast<int>(std::floor(Clamp(fMapY + 0.5f, -1.0e6f, 1.0e6f)));
    return true;
}

void CCamera::MinimapToWorld(int nX, int nY, float& fX, float& fY) const
{
    if (g_pCameraMinimap != nullptr)
    {
        fX = fY = 0.0f;
        g_pCameraMinimap->MinimapToWorld(static_cast<float>(nX), static_cast<float>(nY), fX, fY);
        return;
    }
    const CLandscape* pLandscape = Landscape();
    const float fSide = pLandscape != nullptr ? pLandscape->GetMapSize() : 0.0f;
    const float fScale = fSide / static_cast<float>(MINIMAP_SIDE);
    fX = (static_cast<float>(nX) + 0.5f) * fScale;
    fY = (static_cast<float>(nY) + 0.5f) * fScale;
}

bool CCamera::IsRevealedPixel(int nX, int nY) const
{
    if (nX < 0 || nY < 0 || nX >= MINIMAP_SIDE || nY >= MINIMAP_SIDE)
        return false;
    // Without a minimap each pixel on the grid counts as revealed, and only the map's edge still
    // limits the camera.
    return g_pCameraMinimap == nullptr || g_pCameraMinimap->IsRevealed(nX, nY);
}

bool CCamera::IsInsideMap(float fX, float fY) const
{
    CWorld* pWorld = g_pWorld;
    CAIMap* pMap = pWorld != nullptr ? GetWorldAIMap(pWorld) : nullptr;
    return pMap == nullptr || pMap->IsInsideMap(SPoint2D{fX, fY});
}

bool CCamera::IsPointAllowed(float fX, float fY) const
{
    if (!IsInsideMap(fX, fY))
        return false;
    int nX = 0, nY = 0;
    if (!WorldToMinimap(fX, fY, nX, nY))
        return true; // no minimap: all of the map counts as seen
    return IsRevealedPixel(nX, nY);
}

bool CCamera::IsWorldPointAllowed(int nX, int nY) const
{
    if (!IsRevealedPixel(nX, nY))
        return false;
    float fX = 0.0f, fY = 0.0f;
    MinimapToWorld(nX, nY, fX, fY);
    return IsInsideMap(fX, fY);
}

bool CCamera::IsEyeAllowed(const float* pPoint)
{
    // This does more than answer. For an unseen point inside the map it looks for revealed land
    // beyond and, if there is some, stores it as the return point and says true. If there is none
    // it clears the return point and says false. Callers therefore check HasReturnPoint as well,
    // and the order of the two calls matters.
    if (m_bVisibleBoundaries == 0 || IsScriptSceneRunning())
        return true;
    const float fX = pPoint != nullptr ? pPoint[0] : m_vEye.x;
    const float fY = pPoint != nullptr ? pPoint[1] : m_vEye.y;
    if (!IsInsideMap(fX, fY))
        return false;
    if (IsPointAllowed(fX, fY) || HasReturnPoint())
        return true;
    float fRX = fX, fRY = fY;
    FindVisiblePoint(fX, fY, fRX, fRY);
    const float dx = fRX - fX, dy = fRY - fY;
    if (dx * dx + dy * dy >= 0.0001f)
    {
        m_vReturnPoint[0] = fRX;
        m_vReturnPoint[1] = fRY;
        return true;
    }
    m_vReturnPoint[0] = m_vReturnPoint[1] = 0.0f;
    return false;
}

void CCamera::FindVisiblePoint(float fX, float fY, float& fOutX, float& fOutY) const
{
    fOutX = fX;
    fOutY = fY;
    // Looks across a dark gap: from the point on, along the line that leads there from the eye, it
    // tests every third step from the 15th until the minimap ends. The first allowed pixel is the
    // answer. If nothing is found the output equals the input, and callers recognise the failure
    // by that.
    if (IsPointAllowed(fX, fY) || m_bVisibleBoundaries == 0 || IsScriptSceneRunning())
        return;
    const CVector3 vDir = PlaneUnit(CVector3(fX - m_vEye.x, fY - m_vEye.y, 0.0f));
    int nX0 = 0, nY0 = 0, nX1 = 0, nY1 = 0;
    if (!WorldToMinimap(fX, fY, nX0, nY0) || !WorldToMinimap(fX + vDir.x, fY + vDir.y, nX1, nY1))
        return;
    for (int u = 15; u < 3000; u += 3)
    {
        const int nX =
            static_cast<int>(std::lround(nX0 + static_cast<float>(u) * static_cast<float>(nX1 - nX0)));
        const int nY =
            static_cast<int>(std::lround(nY0 + static_cast<float>(u) * static_cast<float>(nY1 - nY0)));
        if (nX < 0 || nY < 0 || nX >= MINIMAP_SIDE || nY >= MINIMAP_SIDE)
            return;
        if (!IsWorldPointAllowed(nX, nY))
            continue;
        MinimapToWorld(nX, nY, fOutX, fOutY);
        // If the found place connects with the path's next point through revealed land, the path's
        // point is taken, so that the camera comes out where it was heading.
        if (m_aPath.GetSize() > 0 &&
            IsSegmentRevealed(fOutX, fOutY, m_aPath[0].m_vPosition.x, m_aPath[0].m_vPosition.y))
        {
            fOutX = m_aPath[0].m_vPosition.x;
            fOutY = m_aPath[0].m_vPosition.y;
        }
        return;
    }
}

void CCamera::LimitToVisibleArea(float& fX, float& fY, bool bFlag) const
{
    // Moves the point to an allowed place, searching square rings of minimap pixels around it. A
    // return point, if set, replaces the given point as the start; with bFlag it is accepted as it
    // is, without a search. The first match in the search order wins, which need not be the
    // nearest one on its ring.
    const bool bReturn = HasReturnPoint();
    const float fSX = bReturn ? m_vReturnPoint[0] : fX;
    const float fSY = bReturn ? m_vReturnPoint[1] : fY;
    fX = fSX;
    fY = fSY;
    if (IsPointAllowed(fSX, fSY) || m_bVisibleBoundaries == 0 || IsScriptSceneRunning() || (bFlag && bReturn))
        return;
    int nSX = 0, nSY = 0;
    if (!WorldToMinimap(fSX, fSY, nSX, nSY))
        return;
    // Pixels off the minimap are never taken: whole columns and rows of a ring that lie off it are
    // passed over, and the reveal mask is asked first, before the map's edge.
    const SRevealMask mask = SRevealMask::Take();
    auto IsOnMinimap = [](int n) { return n >= 0 && n < MINIMAP_SIDE; };
    auto Try = [&](int nX, int nY)
    {
        // Checks the row only: the column must be on the minimap already, which the loop below
        // sees to before it calls.
        if (!IsOnMinimap(nY) || !mask.IsRevealed(nX, nY))
            return false;
        float fWX = 0.0f, fWY = 0.0f;
        MinimapToWorld(nX, nY, fWX, fWY);
        if (!IsInsideMap(fWX, fWY))
            return false;
        fX = fWX;
        fY = fWY;
        return true;
    };
    for (int r = 1; r < 250; ++r)
    {
        // A ring without a revealed pixel has nothing to offer in any order.
        if (!mask.AnyOnRing(nSX, nSY, r))
            continue;
        const bool bTopRow = IsOnMinimap(nSY - r), bBottomRow = IsOnMinimap(nSY + r);
        // Columns from the centre outwards, alternately left and right; the two outermost over
        // their whole height (rows alternating from the centre), the inner ones at the end rows.
        for (int c = 0; c < 2 * r + 1; ++c)
        {
            // Gives 0, -1, 1, -2, 2 for c from 0 to 4. The same formula orders the rows of the
            // outermost columns.
            const int dx = (c & 1) != 0 ? -(c + 1) / 2 : c / 2;
            const int nX = nSX + dx;
            if (!IsOnMinimap(nX))
                continue;
            if (dx == -r || dx == r)
            {
                for (int q = 0; q < 2 * r + 1; ++q)
                {
                    const int dy = (q & 1) != 0 ? -(q + 1) / 2 : q / 2;
                    if (Try(nX, nSY + dy))
                        return;
                }
            }
            else if ((bTopRow && Try(nX, nSY - r)) || (bBottomRow && Try(nX, nSY + r)))
                return;
        }
    }
    // Nothing was found on any ring: the start is handed back, which is the return point and not
    // the caller's point if one was set.
    fX = fSX;
    fY = fSY;
}

bool CCamera::IsSegmentRevealed(float fAX, float fAY, float fBX, float fBY) const
{
    if (m_bVisibleBoundaries == 0 || IsScriptSceneRunning())
        return true;
    int nAX = 0, nAY = 0, nBX = 0, nBY = 0;
    if (!WorldToMinimap(fAX, fAY, nAX, nAY) || !WorldToMinimap(fBX, fBY, nBX, nBY))
        return true;
    // With both ends on the minimap the steps are about a quarter of a pixel at most, so no pixel
    // along the line is jumped over. A line that leaves the minimap counts as revealed if nothing
    // before that was dark.
    for (int i = 0; i <= 1000; ++i)
    {
        const float t = static_cast<float>(i) * 0.001f;
        const int nX = static_cast<int>(std::lround(nAX + (nBX - nAX) * t));
        const int nY = static_cast<int>(std::lround(nAY + (nBY - nAY) * t));
        if (nX < 0 || nY < 0 || nX >= MINIMAP_SIDE || nY >= MINIMAP_SIDE)
            return true;
        if (!IsWorldPointAllowed(nX, nY))
            return false;
    }
    return true;
}

CVector3 CCamera::LimitMoveToVisibleArea(const CVector3& vFrom, const CVector3& vTo)
{
    // Decides how a scroll step may go. On the way back it is free. If the goal is dark with
    // revealed land beyond, the step is allowed and that land becomes the return point. Otherwise
    // the step is bent along the border of the visible area.
    if (HasReturnPoint())
        return vTo;
    float fRX = vTo.x, fRY = vTo.y;
    FindVisiblePoint(vTo.x, vTo.y, fRX, fRY);
    m_vReturnPoint[0] = fRX;
    m_vReturnPoint[1] = fRY;
    const float dx = fRX - vTo.x, dy = fRY - vTo.y;
    if (dx * dx + dy * dy >= 0.0001f)
        return vTo;
    m_vReturnPoint[0] = m_vReturnPoint[1] = 0.0f;
    const float L = std::sqrt((vTo.x - vFrom.x) * (vTo.x - vFrom.x) + (vTo.y - vFrom.y) * (vTo.y - vFrom.y));
    int nX = 0, nY = 0;
    if (!WorldToMinimap(vFrom.x, vFrom.y, nX, nY))
        return vTo;
    float fAX = 0.0f, fAY = 0.0f, fBX = 0.0f, fBY = 0.0f;
    MinimapToWorld(nX, nY, fAX, fAY);
    MinimapToWorld(nX + 10, nY, fBX, fBY);
    // The minimap may be turned against the world: the length, whichever way it runs.
    const float e = std::hypot(fBX - fAX, fBY - fAY);
    if (L < 0.0001f || e < 0.0001f)
        return vTo;
    // Looks ten pixels ahead in the step's direction, limits that far point and scales the
    // correction back to the step. With e = 20 and a step of 2, a far point moved sideways by 10
    // turns the step aside by 1, so the eye glides along the border. An allowed far point leaves
    // the step as it was.
    float fPX = vFrom.x + (vTo.x - vFrom.x) * e / L;
    float fPY = vFrom.y + (vTo.y - vFrom.y) * e / L;
    LimitToVisibleArea(fPX, fPY, true);
    return CVector3(vFrom.x + (fPX - vFrom.x) * L / e, vFrom.y + (fPY - vFrom.y) * L / e, vTo.z);
}

// --- collision ----------------------------------------------------------------------------------

bool CCamera::CastProbe(const CVector3& vFrom, const CVector3& vTo, bool bWithThings, float& t,
                        CVector3& vNormal)
{
    // Counted before the grid is asked for, so ResolveCollision's budget runs down even for casts
    // that cannot be made.
    ++m_nCollisionCasts;
    CThingGrid* pGrid = GetWorldMainGrid();
    if (pGrid == nullptr)
        return false;
    const uint32_t dwFlags = RAY_LANDSCAPE | (bWithThings ? RAY_THINGS : 0u);
    PFNRayIgnore pfnIgnore = m_pBoundThing != nullptr ? MakeRayFilterRelated(m_pBoundThing) : nullptr;
    return pGrid->RayCast(vFrom, vTo, dwFlags, pfnIgnore, &t, &vNormal, nullptr);
}

bool CCamera::ResolveCollision(CVector3& vEye, int nDepth, bool bWithThings)
{
    // The recursion per hit grows without bound in a wedge: a call stops casting after its budget
    // and keeps the eye where it got, then the landscape lift below still runs.
    if (nDepth == 0)
        m_nCollisionCasts = 0;
    bool bAnyHit = false;
    int nFirst = 0;
    // Probes that cannot reach the ground hit nothing: counted as cast, they are not cast.
    const float fReach = m_fProbeRadius + 0.01f;
    if (!bWithThings &&
        IsAboveGround(vEye - CVector3(fReach, fReach, fReach), vEye + CVector3(fReach, fReach, fReach)))
    {
        nFirst = PROBE_COUNT;
        if (m_nCollisionCasts < COLLISION_CAST_BUDGET)
            m_nCollisionCasts = std::min(m_nCollisionCasts + PROBE_COUNT, COLLISION_CAST_BUDGET);
    }
    for (int i = nFirst; i < PROBE_COUNT && m_nCollisionCasts < COLLISION_CAST_BUDGET; ++i)
    {
        // Each probe reaches 0.001 beyond the radius, so a surface that only just touches it is
        // still found.
        const float fScale = m_fProbeRadius > 0.0f ? (m_fProbeRadius + 0.001f) / m_fProbeRadius : 1.0f;
        const CVector3 vEnd = vEye + m_avProbes[i] * fScale;
        float t = 1.0f;
        CVector3 vNormal;
        if (!CastProbe(vEye, vEnd, bWithThings, t, vNormal))
            continue;
        bAnyHit = true;
        // Pushes the eye back along the probe by the part that went past the surface and a little
        // more: a probe 2 long, hit at t = 0.4, moves the eye about 1.2. The nested call then
        // tests all directions again from the new place, sharing the cast counter, since only
        // depth 0 resets it.
        vEye += (vEye - vEnd) * (1.0f - t + 0.001f);
        if (nDepth < 10)
            ResolveCollision(vEye, nDepth + 1, bWithThings);
    }
    if (nDepth > 0)
        return bAnyHit;
    if (const CLandscape* pLandscape = Landscape())
    {
        const float fGround = pLandscape->GetHeight(vEye);
        // The outermost call finishes by lifting the eye until it is one probe radius above the
        // ground under it. This holds however few casts the budget allowed.
        if (vEye.z - m_fProbeRadius < fGround)
        {
            vEye.z += fGround - (vEye.z - m_fProbeRadius);
            return true;
        }
    }
    return bAnyHit;
}

bool CCamera::IsSegmentBlocked(CVector3& vA, CVector3& vB, int nDepth, bool bSlide, bool bWithThings,
                               float* pFraction)
{
    // Sweeps the probes side by side from vA to vB and keeps the earliest hit; a value of 1 or
    // more means that the way is free. Without sliding vB is cut back to the contact. With sliding
    // vA becomes the contact and vB the place where the slide ends, so callers pass copies of what
    // they want to keep.
    float fBest = 2.0f;
    CVector3 vBestNormal(0.0f, 0.0f, 1.0f);
    int nFirst = 0;
    const float fReach = m_fProbeRadius + 0.01f;
    const CVector3 vReach(fReach, fReach, fReach);
    if (!bWithThings &&
        IsAboveGround(CVector3(std::fmin(vA.x, vB.x), std::fmin(vA.y, vB.y), std::fmin(vA.z, vB.z)) - vReach,
                      CVector3(std::fmax(vA.x, vB.x), std::fmax(vA.y, vB.y), std::fmax(vA.z, vB.z)) + vReach))
    {
        nFirst = PROBE_COUNT;
        m_nCollisionCasts += PROBE_COUNT;
    }
    for (int i = nFirst; i < PROBE_COUNT; ++i)
    {
        float t = 1.0f;
        CVector3 vNormal;
        if (CastProbe(vA + m_avProbes[i], vB + m_avProbes[i], bWithThings, t, vNormal) && t < fBest)
        {
            fBest = t;
            vBestNormal = vNormal;
        }
    }
    if (fBest >= 1.0f)
    {
        if (pFraction != nullptr)
            *pFraction = 1.0f;
        return false;
    }
    if (pFraction != nullptr)
        *pFraction = fBest;
    const CVector3 d = vB - vA;
    const float fLength = d.Length();
    const float L = fLength * fBest;
    CVector3 vUnit = d;
    vUnit.Normalize();
    if (!bSlide)
    {
        vB = vA + vUnit * L;
        return true;
    }
    vA = vA + vUnit * L;
    // Takes out the part that runs into the surface and a fifth more, so the slide leads slightly
    // away from it: d = (3, 0, -4) on level ground gives (3, 0, 0.8). Only its direction is used;
    // the length is what remained of the move.
    CVector3 r = d - vBestNormal * (1.2f * vBestNormal.Dot(d));
    r.Normalize();
    r *= fLength - L;
    // Outside the allowed area a slide with little climb is replaced by a step of length 1 that
    // always rises, so that the eye gets over the land on its way back.
    if ((!IsEyeAllowed() || HasReturnPoint()) && r.z < 0.1f)
        r = CVector3(r.x, r.y, 0.1f) * (1.0f / std::sqrt(r.x * r.x + r.y * r.y + 0.01f));
    if (nDepth < 10)
    {
        // The rest of the way may meet another surface and is swept again, up to ten times; after
        // that the eye stops at the last contact. pFraction is not passed on, so it tells the
        // first contact.
        vB = vA + r;
        IsSegmentBlocked(vA, vB, nDepth + 1, bSlide, bWithThings);
    }
    else
        vB = vA;
    return true;
}

// --- fading what the eye is inside of -----------------------------------------------------------

namespace
{
// The unit classes a camera may look through: the movable fighters, workers and ships, never a
// building.
bool IsFadedClass(int nClass)
{
    switch (nClass)
    {
    case ucWORKER:
    case ucMEDIC:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 27:
    case 28:
    case 29:
    case 30:
    case ucLANDINGSHIP:
        return true;
    default:
        return false;
    }
}

bool IsFadedBody(const CEntity& entity, const CVector3& vEye)
{
    if (entity.IsRemoved() || (entity.m_dwEntityFlags & efDEAD) != 0 || entity.HasAI())
        return false;
    const SUnitDescription* pDescription = entity.GetDescription();
    if (pDescription != nullptr && pDescription->m_bNeverHideByCamera != 0)
        return false;
    if (!IsFadedClass(entity.GetUnitClass()))
        return false;
    // A sphere around the entity: extents of length 5 count the eye as inside up to the root of
    // 26, about 5.1. The 1 gives very small bodies a reach too.
    return (vEye - entity.m_vPosition).LengthSquared() < entity.m_vExtents.LengthSquared() + 1.0f;
}
} // namespace

void CCamera::UpdateFading(float dt)
{
    // The entities the eye is inside of this frame, in the query's order.
    static thread_local std::vector<const CEntity*> s_aInside;
    s_aInside.clear();
    if (g_pWorld != nullptr)
    {
        SBoundingBox box;
        box.AddCube(m_vEye, 1.0f);
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbENTITY))
        {
            CEntity* pRoot = dynamic_cast<CEntity*>(pThing->GetRoot());
            if (pRoot == nullptr || !IsFadedBody(*pRoot, m_vEye))
                continue;
            if (std::find(s_aInside.begin(), s_aInside.end(), pRoot) != s_aInside.end())
                continue;
            s_aInside.push_back(pRoot);
            // Stays listed after the eye has left, because the loop below still has to bring the
            // opacity back to full.
            m_aFaded.AddUnique(pRoot);
        }
    }
    for (int i = 0; i < m_aFaded.GetSize();)
    {
        CEntity* pEntity = m_aFaded.GetAt(i);
        CModel* pModel = pEntity->GetCurrentModel();
        const bool bInside = std::find(s_aInside.begin(), s_aInside.end(), pEntity) != s_aInside.end();
        if (pModel == nullptr)
        {
            // Nothing to fade: held only while the eye is inside.
            if (bInside)
                ++i;
            else
                m_aFaded.RemoveAt(i);
            continue;
        }
        // Fades at 2 a second, so from full to the lowest opacity of 0.2 takes 0.4 seconds. An
        // entity leaves the list once it is outside and opaque again; the unclamped value is
        // tested for that.
        const float fOpacity = pModel->GetOpacity() + (bInside ? -2.0f : 2.0f) * dt;
        pModel->SetOpacity(Clamp(fOpacity, 0.2f, 1.0f));
        if (!bInside && fOpacity >= 1.0f)
            m_aFaded.RemoveAt(i);
        else
            ++i;
    }
}

// --- the shake, the control button and the jumps ------------------------------------------------

void CCamera::UpdateShake(float dt)
{
    // The shake runs down by 2 a second, and its strength k is capped at 1: a shake of 3 stays at
    // full strength for one second and then fades within half a second.
    m_fShake = std::fmax(m_fShake - 2.0f * dt, 0.0f);
    const float k = Clamp(m_fShake, 0.0f, 1.0f);
    // Six draws every frame, shaking or not: they belong to the game's one random sequence.
    auto Draw = [] { return static_cast<float>(NextRandom()) * 2.0f / 32768.0f - 1.0f; };
    const float fOffset = 2.0f * k * dt;
    m_vShakeOffset.x += Draw() * fOffset;
    m_vShakeOffset.y += Draw() * fOffset;
    m_vShakeOffset.z += Draw() * fOffset;
    const float fLength = m_vShakeOffset.Length();
    // The offset wanders at random but may be no longer than k. As k goes to 0 this draws it back
    // to nothing, so the view ends where it would be without a shake. The angles are held the same
    // way to 0.05 * k.
    if (fLength > k)
        m_vShakeOffset *= fLength > 0.0f ? k / fLength : 0.0f;
    const float fAngles = 0.9f * k * dt;
    m_vShakeAngles.x += Draw() * fAngles;
    m_vShakeAngles.y += Draw() * fAngles;
    m_vShakeAngles.z += Draw() * fAngles;
    const float fAngleLength = m_vShakeAngles.Length();
    if (fAngleLength > 0.05f * k)
        m_vShakeAngles *= fAngleLength > 0.0f ? 0.05f * k / fAngleLength : 0.0f;
}

void CCamera::OnCameraControlKey(bool bPressed)
{
    if (bPressed)
    {
        // The press only notes the time; the work is done on release, when it is known whether it
        // was a click.
        m_dControlPressTime = ReadWorldClock().dAppTime;
        return;
    }
    if (m_nViewMode != 0 || IsScriptSceneRunning())
        return;
    if (ReadWorldClock().dAppTime - m_dControlPressTime >= CONTROL_CLICK_SECONDS)
        return;
    if (g_pCameraHost != nullptr)
        g_pCameraHost->OnCameraZoomed();
    // Ends the look-at and sets the zoom's target back to 1. The present zoom and blend are left
    // as they are here.
    if (m_fLookAtBlend > 0.0f || m_bLookAt != 0 || m_fZoomTarget > 1.0f || m_fZoom > 1.0f)
    {
        m_bLookAt = 0;
        m_fZoomTarget = 1.0f;
    }
}

void CCamera::MoveToPoint(const CVector3& vPoint, bool bAtOnce)
{
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    // Finds the eye's place from which the point lies on the view ray through the screen's middle
    // at 65 percent of its height, keeping the present height above the floor. The place is then
    // limited to the visible area and either approached along a path or taken at once.
    CVector3 vDir = m_mBasis.GetRow(0);
    if (pWrapper != nullptr && pWrapper->m_nWidth != 0xFFFFFFFFu)
        vDir = pWrapper->ScreenToWorldDir(static_cast<float>(pWrapper->m_nWidth) * 0.5f,
                                          static_cast<float>(pWrapper->m_nHeight) * 0.65f);
    const float h = m_vEye.z - GetFloorHeight(m_vEye.x, m_vEye.y);
    // A level view ray meets no ground: a fixed reach of 30 stands in for its length.
    auto Reach = [&vDir](float fHeight) { return std::fabs(vDir.z) < 0.0001f ? 30.0f : -fHeight / vDir.z; };
    float t = Reach(h);
    if (t < 0.0f)
        vDir.x = vDir.y = 0.0f;
    t = std::fmin(t, 60.0f);
    CVector3 N = vPoint - vDir * t;
    const float fRise = N.z - GetFloorHeight(N.x, N.y);
    if (fRise < h && fRise != 0.0f)
    {
        // The floor at the new place may be higher than at the point. The length is stretched in
        // proportion to bring the height back: t = 40 with h = 20 and a rise of 16 gives 50. From
        // 60 on the stretched value is not used.
        float t2 = t * h / fRise;
        if (t2 < 0.0f)
        {
            vDir.x = vDir.y = 0.0f;
            t2 = Reach(h);
        }
        if (t2 < 60.0f)
        {
            N.x = vPoint.x - vDir.x * t2;
            N.y = vPoint.y - vDir.y * t2;
        }
    }
    LimitToVisibleArea(N.x, N.y, true);
    N.z = GetFloorHeight(N.x, N.y) + h;
    if (!std::isfinite(N.x) || !std::isfinite(N.y) || !std::isfinite(N.z))
        return;
    if (!bAtOnce)
    {
        SCameraPathPoint point;
        point.m_vPosition = N;
        point.m_fRate = 3.0f;
        StartMoveTo(point);
        return;
    }
    // The path goes first, or its motion would pull the eye away from the new place in the next
    // frame.
    m_aPath.RemoveAll();
    m_aPathSource.RemoveAll();
    SyncPathMotion();
    const CVector3 vView = pWrapper != nullptr ? pWrapper->m_vForward : m_mBasis.GetRow(0);
    LookAt(N, N + vView, CVector3(0.0f, 0.0f, 1.0f), true);
}

void CCamera::StartMoveTo(const SCameraPathPoint& point)
{
    // The present position and angles become the newest entry of m_aPathSource, whose index 0 is
    // where the current piece starts and index 1 the point before it, used by FollowPath for the
    // tangent.
    SCameraPathPoint present;
    present.m_vPosition = m_vEye;
    present.m_fPitch = m_fAngleY;
    present.m_fYaw = m_fAngleZ;
    if (m_aPath.GetSize() > 0 && m_aPathSource.GetSize() > 1)
        m_aPathSource.Shrink(1);
    m_aPathSource.InsertAt(0, present);
    // Makes the running piece look finished at the eye's present place: with the value at 1,
    // SyncPathMotion takes the first path point as reached and goes on to the new one from 0. The
    // motion itself stays, and with it its speed, so the change of goal is not a stop.
    if (SCameraMotion* pMotion = FindMotion(m_aMotions, 8))
        pMotion->m_fValue = 1.0f;
    m_aPath.Shrink(1);
    if (m_aPath.GetSize() > 0)
        m_aPath[0].m_vPosition = m_vEye;
    m_aPath.Add(point);
    SyncPathMotion();
}

void CCamera::MoveToMapPoint(float fX, float fY)
{
    if (IsScriptSceneRunning())
        return;
    Unbind();
    MoveToPoint(CVector3(fX, fY, GetFloorHeight(fX, fY)), true);
}

void CCamera::SyncPathMotion()
{
    // Keeps the path and its motion in step: holds the next point in the visible area, moves on
    // when it has been reached, then creates, renews or removes the motion of kind 8. It has to
    // run after every change to the path.
    if ((!IsScriptSceneRunning() || m_bAbsolutelyFree != 0) && m_aPath.GetSize() > 0)
    {
        float fX = m_aPath[0].m_vPosition.x, fY = m_aPath[0].m_vPosition.y;
        LimitToVisibleArea(fX, fY, false);
        if (std::fabs(fX - m_aPath[0].m_vPosition.x) >= 0.0001f ||
            std::fabs(fY - m_aPath[0].m_vPosition.y) >= 0.0001f)
        {
            m_aPath[0].m_vPosition.x = fX;
            m_aPath[0].m_vPosition.y = fY;
        }
    }
    SCameraMotion* pMotion = FindMotion(m_aMotions, 8);
    if (pMotion != nullptr && std::fabs(pMotion->m_fValue - 1.0f) < 0.0001f && m_aPath.GetSize() > 0)
    {
        // The reached point becomes the start of the next piece. After the last point there is no
        // next piece, and the sources are cleared at the end.
        if (m_aPath.GetSize() > 1 && m_aPathSource.GetSize() > 0)
        {
            const SCameraPathPoint reached = m_aPath[0];
            m_aPathSource.Shrink(1);
            m_aPathSource.InsertAt(0, reached);
        }
        m_aPath.RemoveAt(0);
        pMotion->m_fValue = 0.0f;
    }
    if (m_aPath.GetSize() > 0)
    {
        const SCameraPathPoint& P = m_aPath[0];
        // Only the last point has a slow zone, so the camera passes the points in between without
        // braking.
        const float fSlowZone = m_aPath.GetSize() == 1 ? P.m_fShapeB : 0.0f;
        if (pMotion == nullptr)
        {
            SCameraMotion m = MakeMotion(8, 0.0f, 1.0f, P.m_fRate, P.m_fShapeA, fSlowZone);
            // With this flag and a target of 1 UpdateMotions does not remove the motion on
            // arrival; it leaves the list only here, when the path is empty.
            m.m_bRemoveOnlyAtZero = 1;
            m_aMotions.Add(m);
        }
        else
        {
            pMotion->m_fTarget = 1.0f;
            pMotion->m_fMaxSpeed = P.m_fRate;
            pMotion->m_fResponse = P.m_fShapeA;
            pMotion->m_fSlowZone = fSlowZone;
        }
        return;
    }
    for (int i = 0; i < m_aMotions.GetSize();)
    {
        if (m_aMotions[i].m_nKind == 8)
            m_aMotions.RemoveAt(i);
        else
            ++i;
    }
    m_aPathSource.RemoveAll();
}

bool CCamera::GetScrollRamp(float fKey, float& fRamp)
{
    // A key starts the scroll at once, while the screen's edge has to be held until 0.01 seconds
    // have added up. The ramp then takes 1.5 seconds to reach 1: at a scroll time of 0.76 it is
    // 0.5.
    if (fKey != 0.0f && m_dScrollTime < 0.01)
        m_dScrollTime = 0.01;
    if (m_dScrollTime < 0.01)
        return false;
    fRamp = Clamp(static_cast<float>(m_dScrollTime - 0.01) * 0.6666667f, 0.0f, 1.0f);
    return true;
}
