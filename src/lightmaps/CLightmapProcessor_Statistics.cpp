// The processor's statistics table and the picture of a dirty tree, on the debug drawing while the
// world's "MorphStatistics" is on.

#include "lightmaps/CLightmapProcessor.h"

#include "core/CStr.h"
#include "core/CVector3.h"
#include "lightmaps/CDirtyTree.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/CShadowCache.h"
#include "lightmaps/LightingLinks.h"
#include "lightmaps/LightmapsStorage.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

namespace
{

// May be null; both callers then draw nothing.
D3DWrapper* Wrapper()
{
    return g_pD3DWrapper;
}

// 0.3 red + 0.59 green + 0.11 blue of a body's colour at the hour; 0 without the body.
float BodyBrightness(int nBody, double dHour)
{
    // The weights add up to 1, so the result lies between 0 and 255. Colour 0xFF8040 gives 0.3 *
    // 255 + 0.59 * 128 + 0.11 * 64, about 159.
    CVector3 vDirection;
    uint32_t dwColor = 0;
    if (g_LightingLinks.pfnGetBodyLight == nullptr ||
        !g_LightingLinks.pfnGetBodyLight(nBody, dHour, vDirection, dwColor))
        return 0.0f;
    return 0.3f * float((dwColor >> 16) & 0xFF) + 0.59f * float((dwColor >> 8) & 0xFF) +
           0.11f * float(dwColor & 0xFF);
}

} // namespace

// Shows the counters as the last step left them; the next step zeroes them at its start, so call
// it between the two. It changes nothing in the processor or the trees.
void CLightmapProcessor::PrintStatistics()
{
    bool bStatistics = false;
    // Stays -1 when there is no link, which selects no tree below.
    int32_t nDrawTree = -1;
    if (g_LightmapProcessorLinks.pfnGetDisplaySwitches != nullptr)
        g_LightmapProcessorLinks.pfnGetDisplaySwitches(bStatistics, nDrawTree);
    D3DWrapper* pWrapper = Wrapper();
    if (!bStatistics || pWrapper == nullptr || m_pOwner == nullptr)
        return;
    pWrapper->DrawDebugText(245, 320, 0xFFE1E64Au,
                            "stage  start   stop   calc   sun    moon   selena pixels  ovhead");
    const int nStages = m_pOwner->GetStageCount();
    const int nOnScreen = GetStageOnScreen();
    int y = 332;
    int s = nOnScreen >= 0 ? nOnScreen : 0;
    for (int i = 0; i < nStages; ++i, y += 12, s = m_pOwner->GetNextStage(s))
    {
        if (s < 0 || s >= nStages)
            break;
        CLightmapStage& stage = *m_pOwner->GetStage(s);
        const double dHour = stage.GetLightingTime();
        int32_t nGrown = 0;
        // The margins match those StartPiece adds, so the grown count estimates what will really
        // be computed. A lone 16 x 16 square away from the map's edge has 256 dirty lumels and
        // grows to 18 x 18 = 324, an overhead of 68; on screen it grows to 20 x 20 = 400, an
        // overhead of 144.
        const int32_t nDirty = stage.GetDirtyTree().CountDirty(s == nOnScreen ? 2 : 1, PIECE_SIZE, &nGrown);
        int32_t nLeft = nGrown;
        // The piece in work has left the tree, so its remaining lumels are added here: 400 with
        // 150 done adds 250.
        if (s == m_nCurrentStage && m_nProgress >= 0)
            nLeft += m_rcExpanded.GetWidth() * m_rcExpanded.GetHeight() - m_nProgress;
        const double dStart = m_pOwner->GetStage(m_pOwner->GetPreviousStage(s))->GetDisplayTime();
        // Green for a stage with nothing to do, purple for the one whose piece the last step left
        // in work, red for one that waits. Purple is tested first because such a stage usually has
        // dirty lumels too.
        uint32_t dwColor = 0xFF15E64Fu;
        if (s == m_nCurrentStage && m_bStepped)
            dwColor = 0xFFC244ECu;
        else if (nDirty > 0 || stage.GetPendingCasters().GetSize() > 0)
            dwColor = 0xFFF12E23u;
        pWrapper->DrawDebugText(245, y, dwColor,
                                FormatString("%5i %6.2f %6.2f %6.2f %6.0f %6.0f %6.0f %7i %7i", s, dStart,
                                             stage.GetDisplayTime(), dHour, BodyBrightness(0, dHour),
                                             BodyBrightness(1, dHour), BodyBrightness(2, dHour), nLeft,
                                             nGrown - nDirty)
                                    .c_str());
    }
    const uint32_t dwText = 0xFF8BDDF1u;
    const char* const apLabels[] = {"Rects started: %6i", "Pieces taken:  %6i", "Rects instld:  %6i",
                                    "Pixels comptd: %6i", "Models intsctd:%6i", "Shadows comptd:%6i",
                                    "Pixels/second: %6i"};
    // Must keep the order of the labels, and both arrays the length of the loop below.
    const int32_t anValues[] = {m_nPiecesStarted,     m_nCalls,           m_nPiecesInstalled, m_nPixels,
                                m_nModelsIntersected, m_nShadowsComputed, m_nPixelRate};
    // Leaves one empty row under the table: four stages end with y at 380, so the counters start
    // at 392.
    y += 12;
    for (int i = 0; i < 7; ++i)
        pWrapper->DrawDebugText(265, y + 12 * i, dwText, FormatString(apLabels[i], anValues[i]).c_str());
    pWrapper->DrawDebugText(445, 284, dwText,
                            FormatString("Moving entities:    %6i", m_nMovingCount).c_str());
    const CShadowCache* pCache = m_pOwner->GetShadowCache();
    pWrapper->DrawDebugText(
        445, 296, dwText,
        FormatString("Shadow cache fill:  %6i", pCache != nullptr ? pCache->GetCount() : 0).c_str());
    pWrapper->DrawDebugText(445, 308, dwText,
                            FormatString("Shadows per second: %6i", m_nShadowSample).c_str());

    // -2 follows the work: the stage of the current piece, else the one the next piece would come
    // from. -3 follows the screen, and 0 or more names a stage. The range test afterwards covers
    // the case where none was found.
    int nTree = -1;
    if (nDrawTree == -2)
        nTree = m_nCurrentStage >= 0 ? m_nCurrentStage : ChooseStage();
    else if (nDrawTree == -3)
        nTree = nOnScreen;
    else if (nDrawTree >= 0)
        nTree = nDrawTree;
    if (nTree >= 0 && nTree < nStages)
        m_pOwner->GetStage(nTree)->GetDirtyTree().DrawDebug();
}

// Draws the tree twice: flat, as a square 500 units wide on the screen, and as boxes on the
// terrain for the squares that are wholly dirty.
void CDirtyTree::DrawDebug() const
{
    D3DWrapper* pWrapper = Wrapper();
    if (pWrapper == nullptr)
        return;
    // The tree's side fills the 500 units, even where it is larger than the map. With a side of
    // 1024, a 16-lumel square is drawn about 7.8 units wide.
    const float fScale = 500.0f / static_cast<float>(m_nSide);
    float fLumelX, fLumelY;
    // Uses the width, not the side, because the lumels of the map itself span the ground.
    GetLumelSize(m_nWidth, fLumelX, fLumelY);
    const auto heightRange = g_LightmapProcessorLinks.pfnGetHeightRange;
    pWrapper->BeginDebugDraw();
    ForEachSlot(
        [&](const SIntRect& sq, bool bAll)
        {
            // y upwards: lumel row 0 at the bottom of the square.
            const float fX0 = 10.0f + float(sq.x0) * fScale, fX1 = 10.0f + float(sq.x1) * fScale;
            const float fY0 = 510.0f - float(sq.y1) * fScale, fY1 = 510.0f - float(sq.y0) * fScale;
            if (bAll)
            {
                pWrapper->FillDebugRect(fX0, fY0, fX1, fY1, 0x641FBC23u);
                const float fWX0 = float(sq.x0) * fLumelX, fWY0 = float(sq.y0) * fLumelY;
                const float fWX1 = float(sq.x1) * fLumelX, fWY1 = float(sq.y1) * fLumelY;
                float fMin = 0.0f, fMax = 0.0f;
                if (heightRange != nullptr)
                    heightRange(fWX0, fWY0, fWX1, fWY1, fMin, fMax);
                pWrapper->DrawDebugBox(CVector3(fWX0, fWY0, fMin), CVector3(fWX1, fWY1, fMax), 0x64FFFF00u);
            }
            // Drawn for nodes as well, and after the fill so that the outline stays visible. A
            // node comes before its halves, so their outlines lie over its own.
            pWrapper->DrawDebugRect(fX0, fY0, fX1, fY1, 0xFF000000u);
        });
    pWrapper->EndDebugDraw();
}
