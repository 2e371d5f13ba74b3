#include "ui/CGUIWindow.h"

#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIFrameWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/CSprite.h"
#include "ui/UIServices.h"
#include "ui/WidgetHost.h"

#include <algorithm>

namespace
{
// The application time at which the last tooltip closed; shared by all windows, so that moving
// from one labelled window to the next shows the next tooltip at once.
bool s_bTooltipClosed = false;
double s_dTooltipClosedAt = 0.0;

constexpr float TOOLTIP_OPEN_SECONDS = 0.05f;
constexpr float TOOLTIP_FULL_SECONDS = 0.55f;
constexpr double TOOLTIP_FOLLOW_SECONDS = 0.5;
// A tooltip wider than this share of the screen wraps.
constexpr float TOOLTIP_MAX_SCREEN_SHARE = 0.7f;
// Below the window when there is no room above it.
constexpr int32_t TOOLTIP_GAP_BELOW = 20;
constexpr int32_t TOOLTIP_MARGIN = -15;

// A snapshot of children taken by a dispatch: one stack shared by all dispatches, so that routing
// allocates nothing once it has grown. Nested dispatches push above their callers' entries and
// address them by index (the stack may move as it grows).
std::vector<CGUIWindow*> s_vecDispatchStack;

bool GetCursorPoint(int32_t& nX, int32_t& nY)
{
    IWidgetHost* pHost = g_pWidgetHost;
    return pHost != nullptr && pHost->GetCursorPoint(nX, nY);
}

CGUIWindow* GetRoot()
{
    return g_pGUIManager != nullptr ? g_pGUIManager->m_pDesktop : nullptr;
}

template <typename THook>
void DeleteHooks(THook*& pHead)
{
    while (pHead != nullptr)
    {
        THook* pNext = pHead->m_pNext;
        delete pHead;
        pHead = pNext;
    }
}

template <typename THook>
void AppendHook(THook*& pHead, THook* pHook)
{
    if (pHook == nullptr)
        return;
    pHook->m_pNext = nullptr;
    THook** ppLink = &pHead;
    while (*ppLink != nullptr)
        ppLink = &(*ppLink)->m_pNext;
    *ppLink = pHook;
}
} // namespace

CGUIWindow::CGUIWindow() = default;

CGUIWindow::~CGUIWindow()
{
    // A window reaches here only when nobody holds it, so no child should be left; any that is
    // (a tree torn down without Destroy) is let go rather than leaked.
    for (CGUIWindow* pChild : m_vecChildren)
        pChild->Release();
    m_vecChildren.clear();
    if (m_pTooltipFrame != nullptr)
        m_pTooltipFrame->Release();
    if (m_pTooltipText != nullptr)
        m_pTooltipText->Release();
    delete m_pUserData;
    DeleteHooks(m_pPreDrawHooks);
    DeleteHooks(m_pPostDrawHooks);
    DeleteHooks(m_pMessageHooks);
}

void CGUIWindow::Release()
{
    if (--m_nRefCount == 0)
        delete this;
}

void CGUIWindow::AddChild(CGUIWindow* pChild)
{
    if (pChild == nullptr)
        return;
    pChild->AddRef();
    m_vecChildren.push_back(pChild);
}

void CGUIWindow::RemoveChild(CGUIWindow* pChild)
{
    const auto it = std::find(m_vecChildren.begin(), m_vecChildren.end(), pChild);
    if (it == m_vecChildren.end())
        return;
    const int32_t nIndex = static_cast<int32_t>(it - m_vecChildren.begin());
    m_vecChildren.erase(it);
    ++m_nRemovals;
    if (m_nIterIndex >= 0 && nIndex < m_nIterIndex)
        --m_nIterIndex;
    pChild->Release();
}

void CGUIWindow::BringToFront()
{
    if (m_pParent == nullptr)
        return;
    AddRef();
    CGUIWindow* pParent = m_pParent;
    pParent->RemoveChild(this);
    pParent->AddChild(this);
    Release();
}

void CGUIWindow::Attach(CGUIWindow* pParent, const SAnchoredPoint& ptPos)
{
    if (pParent != nullptr)
    {
        m_pParent = pParent;
        pParent->AddRef();
        pParent->AddChild(this);
    }
    m_ptPos = ptPos;
}

void CGUIWindow::Destroy()
{
    AddRef();
    // Each child leaves the list as it is destroyed; the walk's index follows the removals.
    const int32_t nOuterIndex = m_nIterIndex;
    m_nIterIndex = 0;
    while (m_nIterIndex < static_cast<int32_t>(m_vecChildren.size()))
    {
        CGUIWindow* pChild = m_vecChildren[m_nIterIndex++];
        pChild->Destroy();
    }
    m_nIterIndex = nOuterIndex;
    CloseTooltip();
    if (m_pParent != nullptr)
    {
        CGUIWindow* pParent = m_pParent;
        pParent->RemoveChild(this);
        m_pParent = nullptr;
        pParent->Release();
    }
    Release();
}

void CGUIWindow::Update(float fSeconds)
{
    UpdateTooltip(fSeconds);
}

void CGUIWindow::Draw() {}

bool CGUIWindow::OnMessage(int32_t nKind, SGUIMessage& msg)
{
    if (nKind != GM_HITTEST || !GetScreenRect().Contains(msg.m_nX, msg.m_nY))
        return false;
    msg.m_pResult = this;
    return true;
}

void CGUIWindow::GetClientRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight)
{
    GetRect(ptTopLeft, ptBottomRight);
}

SRect CGUIWindow::AlignIn(const SRect& rcBase, SRect rc) const
{
    const int32_t nWidth = rc.m_nRight - rc.m_nLeft;
    const int32_t nHeight = rc.m_nBottom - rc.m_nTop;
    if (m_bCenterX)
    {
        rc.m_nLeft = (rcBase.m_nLeft + rcBase.m_nRight + rc.m_nLeft - rc.m_nRight) / 2;
        rc.m_nRight = rc.m_nLeft + nWidth;
    }
    if (m_bCenterY)
    {
        rc.m_nTop = (rcBase.m_nTop + rcBase.m_nBottom + rc.m_nTop - rc.m_nBottom) / 2;
        rc.m_nBottom = rc.m_nTop + nHeight;
    }
    switch (m_nAlign)
    {
    case 1:
    case 4:
    case 5:
        rc.m_nLeft = rcBase.m_nLeft;
        rc.m_nRight = rc.m_nLeft + nWidth;
        break;
    case 2:
    case 3:
    case 6:
        rc.m_nRight = rcBase.m_nRight;
        rc.m_nLeft = rc.m_nRight - nWidth;
        break;
    default:
        break;
    }
    switch (m_nAlign)
    {
    case 1:
    case 2:
    case 7:
        rc.m_nTop = rcBase.m_nTop;
        rc.m_nBottom = rc.m_nTop + nHeight;
        break;
    case 3:
    case 4:
    case 8:
        rc.m_nBottom = rcBase.m_nBottom;
        rc.m_nTop = rc.m_nBottom - nHeight;
        break;
    default:
        break;
    }
    return rc;
}

SRect CGUIWindow::GetScreenRect()
{
    SAnchoredPoint ptTopLeft, ptBottomRight;
    GetRect(ptTopLeft, ptBottomRight);
    if (m_pParent == nullptr)
        return SRect{ptTopLeft.m_nX, ptTopLeft.m_nY, ptBottomRight.m_nX, ptBottomRight.m_nY};
    return PlaceIn(m_pParent->GetScreenClientRect(), ptTopLeft, ptBottomRight);
}

SRect CGUIWindow::PlaceClientRect()
{
    SAnchoredPoint ptTopLeft, ptBottomRight;
    GetClientRect(ptTopLeft, ptBottomRight);
    if (m_pParent == nullptr)
        return SRect{ptTopLeft.m_nX, ptTopLeft.m_nY, ptBottomRight.m_nX, ptBottomRight.m_nY};
    return PlaceIn(m_pParent->GetScreenClientRect(), ptTopLeft, ptBottomRight);
}

SRect CGUIWindow::GetRectInParent()
{
    SAnchoredPoint ptTopLeft, ptBottomRight;
    GetRect(ptTopLeft, ptBottomRight);
    if (m_pParent == nullptr)
        return SRect{ptTopLeft.m_nX, ptTopLeft.m_nY, ptBottomRight.m_nX, ptBottomRight.m_nY};
    const SRect rcParent = m_pParent->GetClientRectInParent();
    return PlaceIn(SRect{0, 0, rcParent.GetWidth(), rcParent.GetHeight()}, ptTopLeft, ptBottomRight);
}

SRect CGUIWindow::GetClientRectInParent()
{
    SAnchoredPoint ptTopLeft, ptBottomRight;
    GetClientRect(ptTopLeft, ptBottomRight);
    if (m_pParent == nullptr)
        return SRect{ptTopLeft.m_nX, ptTopLeft.m_nY, ptBottomRight.m_nX, ptBottomRight.m_nY};
    const SRect rcParent = m_pParent->GetClientRectInParent();
    return PlaceIn(SRect{0, 0, rcParent.GetWidth(), rcParent.GetHeight()}, ptTopLeft, ptBottomRight);
}

void CGUIWindow::GetSize(int32_t& nWidth, int32_t& nHeight)
{
    const SRect rc = GetRectInParent();
    nWidth = rc.GetWidth();
    nHeight = rc.GetHeight();
}

void CGUIWindow::GetScreenClientCenter(int32_t& nX, int32_t& nY)
{
    const SRect rc = GetScreenClientRect();
    nX = (rc.m_nLeft + rc.m_nRight) / 2;
    nY = (rc.m_nTop + rc.m_nBottom) / 2;
}

void CGUIWindow::UpdateTree(float fSeconds)
{
    if (m_bHidden)
        return;
    AddRef();
    Update(fSeconds);
    // The index names the next child; RemoveChild moves it back when an earlier child leaves, so a
    // child that destroys itself or a sibling neither skips nor repeats anyone.
    const int32_t nOuterIndex = m_nIterIndex;
    m_nIterIndex = 0;
    while (m_nIterIndex >= 0 && m_nIterIndex < static_cast<int32_t>(m_vecChildren.size()))
    {
        CGUIWindow* pChild = m_vecChildren[m_nIterIndex++];
        pChild->UpdateTree(fSeconds);
    }
    m_nIterIndex = nOuterIndex;
    Release();
}

void CGUIWindow::Render()
{
    if (m_bHidden)
        return;
    for (CGUIDrawHook* pHook = m_pPreDrawHooks; pHook != nullptr; pHook = pHook->m_pNext)
        (*pHook)(*this);
    Draw();
    for (CGUIDrawHook* pHook = m_pPostDrawHooks; pHook != nullptr; pHook = pHook->m_pNext)
        (*pHook)(*this);
    for (size_t i = 0; i < m_vecChildren.size(); ++i)
    {
        CGUIWindow* pChild = m_vecChildren[i];
        if (pChild->m_bDrawOnTop && g_pGUIManager != nullptr)
            g_pGUIManager->DeferRender(pChild);
        else
            pChild->Render();
    }
}

bool CGUIWindow::DispatchMessage(int32_t nKind, SGUIMessage& msg)
{
    const bool bMouse = nKind >= GM_MOUSEMOVE && nKind <= GM_HITTEST;
    if (m_bHidden || (m_bDisabled && bMouse))
        return false;
    // Most windows a message passes have neither hooks nor children: they answer in a short call.
    if (m_pMessageHooks == nullptr && m_vecChildren.empty())
        return !(bMouse && m_bMouseTransparent) && OnMessage(nKind, msg);
    return DispatchToChildren(nKind, msg, bMouse);
}

bool CGUIWindow::DispatchToChildren(int32_t nKind, SGUIMessage& msg, bool bMouse)
{
    for (CGUIMessageHook* pHook = m_pMessageHooks; pHook != nullptr; pHook = pHook->m_pNext)
        if ((*pHook)(nKind, msg))
            return true;

    // A window without shown children answers alone; whoever dispatches to it holds it meanwhile.
    // Hidden children turn every message down at once and so cannot change anything meanwhile:
    // a panel of hidden buttons is passed over without holding each of them.
    if (std::none_of(m_vecChildren.begin(), m_vecChildren.end(),
                     [](const CGUIWindow* pChild) { return !pChild->m_bHidden; }))
        return !(bMouse && m_bMouseTransparent) && OnMessage(nKind, msg);

    AddRef();
    const size_t nBase = s_vecDispatchStack.size();
    s_vecDispatchStack.insert(s_vecDispatchStack.end(), m_vecChildren.begin(), m_vecChildren.end());
    for (CGUIWindow* pChild : m_vecChildren)
        pChild->AddRef();
    const uint32_t nRemovals = m_nRemovals;
    // A hit test changes nothing, so every child of this window is placed in the same client
    // rectangle: it is worked out once for all of them.
    const bool bCache = nKind == GM_HITTEST && !m_bClientRectCached && s_vecDispatchStack.size() > nBase;
    if (bCache)
    {
        m_rcClientCache = GetScreenClientRect();
        m_bClientRectCached = true;
    }
    bool bHandled = false;
    for (size_t i = s_vecDispatchStack.size(); i > nBase && !bHandled; --i)
    {
        CGUIWindow* pChild = s_vecDispatchStack[i - 1];
        // A hidden child would turn the message down at once: no call. A child that left during
        // the walk is not offered the message.
        if (pChild->m_bHidden)
            continue;
        if (m_nRemovals != nRemovals &&
            std::find(m_vecChildren.begin(), m_vecChildren.end(), pChild) == m_vecChildren.end())
            continue;
        bHandled = pChild->DispatchMessage(nKind, msg);
    }
    if (bCache)
        m_bClientRectCached = false;
    if (!bHandled && !(bMouse && m_bMouseTransparent))
        bHandled = OnMessage(nKind, msg);
    for (size_t i = nBase; i < s_vecDispatchStack.size(); ++i)
        s_vecDispatchStack[i]->Release();
    s_vecDispatchStack.resize(nBase);
    Release();
    return bHandled;
}

std::vector<CGUIWindow*> CGUIWindow::GetChildrenOfType(int32_t nType) const
{
    std::vector<CGUIWindow*> vecResult;
    for (CGUIWindow* pChild : m_vecChildren)
        if (pChild->GetType() == nType)
            vecResult.push_back(pChild);
    return vecResult;
}

void CGUIWindow::SetUserData(CGUIUserData* pData)
{
    if (pData == m_pUserData)
        return;
    delete m_pUserData;
    m_pUserData = pData;
}

void CGUIWindow::AddPreDrawHook(CGUIDrawHook* pHook)
{
    AppendHook(m_pPreDrawHooks, pHook);
}

void CGUIWindow::AddPostDrawHook(CGUIDrawHook* pHook)
{
    AppendHook(m_pPostDrawHooks, pHook);
}

void CGUIWindow::AddMessageHook(CGUIMessageHook* pHook)
{
    AppendHook(m_pMessageHooks, pHook);
}

// Tooltip

void CGUIWindow::ResetTooltipClock()
{
    s_bTooltipClosed = false;
    s_dTooltipClosedAt = 0.0;
}

void CGUIWindow::CloseTooltip()
{
    if (m_pTooltipFrame != nullptr)
    {
        CGUIWindow* pFrame = m_pTooltipFrame;
        m_pTooltipFrame = nullptr;
        pFrame->Destroy();
        pFrame->Release();
    }
    if (m_pTooltipText != nullptr)
    {
        CGUIWindow* pText = m_pTooltipText;
        m_pTooltipText = nullptr;
        pText->Release();
    }
}

void CGUIWindow::SetTooltip(const std::u16string& strText)
{
    m_strTooltip = strText;
    if (m_pTooltipFrame == nullptr || m_pTooltipText == nullptr)
        return;
    auto* pText = static_cast<CGUIStaticTextWindow*>(m_pTooltipText);
    pText->SetText(strText);
    int32_t nWidth = 0, nHeight = 0;
    pText->GetSize(nWidth, nHeight);
    static_cast<CGUIFrameWindow*>(m_pTooltipFrame)->FitToSize(nWidth, nHeight);
    PlaceTooltip();
}

void CGUIWindow::UpdateTooltip(float fSeconds)
{
    if (m_strTooltip.empty())
    {
        CloseTooltip();
        return;
    }
    bool bOwner = false;
    int32_t nX = 0, nY = 0;
    CGUIWindow* pRoot = GetRoot();
    if (pRoot != nullptr && GetCursorPoint(nX, nY) && GetScreenRect().Contains(nX, nY))
    {
        SGUIMessage msg;
        msg.m_nX = nX;
        msg.m_nY = nY;
        msg.m_bExact = 1;
        pRoot->DispatchMessage(GM_HITTEST, msg);
        bOwner = msg.m_pResult == this;
    }
    if (!bOwner)
    {
        m_fTooltipRest = 0.0f;
        if (m_pTooltipFrame != nullptr)
        {
            CloseTooltip();
            s_bTooltipClosed = true;
            s_dTooltipClosedAt = g_AppClock.dTime;
        }
        return;
    }
    const float fBefore = m_fTooltipRest;
    m_fTooltipRest += fSeconds;
    if (fBefore < TOOLTIP_FULL_SECONDS && m_fTooltipRest >= TOOLTIP_FULL_SECONDS)
        CloseTooltip();
    if (m_pTooltipFrame != nullptr)
        return;
    const bool bFollowing =
        s_bTooltipClosed && g_AppClock.dTime < s_dTooltipClosedAt + TOOLTIP_FOLLOW_SECONDS;
    if (m_fTooltipRest > TOOLTIP_OPEN_SECONDS || bFollowing)
        OpenTooltip(m_fTooltipRest >= TOOLTIP_FULL_SECONDS);
}

void CGUIWindow::OpenTooltip(bool bFullText)
{
    m_fTooltipRest = 0.0f;
    CGUIManager* pManager = g_pGUIManager;
    if (pManager == nullptr)
        return;
    CSprite aSprites[CGUIFrameWindow::PIECES];
    CGUIFrameWindow::LoadTooltipPieces(aSprites);
    auto* pFrame = new CGUIFrameWindow;
    pFrame->Create(this, SAnchoredPoint{}, aSprites);
    pFrame->SetMargins(TOOLTIP_MARGIN, TOOLTIP_MARGIN, TOOLTIP_MARGIN, TOOLTIP_MARGIN);
    pFrame->m_bDrawOnTop = true;
    m_pTooltipFrame = pFrame;

    auto* pText = new CGUIStaticTextWindow;
    // The short form leaves out the detail between the first carriage return and the next doubled one.
    std::u16string strText = m_strTooltip;
    if (!bFullText)
        RemoveTextDetail(strText, m_strTooltip);
    pText->Create(pFrame, SAnchoredPoint{}, strText, &pManager->GetFont(CGUIManager::gfUI));
    m_pTooltipText = pText;
    int32_t nWidth = 0, nHeight = 0;
    pText->GetSize(nWidth, nHeight);
    CGUIWindow* pRoot = GetRoot();
    const int32_t nScreenWidth = pRoot != nullptr ? pRoot->GetScreenRect().GetWidth() : 0;
    const auto nMaxWidth = static_cast<int32_t>(TOOLTIP_MAX_SCREEN_SHARE * static_cast<float>(nScreenWidth));
    if (nWidth > nMaxWidth && nMaxWidth > 0)
    {
        pText->SetWrapWidth(nMaxWidth);
        pText->GetSize(nWidth, nHeight);
    }
    pFrame->FitToSize(nWidth, nHeight);
    PlaceTooltip();
}

void CGUIWindow::PlaceTooltip()
{
    auto* pFrame = static_cast<CGUIFrameWindow*>(m_pTooltipFrame);
    if (pFrame == nullptr)
        return;
    int32_t nFrameWidth = 0, nFrameHeight = 0;
    pFrame->GetSize(nFrameWidth, nFrameHeight);
    pFrame->m_ptPos = SAnchoredPoint{0, -nFrameHeight, SAnchoredPoint::apLEFT_TOP};
    if (pFrame->GetScreenRect().m_nTop < 0)
    {
        int32_t nWidth = 0, nHeight = 0;
        GetSize(nWidth, nHeight);
        pFrame->m_ptPos.m_nY = nHeight + TOOLTIP_GAP_BELOW;
    }
    CGUIWindow* pRoot = GetRoot();
    if (pRoot == nullptr)
        return;
    // Kept on the screen: pushed back from the right and bottom edges, then from the left and top
    // ones, so that a box larger than the screen shows its beginning.
    const SRect rcScreen = pRoot->GetScreenRect();
    SRect rc = pFrame->GetScreenRect();
    const int32_t nRight = rc.m_nRight - rcScreen.m_nRight;
    if (nRight > 0)
        pFrame->m_ptPos.m_nX -= nRight;
    const int32_t nBottom = rc.m_nBottom - rcScreen.m_nBottom;
    if (nBottom > 0)
        pFrame->m_ptPos.m_nY -= nBottom;
    rc = pFrame->GetScreenRect();
    if (rc.m_nLeft < rcScreen.m_nLeft)
        pFrame->m_ptPos.m_nX += rcScreen.m_nLeft - rc.m_nLeft;
    if (rc.m_nTop < rcScreen.m_nTop)
        pFrame->m_ptPos.m_nY += rcScreen.m_nTop - rc.m_nTop;
}
