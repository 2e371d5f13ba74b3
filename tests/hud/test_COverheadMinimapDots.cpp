// The minimap's dots in a frame of the started sample game, drawn through the null device and
// recorded: the same quads, in the same order, with the same colours and rectangles as drawing each
// dot on its own after working out its window point and its revealed pixel one at a time, for a few
// thousand entities of three players, some hidden, some dead, a part of the map revealed; and the
// view's frame round the ground the camera shows.

#include "PanelGame.h"

#include "core/GameSession.h"
#include "hud/COverhead.h"
#include "hud/Minimap.h"

#include "control/CAIInputManager.h"
#include "core/AppHost.h"
#include "core/CMatrix3.h"
#include "landscape/CLandscape.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "script/CGlobalWorld.h"
#include "script/ScriptServices.h"
#include "support/GuiTestBed.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIWindow.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{
constexpr int PLAYER = 0;
constexpr float X = 100.0f;
constexpr float Y = 100.0f;
// The map icons' places in the panel's list.
constexpr int ICON_MOBILE = 0, ICON_STANDING = 1, ICON_IRON = 2, ICON_STONE = 3;
// The view's frame's colour: white, a little see-through.
constexpr uint32_t VIEW_FRAME_COLOUR = 0xC0FFFFFFu;

struct SQuad
{
    IDirect3DTexture9* m_pTexture;
    SGUIVertex m_aVertices[4];

    bool operator==(const SQuad& other) const
    {
        if (m_pTexture != other.m_pTexture)
            return false;
        for (int v = 0; v < 4; ++v)
        {
            const SGUIVertex &p = m_aVertices[v], &q = other.m_aVertices[v];
            if (p.m_fX != q.m_fX || p.m_fY != q.m_fY || p.m_dwColor != q.m_dwColor || p.m_fU != q.m_fU ||
                p.m_fV != q.m_fV || p.m_fZ != q.m_fZ || p.m_fRhw != q.m_fRhw)
                return false;
        }
        return true;
    }
};

std::vector<SQuad> Quads(const CGuiDrawRecorder& recorder)
{
    std::vector<SQuad> aQuads;
    for (const CGuiDrawRecorder::SDraw& draw : recorder.m_aDraws)
        for (size_t q = 0; q + 4 <= draw.m_aVertices.size(); q += 4)
        {
            SQuad quad{draw.m_pTexture, {}};
            std::copy_n(draw.m_aVertices.begin() + static_cast<std::ptrdiff_t>(q), 4, quad.m_aVertices);
            aQuads.push_back(quad);
        }
    return aQuads;
}

uint32_t Pulsed(uint32_t dwColour, float fFactor)
{
    uint32_t dwOut = 0;
    for (int nShift = 0; nShift < 32; nShift += 8)
    {
        const float fByte = static_cast<float>((dwColour >> nShift) & 0xFF) * fFactor;
        dwOut |= static_cast<uint32_t>(std::min(fByte, 255.0f)) << nShift;
    }
    return dwOut;
}

int32_t Truncate(float fValue)
{
    return static_cast<int32_t>(std::clamp(fValue, -1e6f, 1e6f));
}

// The dots drawn one by one: each entity's window point and revealed pixel worked out on their own
// (the panel's public transforms), each dot its own DrawSprite, the highlighted ones last.
void DrawDotsOneByOne(const COverhead& panel, const SRect& rcClip, const SRect& rcWindow, double dGameTime)
{
    CGUIManager& gui = *g_pGUIManager;
    CAIRivalManager& rivals = *g_pWorld->m_pAIRivalManager;
    const CGeneralProxy& proxy = rivals.GetGeneralProxy();
    CAIInputManager& input = *GetInputManager(&rivals);
    const int nLocal = input.GetLocalPlayer();
    std::vector<CEntity*> aEntities;
    for (int nPlayer = 0; nPlayer < proxy.GetPlayerCount(); ++nPlayer)
        proxy.GetEntitiesByClass(nPlayer, 37, aEntities);
    for (int nKind = 2; nKind <= 3; ++nKind)
        if (const CEntityDataVector* pGroup = proxy.GetGroup(nLocal, nKind))
            for (int i = 0; i < pGroup->GetSize(); ++i)
                if (CEntity* pSource = pGroup->GetAt(i))
                    aEntities.push_back(pSource);
    std::set<const CEntity*> selected;
    for (int i = 0; i < input.m_Selection.GetSize(); ++i)
        selected.insert(input.m_Selection.GetAt(i));
    const float fPulse = static_cast<float>((std::cos(dGameTime * 12.566371) + 1.0) * 0.5);
    float fX0 = 0.0f, fY0 = 0.0f, fX1 = 0.0f, fY1 = 0.0f;
    panel.MinimapToWorld(10.0f, 10.0f, fX0, fY0);
    panel.MinimapToWorld(10.0f, 11.0f, fX1, fY1);
    const float fUnit = std::hypot(fX1 - fX0, fY1 - fY0) * 0.5f;

    struct SLater
    {
        int32_t m_nX, m_nY;
        const CSprite* m_pSprite;
        uint32_t m_dwColour;
        float m_fScale;
    };
    std::vector<SLater> aLater;
    std::set<const CEntity*> seen;
    for (CEntity* pEntity : aEntities)
    {
        if (pEntity == nullptr || !seen.insert(pEntity).second || pEntity->IsRemoved() ||
            pEntity->m_pParent != nullptr)
            continue;
        const SUnitDescription* pType = pEntity->GetDescription();
        const int32_t nKind =
            pType != nullptr && pEntity->m_wResourceQuantity != 0 ? pType->m_nResourcesIssue : 0;
        if (pEntity->IsHiddenFromLocalPlayer() || nKind == 1)
            continue;
        // The window point from the world point, then the revealed pixel from the world point again.
        float fMapX = 0.0f, fMapY = 0.0f;
        if (!panel.WorldToMinimap(pEntity->m_vOrigin, fMapX, fMapY))
            continue;
        const float fX = (fMapX - static_cast<float>(panel.m_nMapLeft)) *
                             static_cast<float>(rcWindow.GetWidth()) /
                             static_cast<float>(panel.m_nMapRight - panel.m_nMapLeft) +
                         static_cast<float>(rcWindow.m_nLeft);
        const float fY = (fMapY - static_cast<float>(panel.m_nMapTop)) *
                             static_cast<float>(rcWindow.GetHeight()) /
                             static_cast<float>(panel.m_nMapBottom - panel.m_nMapTop) +
                         static_cast<float>(rcWindow.m_nTop);
        const bool bInside =
            static_cast<float>(panel.m_nMapLeft) < fMapX && fMapX < static_cast<float>(panel.m_nMapRight) &&
            static_cast<float>(panel.m_nMapTop) < fMapY && fMapY < static_cast<float>(panel.m_nMapBottom);
        const bool bRevealed =
            nKind == 3 ? panel.IsRevealedBW(pEntity->m_vOrigin) : panel.IsRevealed(pEntity->m_vOrigin);
        if (!bInside || !bRevealed)
            continue;
        const bool bMobile = pEntity->CanMove();
        const CSprite& sprite = panel.m_asprMapIcons[nKind == 2   ? ICON_STONE
                                                     : nKind == 3 ? ICON_IRON
                                                     : bMobile    ? ICON_MOBILE
                                                                  : ICON_STANDING];
        if (sprite.IsEmpty() || sprite.m_nWidth <= 0)
            continue;
        const uint32_t dwColour = nKind == 2   ? 0xFFC8C8C8u
                                  : nKind == 3 ? 0xFFFFFFFFu
                                               : GetPlayerColor(pEntity->GetPlayerSlot());
        float fScale =
            fUnit > 0.0f ? pEntity->GetRadius() / (static_cast<float>(sprite.m_nWidth) * fUnit) : 1.0f;
        if (bMobile)
            fScale *= 3.0f;
        fScale = std::isfinite(fScale) ? std::clamp(fScale, 1.0f, 3.0f) : 1.0f;
        const int32_t nX = Truncate(fX - static_cast<float>(sprite.m_nWidth) * fScale * 0.5f + 0.5f);
        const int32_t nY = Truncate(fY - static_cast<float>(sprite.m_nHeight) * fScale * 0.5f + 0.5f);
        if (nKind == 0 && pEntity->m_nOwner == nLocal && selected.count(pEntity) != 0)
        {
            aLater.push_back({nX, nY, &sprite, Pulsed(dwColour, (fPulse + 1.0f) * 0.5f), fScale});
            continue;
        }
        gui.DrawSprite(nX, nY, sprite, dwColour, &rcClip, fScale);
    }
    for (const SLater& dot : aLater)
        gui.DrawSprite(dot.m_nX, dot.m_nY, *dot.m_pSprite, dot.m_dwColour, &rcClip, dot.m_fScale);
}

class COverheadMinimapDots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        HudTest::PreparePanelGame(m_Game, PLAYER, X, Y);
        if (HasFatalFailure())
            return;
        HudTest::ShowPanel();
        if (g_pGlobalWorld == nullptr || g_pGlobalWorld->m_pCurrentArea == nullptr ||
            g_pGUIManager == nullptr)
            GTEST_SKIP() << "the sample game has no area";
        g_pOverhead->LoadAreaMaps(g_pGlobalWorld->m_pCurrentArea);
        ASSERT_TRUE(g_pOverhead->IsMapShown());
        g_pGUIManager->SetDrawObserver(&m_Recorder);
    }
    void TearDown() override
    {
        if (g_pGUIManager != nullptr)
            g_pGUIManager->SetDrawObserver(nullptr);
        HudTest::LocalInput().DeselectAll();
    }

    CUnitTestGame m_Game;
    CGuiDrawRecorder m_Recorder;
};
} // namespace

TEST_F(COverheadMinimapDots, AFrameDrawsTheSameDotsAsOneDotAtATime)
{
    // 3,000 units and buildings of three players over a wide square, with stone and iron sources,
    // some hidden, some dead, a part selected (those blink, drawn last).
    static const char* const s_apszTypes[6] = {"Aldor_Knight", "Aldor_Worker", "Aldor_CrossBow",
                                               "Aldor_House",  "BigRock",      "IronMine"};
    constexpr int UNITS = 3000;
    constexpr int SIDE = 55;
    m_Game.ClearArea(X + SIDE * 1.5f, Y + SIDE * 1.5f, SIDE * 1.5f + 5.0f);
    for (int nPlayer = 0; nPlayer < 3; ++nPlayer)
        ASSERT_NE(g_pWorld->m_pAIRivalManager->GetOrCreateGeneral(nPlayer, 1), nullptr);
    int nHidden = 0, nDead = 0, nSelected = 0;
    for (int i = 0; i < UNITS; ++i)
    {
        const int nPlayer = i % 3;
        CEntity* pUnit =
            m_Game.Spawn(s_apszTypes[(i / 3) % 6], nPlayer, X + 3.0f * static_cast<float>(i % SIDE),
                         Y + 3.0f * static_cast<float>(i / SIDE));
        if (pUnit == nullptr)
            continue;
        if (CAIGeneral* pGeneral = g_pWorld->m_pAIRivalManager->GetOrCreateGeneral(pUnit->m_nOwner, 1))
            pGeneral->TakeEntity(pUnit);
        // The sources go into the local player's stone and iron lists, where the minimap takes
        // them from.
        const SUnitDescription* pType = pUnit->GetDescription();
        if (pType != nullptr && (pType->m_nResourcesIssue == rtSTONE || pType->m_nResourcesIssue == rtIRON))
            g_pWorld->m_pAIRivalManager->GetOrCreateGeneral(PLAYER, 1)
                ->GetGroup(pType->m_nResourcesIssue)
                .Add(pUnit);
        if (i % 37 == 5)
        {
            pUnit->m_dwEntityFlags |= efHIDDEN;
            ++nHidden;
        }
        else if (i % 53 == 7)
        {
            pUnit->Kill(false);
            ++nDead;
        }
        else if (nPlayer == PLAYER && i % 11 == 0 && pUnit->IsSelectable())
        {
            HudTest::LocalInput().Select(pUnit);
            ++nSelected;
        }
    }
    ASSERT_GT(nHidden, 0);
    ASSERT_GT(nDead, 0);
    ASSERT_GT(nSelected, 0);

    // A part of the map revealed: blocks of 2 x 2 pixels in a pattern on the colour mask, a half on
    // the grey one; nothing left open.
    COverhead& panel = *g_pOverhead;
    panel.m_bOpenColorMap = false;
    panel.m_bOpenBWMap = false;
    const double dGameTime = GetRunningState() != nullptr ? GetRunningState()->GetGameTime() : 0.0;
    panel.m_dLastRevealTime = dGameTime; // no refresh in the frame: the reveal below stays
    std::fill(std::begin(panel.m_abyRevealedColor), std::end(panel.m_abyRevealedColor), uint8_t{0});
    std::fill(std::begin(panel.m_abyRevealedBW), std::end(panel.m_abyRevealedBW), uint8_t{0});
    for (int32_t nY = 0; nY < Minimap::SIZE; ++nY)
        for (int32_t nX = 0; nX < Minimap::SIZE; ++nX)
        {
            if ((nX / 2 + nY / 2) % 3 != 0)
                Minimap::SetBit(panel.m_abyRevealedColor, nX, nY);
            if ((nX + nY) % 2 == 0)
                Minimap::SetBit(panel.m_abyRevealedBW, nX, nY);
        }

    CGUIManager& gui = *g_pGUIManager;
    gui.Begin2D();
    m_Recorder.Clear();
    panel.DrawMinimap();
    const std::vector<SQuad> aFrame = Quads(m_Recorder);
    // The reference: the two map pictures come first, then the dots.
    m_Recorder.Clear();
    const SRect rcClip = panel.m_pMapWindow->GetScreenClientRect();
    const SRect rcWindow = panel.m_pMapWindow->GetScreenRect();
    DrawDotsOneByOne(panel, rcClip, rcWindow, dGameTime);
    const std::vector<SQuad> aDots = Quads(m_Recorder);
    gui.End2D();

    // Enough dots to show a fault, and not every entity: some lie outside what is revealed.
    ASSERT_GT(aDots.size(), 200u);
    ASSERT_LT(aDots.size(), static_cast<size_t>(UNITS));
    ASSERT_GE(aFrame.size(), 2 + aDots.size());
    for (size_t q = 0; q < aDots.size(); ++q)
        ASSERT_TRUE(aFrame[2 + q] == aDots[q]) << "dot " << q;
    // What follows is the cursor's three and the camera's four quads at most, and the view's frame.
    const size_t nFrameDots = static_cast<size_t>(
        std::count_if(aFrame.begin(), aFrame.end(),
                      [](const SQuad& quad) { return quad.m_aVertices[0].m_dwColor == VIEW_FRAME_COLOUR; }));
    EXPECT_LE(aFrame.size() - 2 - aDots.size() - nFrameDots, 7u);
}

// The view's frame: dots a pixel apart round the ground the camera shows, inside the map window,
// closed, and round the point under the middle of the screen.
TEST_F(COverheadMinimapDots, TheViewsFrameSurroundsTheGroundInTheMiddleOfTheView)
{
    COverhead& panel = *g_pOverhead;
    D3DWrapper& wrapper = *g_pD3DWrapper;
    ASSERT_GT(wrapper.m_nWidth, 0u);
    // The eye 60 m south of the panel game's place and 80 m up, looking north and down at 45
    // degrees.
    const float fHalf = 0.70710678f;
    CMatrix3 axes;
    axes.SetRow(0, CVector3(0.0f, fHalf, -fHalf)); // forward
    axes.SetRow(1, CVector3(-1.0f, 0.0f, 0.0f));   // left
    axes.SetRow(2, CVector3(0.0f, fHalf, fHalf));  // up
    wrapper.SetViewFromCamera(CVector3(X + 40.0f, Y - 60.0f, 80.0f), axes);
    wrapper.SetProjection(90.0f, -1.0f, 1000.0f, 1.0f);
    CGUIManager& gui = *g_pGUIManager;
    gui.Begin2D();
    m_Recorder.Clear();
    panel.DrawMinimap();
    const std::vector<SQuad> aFrame = Quads(m_Recorder);
    gui.End2D();
    std::vector<const SQuad*> aDots;
    for (const SQuad& quad : aFrame)
        if (quad.m_aVertices[0].m_dwColor == VIEW_FRAME_COLOUR)
            aDots.push_back(&quad);
    ASSERT_GT(aDots.size(), 20u);

    // Where the middle of the view meets the ground, on the minimap.
    const CVector3 vDir = wrapper.ScreenToWorldDir(static_cast<float>(wrapper.m_nWidth) * 0.5f,
                                                   static_cast<float>(wrapper.m_nHeight) * 0.5f);
    ASSERT_LT(vDir.z, 0.0f) << "the camera looks down";
    const float fGround = g_pWorld->m_pLandscape->GetHeight(wrapper.m_vCameraPos);
    const CVector3 vMiddle = wrapper.m_vCameraPos + vDir * ((fGround - wrapper.m_vCameraPos.z) / vDir.z);
    float fX = 0.0f, fY = 0.0f;
    ASSERT_TRUE(panel.WorldToMinimapWindow(vMiddle, fX, fY));

    const SRect rcClip = panel.m_pMapWindow->GetScreenClientRect();
    float fLeft = 1e9f, fTop = 1e9f, fRight = -1e9f, fBottom = -1e9f;
    for (const SQuad* pDot : aDots)
    {
        const SGUIVertex& corner = pDot->m_aVertices[0];
        EXPECT_GE(corner.m_fX, static_cast<float>(rcClip.m_nLeft) - 1.0f);
        EXPECT_LE(corner.m_fX, static_cast<float>(rcClip.m_nRight) + 1.0f);
        EXPECT_GE(corner.m_fY, static_cast<float>(rcClip.m_nTop) - 1.0f);
        EXPECT_LE(corner.m_fY, static_cast<float>(rcClip.m_nBottom) + 1.0f);
        fLeft = std::min(fLeft, corner.m_fX);
        fRight = std::max(fRight, corner.m_fX);
        fTop = std::min(fTop, corner.m_fY);
        fBottom = std::max(fBottom, corner.m_fY);
    }
    EXPECT_LT(fLeft, fX);
    EXPECT_GT(fRight, fX);
    EXPECT_LT(fTop, fY);
    EXPECT_GT(fBottom, fY);
}
