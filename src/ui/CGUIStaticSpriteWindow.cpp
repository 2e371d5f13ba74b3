#include "ui/CGUIStaticSpriteWindow.h"

#include "core/CoreServices.h"
#include "ui/CGUIManager.h"
#include "ui/UIServices.h"

#include <algorithm>
#include <cmath>

namespace
{
// Fade times closer than this are no fade at all.
constexpr double FADE_EPSILON = 0.00001;
// The longest step the interface's clock takes in one frame (the game clock's limit).
constexpr double LONGEST_STEP = 0.1;
} // namespace

void CGUIStaticSpriteWindow::Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite& sprite)
{
    Attach(pParent, ptPos);
    m_Sprite.Assign(sprite);
    m_dFadeStart = 0.0;
    m_dFadeEnd = 0.0;
}

void CGUIStaticSpriteWindow::FadeIn(double dSeconds)
{
    m_dFadeSeenAt = g_AppClock.dTime;
    m_dFadeStart = g_AppClock.dTime;
    m_dFadeEnd = g_AppClock.dTime + dSeconds;
}

void CGUIStaticSpriteWindow::FadeOut(double dSeconds)
{
    m_dFadeSeenAt = g_AppClock.dTime;
    m_dFadeEnd = g_AppClock.dTime;
    m_dFadeStart = g_AppClock.dTime + dSeconds;
}

uint32_t CGUIStaticSpriteWindow::GetFadedColor(double dNow) const
{
    if (std::fabs(m_dFadeStart - m_dFadeEnd) <= FADE_EPSILON)
        return m_dwColor;
    const double f = (dNow - m_dFadeStart) / (m_dFadeEnd - m_dFadeStart);
    if (f >= 1.0)
        return m_dwColor;
    const uint32_t dwAlpha = f <= 0.0 ? 0u : static_cast<uint32_t>(f * 255.0);
    return (m_dwColor & 0x00FFFFFFu) | (dwAlpha << 24);
}

void CGUIStaticSpriteWindow::Update(float fSeconds)
{
    CGUIWindow::Update(fSeconds);
    // Loading an area or drawing its first picture can take seconds, in frames the interface may not
    // even be updated in, while its own step stays short. The fade moves on by the part of that time
    // no update saw, so that a script's opening fade is not over before its first picture.
    if (std::fabs(m_dFadeStart - m_dFadeEnd) > FADE_EPSILON)
    {
        const double dUnseen =
            (g_AppClock.dTime - m_dFadeSeenAt) - std::max(static_cast<double>(fSeconds), LONGEST_STEP);
        if (dUnseen > 0.0)
        {
            m_dFadeStart += dUnseen;
            m_dFadeEnd += dUnseen;
        }
        m_dFadeSeenAt = g_AppClock.dTime;
    }
    if (m_dFadeStart - m_dFadeEnd > FADE_EPSILON && g_AppClock.dTime > m_dFadeStart)
        Destroy();
}

void CGUIStaticSpriteWindow::Draw()
{
    if (g_pGUIManager == nullptr)
        return;
    const SRect rc = GetScreenClientRect();
    const uint32_t dwColor = GetFadedColor(g_AppClock.dTime);
    if (m_bStretched)
        g_pGUIManager->DrawSpriteStretched(rc, m_Sprite, dwColor);
    else
        g_pGUIManager->DrawSprite(rc.m_nLeft, rc.m_nTop, m_Sprite, dwColor);
}

bool CGUIStaticSpriteWindow::IsOpaqueAtScreen(int32_t nX, int32_t nY)
{
    // Most windows a hit test passes are elsewhere: the point is tested first. A rectangle that
    // holds it is at least a pixel wide and high.
    const SRect rc = GetScreenRect();
    if (!rc.Contains(nX, nY))
        return false;
    const int64_t nWidth = rc.GetWidth();
    const int64_t nHeight = rc.GetHeight();
    const auto nSpriteX = static_cast<int32_t>((nX - rc.m_nLeft) * int64_t{m_Sprite.m_nWidth} / nWidth);
    const auto nSpriteY = static_cast<int32_t>((nY - rc.m_nTop) * int64_t{m_Sprite.m_nHeight} / nHeight);
    return m_Sprite.IsOpaqueAt(nSpriteX, nSpriteY);
}

bool CGUIStaticSpriteWindow::OnMessage(int32_t nKind, SGUIMessage& msg)
{
    if (nKind == GM_BUTTON)
        return msg.m_bDown != 0 && IsOpaqueAtScreen(msg.m_nX, msg.m_nY);
    if (nKind != GM_HITTEST)
        return false;
    const bool bHit =
        msg.m_bExact ? IsOpaqueAtScreen(msg.m_nX, msg.m_nY) : GetScreenRect().Contains(msg.m_nX, msg.m_nY);
    if (bHit)
        msg.m_pResult = this;
    return bHit;
}

void CGUIStaticSpriteWindow::GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight)
{
    ptTopLeft = m_ptPos;
    if (m_bStretched)
        ptBottomRight = m_ptBottomRight;
    else
        ptBottomRight = SAnchoredPoint{m_ptPos.m_nX + m_Sprite.m_nWidth, m_ptPos.m_nY + m_Sprite.m_nHeight,
                                       m_ptPos.m_nAnchor};
}
