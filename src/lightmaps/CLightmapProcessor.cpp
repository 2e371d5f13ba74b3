/*
 * Brings the lightmap stages up to date a little each frame: casters are queued and rectangles
 * marked, and the budgeted step turns them into dirty lumels, computes these square by square and
 * stores the result. One square at most is in work; the stage number, the two rectangles, the
 * pixel buffer and the progress describe it together. A square leaves its stage's dirty tree when
 * it is taken, so giving it up before it is installed means putting it back. The work flag gates
 * the step, so code that adds dirty lumels or casters must set it too. Looks at the clock are
 * counted so that a step can be replayed.
 */
#include "lightmaps/CLightmapProcessor.h"

#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "core/Raster.h"
#include "lightmaps/CDirtyTree.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightingLinks.h"
#include "lightmaps/LightmapsStorage.h"

#include <algorithm>
#include <cmath>

namespace
{
// An inverted rectangle, which counts as empty: StartPiece begins its search loop from it and
// relies on that.
constexpr SIntRect NO_PIECE = {1, 1, 0, 0};
// How long a piece of the stage on screen takes to fade in, in seconds of game time.
constexpr double FADE_IN_SECONDS = 0.5;
// Casters handled between two looks at the clock.
constexpr int CASTERS_PER_CHECK = 8;

// r grown by n lumels on every side where it stays inside 0 ... R.
SIntRect Grow(const SIntRect& r, int32_t R)
{
    // One call adds a single lumel to a side, and a side already on 0 or R stays put. With R =
    // 1024, x from 0 to 16 becomes 0 to 17; a second call gives 0 to 18.
    return {r.x0 > 0 ? r.x0 - 1 : r.x0, r.y0 > 0 ? r.y0 - 1 : r.y0, r.x1 < R ? r.x1 + 1 : r.x1,
            r.y1 < R ? r.y1 + 1 : r.y1};
}
} // namespace

// Its links start out null, so the code here tests a link before calling through it.
SLightmapProcessorLinks g_LightmapProcessorLinks;

// Stage -1, two empty rectangles and progress -1 together mean that no piece is in work. The
// negative rate time tells UpdateRate that it has no earlier reading to measure from.
CLightmapProcessor::CLightmapProcessor(LightmapsStorage* pOwner)
    : m_pOwner(pOwner), m_nCurrentStage(-1), m_rcPiece(NO_PIECE), m_rcExpanded(NO_PIECE), m_nProgress(-1),
      m_bAdvance(0), m_bWork(0), m_nRetries(0), m_nMovingCount(0), m_bStepped(0), m_nPiecesStarted(0),
      m_nCalls(0), m_nPiecesInstalled(0), m_nPixels(0), m_nModelsIntersected(0), m_nShadowsComputed(0),
      m_nPixelRate(0), m_nPixelSum(0), m_nShadowSample(0), m_dLastRateTime(-1.0),
      m_nNextCheckLimit(NO_CHECK_LIMIT), m_nCheckLimit(NO_CHECK_LIMIT), m_nBudgetChecks(0), m_bBudgetSpent(0)
{
}

CLightmapProcessor::~CLightmapProcessor() {}

// The one place where a step asks whether to stop. Looks that find budget left are counted, so the
// count can be fed back as a limit: if the fourth look found the budget spent, the count is 3, and
// a replay with limit 3 passes three looks and stops at the fourth. Adding, removing or moving a
// call shifts where a recorded step ends.
bool CLightmapProcessor::BudgetSpent()
{
    bool bSpent = false;
    if (m_nCheckLimit != NO_CHECK_LIMIT)
        bSpent = m_nBudgetChecks >= m_nCheckLimit;
    else
    {
        // Without a limit the time since the frame began decides, so whatever the frame did before
        // the step also uses up the budget.
        const auto pfnClock = g_LightmapProcessorLinks.pfnGetTimeInFrame;
        bSpent = pfnClock != nullptr && pfnClock() >= STEP_BUDGET;
    }
    if (bSpent)
        m_bBudgetSpent = 1;
    else
        ++m_nBudgetChecks;
    return bSpent;
}

int CLightmapProcessor::GetStageOnScreen() const
{
    if (m_pOwner == nullptr)
        return -1;
    return m_pOwner->GetBlendTarget() >= 0 ? m_pOwner->GetBlendTarget() : m_pOwner->GetCurrentStage();
}

void CLightmapProcessor::DropPiece()
{
    m_nCurrentStage = -1;
    m_rcPiece = NO_PIECE;
    m_rcExpanded = NO_PIECE;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint32_t>().swap(m_aPixels);
    m_nProgress = -1;
    m_nRetries = 0;
}

// Returns the unexpanded piece, because the margin around it was never taken from the tree. The
// stage number is checked against the count, as the owner's stages may have become fewer since the
// piece was started.
void CLightmapProcessor::AbandonPiece()
{
    if (m_nCurrentStage >= 0 && m_pOwner != nullptr && m_nCurrentStage < m_pOwner->GetStageCount())
        m_pOwner->GetStage(m_nCurrentStage)->GetDirtyTree().AddRect(m_rcPiece);
    DropPiece();
}

// The extents are stored as half sizes and the rotation row by row. Nothing is marked dirty yet:
// ProcessCasters does that within the budget, so the call costs just one list entry per stage.
int CLightmapProcessor::MarkCasterDirty(const CVector3& vPosition, const CMatrix3& mOrientation,
                                        const CVector3& vExtents)
{
    const int nStages = m_pOwner != nullptr ? m_pOwner->GetStageCount() : 0;
    if (nStages == 0)
        return 0;
    SCasterPlacement caster;
    const float afPosition[3] = {vPosition.x, vPosition.y, vPosition.z};
    const float afExtents[3] = {vExtents.x, vExtents.y, vExtents.z};
    const float afRotation[9] = {mOrientation.m00, mOrientation.m01, mOrientation.m02,
                                 mOrientation.m10, mOrientation.m11, mOrientation.m12,
                                 mOrientation.m20, mOrientation.m21, mOrientation.m22};
    for (int k = 0; k < 3; ++k)
    {
        caster.m_afPosition[k] = afPosition[k];
        caster.m_afHalfExtents[k] = afExtents[k];
    }
    for (int k = 0; k < 9; ++k)
        caster.m_afRotation[k] = afRotation[k];
    // Each stage has a copy of its own because its lights stand differently at its hour and its
    // list is drained separately.
    for (int s = 0; s < nStages; ++s)
        m_pOwner->GetStage(s)->GetPendingCasters().Add(caster);
    m_bWork = 1;
    return nStages;
}

void CLightmapProcessor::InvalidateRect(int nStage, const SIntRect& r)
{
    if (m_pOwner == nullptr || nStage < 0 || nStage >= m_pOwner->GetStageCount())
        return;
    m_pOwner->GetStage(nStage)->GetDirtyTree().AddRect(r);
    m_bWork = 1;
    // The test uses the expanded rectangle: a change in the margin also spoils the piece, whose
    // edge lumels are smoothed with their neighbours there.
    if (nStage == m_nCurrentStage && r.Overlaps(m_rcExpanded))
        AbandonPiece();
}

// Looks for a stage with dirty lumels, starting at the one on screen and following the day order.
// With the advance flag set the search starts one stage later, so the stage the clock is waiting
// for comes first. Pending casters are not considered, so they have to be turned into dirty lumels
// beforehand.
int CLightmapProcessor::ChooseStage() const
{
    const int nStages = m_pOwner != nullptr ? m_pOwner->GetStageCount() : 0;
    if (nStages == 0)
        return -1;
    int s = GetStageOnScreen();
    if (s < 0 || s >= nStages)
        s = 0;
    if (m_bAdvance)
        s = m_pOwner->GetNextStage(s);
    // The day order is a cycle, so the count ends the search when all trees on it are empty; the
    // range tests guard against a next stage that does not exist.
    for (int i = 0; i < nStages && s >= 0 && s < nStages; ++i, s = m_pOwner->GetNextStage(s))
        if (!m_pOwner->GetStage(s)->GetDirtyTree().IsEmpty())
            return s;
    // Stages of equal display times are skipped by the day order; their work must not wait forever.
    for (s = 0; s < nStages; ++s)
        if (!m_pOwner->GetStage(s)->GetDirtyTree().IsEmpty())
            return s;
    return -1;
}

// Takes a square from the chosen stage, adds the margin and readies a zeroed buffer. A piece that
// is already set is kept and merely started over from its first lumel.
bool CLightmapProcessor::StartPiece()
{
    if (m_nCurrentStage < 0)
    {
        const int nStage = ChooseStage();
        if (nStage < 0)
            return false;
        CDirtyTree& tree = m_pOwner->GetStage(nStage)->GetDirtyTree();
        const int32_t R = m_pOwner->GetLightmapResolution();
        float fCamX = 0.0f, fCamY = 0.0f;
        if (g_LightmapProcessorLinks.pfnGetCamera != nullptr)
            g_LightmapProcessorLinks.pfnGetCamera(fCamX, fCamY);
        // A dirty square reaching past the map (a saved tree) is cut to it.
        SIntRect piece = NO_PIECE;
        // A square wholly outside the map is empty after the cut and is dropped by taking the next
        // one. TakePiece removes what it returns, so the loop ends.
        while (piece.IsEmpty())
        {
            SIntRect taken;
            if (!tree.TakePiece(taken, PIECE_SIZE, fCamX, fCamY))
                return false;
            piece = taken.Intersect({0, 0, R, R});
        }
        m_nCurrentStage = nStage;
        m_rcPiece = piece;
    }
    const int32_t R = m_pOwner->GetLightmapResolution();
    // With R = 1024, a piece x 0 to 16, y 16 to 32 grows to x 0 to 17, y 15 to 33, which is 306
    // lumels. On screen the second growth gives x 0 to 18, y 14 to 34, or 360.
    m_rcExpanded = Grow(m_rcPiece, R);
    // The stage on screen gets a wider margin: its border fades into the lighting around it.
    if (m_nCurrentStage == GetStageOnScreen())
        m_rcExpanded = Grow(m_rcExpanded, R);
    m_aPixels.assign(size_t(m_rcExpanded.GetWidth()) * size_t(m_rcExpanded.GetHeight()), 0u);
    m_nProgress = 0;
    m_nRetries = 0;
    return true;
}

// Empties the pending lists stage by stage, marking for each caster the ground its shadow can
// sweep from each light. When the budget runs out, bStop is set and the casters left stay in their
// lists for the next step.
void CLightmapProcessor::ProcessCasters(bool& bStop)
{
    bStop = false;
    const int nStages = m_pOwner->GetStageCount();
    const float fLength = m_pOwner->GetShadowDistance();
    int nCount = 0;
    for (int s = 0; s < nStages; ++s)
    {
        CLightmapStage& stage = *m_pOwner->GetStage(s);
        CDynArray<SCasterPlacement>& aCasters = stage.GetPendingCasters();
        while (aCasters.GetSize() > 0)
        {
            // Taking the last entry leaves the others where they are. The caster is off the list
            // before it is handled, so its marking must run to the end; the clock is looked at
            // only afterwards.
            const SCasterPlacement caster = aCasters.RemoveAt(aCasters.GetSize() - 1);
            // The piece in progress is tested against each volume: a shadow reaching it makes it stale.
            float afBoxMin[3], afBoxMax[3];
            // False for later casters once the piece has been abandoned, since the current stage
            // is then -1.
            const bool bTest = s == m_nCurrentStage;
            if (bTest)
            {
                float fLumelX, fLumelY;
                CDirtyTree::GetLumelSize(m_pOwner->GetLightmapResolution(), fLumelX, fLumelY);
                afBoxMin[0] = float(m_rcExpanded.x0) * fLumelX;
                afBoxMin[1] = float(m_rcExpanded.y0) * fLumelY;
                afBoxMax[0] = float(m_rcExpanded.x1) * fLumelX;
                afBoxMax[1] = float(m_rcExpanded.y1) * fLumelY;
                float fMin = 0.0f, fMax = 0.0f;
                if (g_LightmapProcessorLinks.pfnGetHeightRange != nullptr)
                    g_LightmapProcessorLinks.pfnGetHeightRange(afBoxMin[0], afBoxMin[1], afBoxMax[0],
                                                               afBoxMax[1], fMin, fMax);
                const float fMiddle = (fMin + fMax) * 0.5f;
                // Flat ground still gets a box with some thickness: a height of 10 throughout
                // gives 9.998 to 10.002.
                const float fHalf = std::max((fMax - fMin) * 0.5f, 0.002f);
                afBoxMin[2] = fMiddle - fHalf;
                afBoxMax[2] = fMiddle + fHalf;
            }
            bool bTouched = false;
            const auto mark = [&](const float afTravel[3])
            {
                bool bTouch = false;
                stage.GetDirtyTree().AddCasterShadow(caster, afTravel, fLength, bTest ? afBoxMin : nullptr,
                                                     bTest ? afBoxMax : nullptr, bTest ? &bTouch : nullptr);
                bTouched = bTouched || bTouch;
            };
            for (int nBody = 0; nBody < 3 && g_LightingLinks.pfnGetBodyLight != nullptr; ++nBody)
            {
                CVector3 vDirection;
                uint32_t dwColor = 0;
                // A body that is absent or black at this hour gives no light, so it casts no
                // shadow to mark.
                if (!g_LightingLinks.pfnGetBodyLight(nBody, stage.GetLightingTime(), vDirection, dwColor) ||
                    (dwColor & 0xFFFFFF) == 0)
                    continue;
                const float fLength2 = vDirection.LengthSquared();
                // Written as a negation so that a NaN length is skipped along with a near-zero
                // one, before the division.
                if (!(fLength2 > 1e-12f))
                    continue;
                const float fInv = 1.0f / std::sqrt(fLength2);
                // The link's direction points towards the body; light and shadow travel the
                // opposite way.
                const float afTravel[3] = {-vDirection.x * fInv, -vDirection.y * fInv, -vDirection.z * fInv};
                mark(afTravel);
            }
            // The sky lights from straight above at every hour.
            const float afDown[3] = {0.0f, 0.0f, -1.0f};
            mark(afDown);
            // Done after all directions are marked, so a piece touched by several lights goes back
            // to the tree once.
            if (bTouched)
                AbandonPiece();
            // The count runs across stages: a caster pending in four stages counts four times. The
            // remainder is tested first, so seven of eight rounds make no look at the clock.
            if (++nCount % CASTERS_PER_CHECK == 0 && BudgetSpent())
            {
                bStop = true;
                return;
            }
        }
    }
}

// Handles casters first, then starts, computes and installs pieces until the budget or the work
// runs out. A stop can fall between any two calls, and the members hold all that the next step
// needs to go on from there.
int32_t CLightmapProcessor::Step()
{
    m_nPiecesStarted = m_nCalls = m_nPiecesInstalled = m_nPixels = 0;
    m_nModelsIntersected = m_nShadowsComputed = 0;
    m_bStepped = 0;
    // Moved over before the early return, so that an idle step uses up its limit too and does not
    // pass it on to a later one.
    m_nCheckLimit = m_nNextCheckLimit;
    m_nNextCheckLimit = NO_CHECK_LIMIT;
    m_nBudgetChecks = 0;
    m_bBudgetSpent = 0;
    const bool bHeld = g_LightmapProcessorLinks.pfnIsHeld != nullptr && g_LightmapProcessorLinks.pfnIsHeld();
    // While any caster is moving, placements only pile up; nothing is computed that the next
    // movement would make stale.
    if (m_bWork == 0 || m_nMovingCount > 0 || bHeld || m_pOwner == nullptr || m_pOwner->GetStageCount() == 0)
    {
        UpdateRate();
        return 0;
    }
    m_bStepped = 1;
    bool bStop = false;
    ProcessCasters(bStop);
    while (!bStop)
    {
        if (m_nCurrentStage < 0)
        {
            if (BudgetSpent())
                break;
            if (!StartPiece())
            {
                // Reached only after ProcessCasters has emptied the pending lists, so the flag
                // does not drop while casters still wait.
                m_bWork = 0;
                break;
            }
            ++m_nPiecesStarted;
        }
        CLightmapStage& stage = *m_pOwner->GetStage(m_nCurrentStage);
        const int32_t nWidth = m_rcExpanded.GetWidth();
        const int32_t nArea = nWidth * m_rcExpanded.GetHeight();
        // A call's work grows with the samples of a lumel: the lumels of a call are cut to keep
        // about the same number of samples between two looks at the clock at every quality.
        const int32_t nSide = std::max(1, m_pOwner->GetSampleCount());
        // Squared because the sample count is per side of a lumel. At 8 the division gives 50 / 64
        // = 0, which is raised to 1 so that a call can still advance.
        const int32_t nPerCall = std::max(1, SAMPLES_PER_CALL / (nSide * nSide));
        while (m_nProgress < nArea && !bStop)
        {
            if (BudgetSpent())
            {
                bStop = true;
                break;
            }
            ++m_nCalls;
            int32_t nNext = m_nProgress, nModels = 0, nShadows = 0;
            // From 100 calls in a row without progress the one-new-shadow limit is lifted. Where a
            // call ends does not change what is computed: a call runs on past a lumel only when
            // that lumel made no shadow, and the next call starts from the same state.
            m_pOwner->ComputeLumels(stage.GetLightingTime(), m_rcExpanded, m_aPixels.data(), nWidth * 4,
                                    m_nProgress, nPerCall, &nNext, m_nRetries >= 100, &nModels, &nShadows);
            m_nModelsIntersected += nModels;
            m_nShadowsComputed += nShadows;
            // Keeps progress from running backwards or past the buffer, whatever the call reports.
            nNext = std::clamp(nNext, m_nProgress, nArea);
            if (nNext > m_nProgress)
            {
                m_nPixels += nNext - m_nProgress;
                m_nRetries = 0;
            }
            else
                ++m_nRetries;
            m_nProgress = nNext;
        }
        // A finished piece can stay uninstalled here. The next step finds its progress equal to
        // its area, skips the computing loop and comes straight to the installation.
        if (bStop || BudgetSpent())
            break;
        const bool bOnScreen = m_nCurrentStage == GetStageOnScreen();
        // A piece of the stage on screen waits for the end of a cross-fade.
        if (bOnScreen && m_pOwner->GetBlendTarget() >= 0)
            break;
        ++m_nPiecesInstalled;
        InstallPiece(bOnScreen);
        DropPiece();
    }
    UpdateRate();
    return m_nPixels;
}

// Prefers a fade for the stage on screen and falls back to writing at once when there is no morph
// link or it refuses.
void CLightmapProcessor::InstallPiece(bool bOnScreen)
{
    const auto pfnMorph = g_LightmapProcessorLinks.pfnAddLightMorph;
    if (bOnScreen && pfnMorph != nullptr)
    {
        const int32_t nWidth = m_rcExpanded.GetWidth(), nRows = m_rcExpanded.GetHeight();
        // Smoothed into a separate buffer, as WriteIntoStage needs the unsmoothed lumels if the
        // fade is refused.
        std::vector<uint32_t> aFade(m_aPixels.size());
        SmoothRasterEdges(nWidth, nRows, m_aPixels.data(), nWidth * 4, aFade.data(), nWidth * 4, true, true,
                          true, true, m_pOwner->GetBlur(), m_pOwner->GetBlurMinDifference());
        // Alpha is made opaque first, so that the ramp laid next is all that makes the border
        // transparent.
        for (uint32_t& dw : aFade)
            dw |= 0xFF000000u;
        FadeBorderAlpha(m_rcExpanded, m_rcPiece, 2, aFade.data(), nWidth * 4);
        const double dNow = g_LightmapProcessorLinks.pfnGetGameTime != nullptr
                                ? g_LightmapProcessorLinks.pfnGetGameTime()
                                : 0.0;
        if (pfnMorph(m_nCurrentStage, m_rcExpanded, dNow + FADE_IN_SECONDS, aFade.data(), nWidth * 4))
            return;
    }
    WriteIntoStage();
}

void CLightmapProcessor::WriteIntoStage()
{
    CLightmapStage& stage = *m_pOwner->GetStage(m_nCurrentStage);
    SRasterRegion region;
    if (!stage.BeginWrite(m_rcPiece, true, region))
        return;
    const int32_t nPitch = m_rcExpanded.GetWidth() * 4;
    // Points at the piece's first lumel inside the expanded buffer. A piece at (16, 32) expanded
    // to (15, 31) and 18 wide starts at 1 * 18 + 1 = 19, which leaves the margin readable around
    // it.
    const uint32_t* pSource = m_aPixels.data() +
                              size_t(m_rcPiece.y0 - m_rcExpanded.y0) * m_rcExpanded.GetWidth() +
                              size_t(m_rcPiece.x0 - m_rcExpanded.x0);
    // A side without a margin lies on the map's edge: it is its own neighbour there.
    SmoothRasterEdgesRGB(m_rcPiece.GetWidth(), m_rcPiece.GetHeight(), pSource, nPitch, region.m_pPixels,
                         region.m_nPitch, m_rcPiece.x0 == m_rcExpanded.x0, m_rcPiece.x1 == m_rcExpanded.x1,
                         m_rcPiece.y1 == m_rcExpanded.y1, m_rcPiece.y0 == m_rcExpanded.y0,
                         m_pOwner->GetBlur(), m_pOwner->GetBlurMinDifference());
    if (!stage.EndWrite(region))
        region.Release();
}

// Runs on idle steps too, so the rate falls to 0 when the work ends.
void CLightmapProcessor::UpdateRate()
{
    m_nPixelSum += m_nPixels;
    const double dNow =
        g_LightmapProcessorLinks.pfnGetAppTime != nullptr ? g_LightmapProcessorLinks.pfnGetAppTime() : 0.0;
    if (m_dLastRateTime < 0.0)
    {
        m_dLastRateTime = dNow;
        return;
    }
    // Counts whole-second boundaries passed, not elapsed time: from 10.9 to 11.1 is 1, from 10.1
    // to 10.8 is 0 and the sum keeps growing. Without a clock the difference stays 0.
    const double dSeconds = std::floor(dNow) - std::floor(m_dLastRateTime);
    if (dSeconds >= 1.0)
    {
        m_nPixelRate = static_cast<int32_t>(m_nPixelSum / dSeconds);
        m_nPixelSum = 0;
        m_nShadowSample = m_nShadowsComputed;
    }
    m_dLastRateTime = dNow;
}

// The advance flag is decided anew on each call, so it reflects the latest time asked about.
bool CLightmapProcessor::IsReady(double dDayTime)
{
    m_bAdvance = 0;
    if (m_pOwner == nullptr || m_pOwner->GetStageCount() == 0)
        return true;
    int nShown = -1;
    // Seconds become an hour of the day: 90000 s is 25 h, which wraps to 1.
    m_pOwner->FindStagesAroundTime(std::fmod(dDayTime / 3600.0, 24.0), &nShown, nullptr);
    const int nOnScreen = GetStageOnScreen();
    // A piece of the stage on screen is finished before the clock may leave that stage.
    if (m_nCurrentStage >= 0 && m_nCurrentStage == nOnScreen)
    {
        if (nShown == nOnScreen)
            return true;
        m_bAdvance = 1;
        return false;
    }
    if (nShown == nOnScreen || nShown < 0 || nShown >= m_pOwner->GetStageCount())
        return true;
    CLightmapStage& stage = *m_pOwner->GetStage(nShown);
    // Pending casters count as work, since they will make lumels dirty once they are handled.
    if (!stage.GetDirtyTree().IsEmpty() || stage.GetPendingCasters().GetSize() > 0)
    {
        m_bAdvance = 1;
        return false;
    }
    return true;
}

// One sequence of calls both writes and reads, so its order is the file format; the rectangle is
// present only when the stage number is not negative. The stages must exist before a load, because
// the number is checked against their count.
bool CLightmapProcessor::SaveLoad(CBinaryFile& file, bool bSave)
{
    // Copies, so that a load refused by the checks below leaves the members as they were.
    int32_t nAdvance = m_bAdvance, nWork = m_bWork, nMoving = m_nMovingCount, nStage = m_nCurrentStage;
    if (!file.SaveLoadInt(nAdvance, bSave) || !file.SaveLoadInt(nWork, bSave) ||
        !file.SaveLoadInt(nMoving, bSave) || !file.SaveLoadInt(nStage, bSave))
        return false;
    SIntRect piece = m_rcPiece;
    if (nStage >= 0 && !file.SaveLoadValue(piece, bSave))
        return false;
    if (!bSave)
    {
        const int nStages = m_pOwner != nullptr ? m_pOwner->GetStageCount() : 0;
        const int32_t R = m_pOwner != nullptr ? m_pOwner->GetLightmapResolution() : 0;
        if (nStage < -1 || nStage >= nStages)
            return false;
        if (nStage >= 0 && (piece.IsEmpty() || !piece.IsInside({0, 0, R, R})))
            return false;
        // The moving count stays: the loaded things rebuild theirs on this processor.
        DropPiece();
        m_bAdvance = nAdvance != 0;
        m_bWork = nWork != 0;
        if (nStage >= 0)
        {
            // The piece is not restored: its lumels go back into the tree and are computed again.
            m_pOwner->GetStage(nStage)->GetDirtyTree().AddRect(piece);
            m_bWork = 1;
        }
    }
    return file.SaveLoadMarker("CLightmapProcessor", bSave);
}
