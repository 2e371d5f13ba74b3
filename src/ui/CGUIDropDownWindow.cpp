/*
 * Puts a list of item buttons in a hidden frame beside the drop-down and opens and shuts that
 * frame through click handlers. Because the frame hangs on the same parent and not on the
 * drop-down, moving, hiding and destroying have to be passed on to it by hand. Create comes first:
 * until then there is no frame, and the methods that need one return early. Each added item
 * updates the running width and height, from which the frame is sized and placed again.
 */
#include "ui/CGUIDropDownWindow.h"

CGUIDropDownWindow::~CGUIDropDownWindow()
{
    if (m_pPopup != nullptr)
    {
        // The parent does not take the sibling down with the drop-down, so it is destroyed here;
        // Release then gives back the reference from new.
        m_pPopup->Destroy();
        m_pPopup->Release();
    }
}

void CGUIDropDownWindow::Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite& neutral,
                                const CSpriteAnimation& normal, const CSpriteAnimation& highlighted,
                                const CSpriteAnimation& pressed,
                                const CSprite aFrameSprites[CGUIFrameWindow::PIECES])
{
    // The button goes first, since its rectangle gives the pop-up's position.
    CGUIButtonWindow::Create(pParent, ptPos, neutral, normal, highlighted, pressed);
    const SRect rc = GetRectInParent();
    m_pPopup = new CGUIFrameWindow;
    m_pPopup->Create(pParent, SAnchoredPoint{rc.m_nLeft, rc.m_nBottom, SAnchoredPoint::apLEFT_TOP},
                     aFrameSprites);
    m_pPopup->SetHidden(true);
    m_pPopup->m_bStayVisible = true;
    AddClickHandler(this, &CGUIDropDownWindow::OnToggle);
}

CGUIButtonWindow* CGUIDropDownWindow::AddItem(const CSprite& neutral, const CSpriteAnimation& normal,
                                              const CSpriteAnimation& highlighted,
                                              const CSpriteAnimation& pressed)
{
    if (m_pPopup == nullptr)
        return nullptr;
    auto* pItem = new CGUIButtonWindow;
    // The total height so far is the next item's top: items 20 high land at 0, 20 and 40.
    pItem->Create(m_pPopup, SAnchoredPoint{0, m_nPopupHeight, SAnchoredPoint::apLEFT_TOP}, neutral, normal,
                  highlighted, pressed);
    pItem->m_bCenterX = true;
    int32_t nWidth = 0, nHeight = 0;
    pItem->GetSize(nWidth, nHeight);
    if (nWidth > m_nPopupWidth)
        m_nPopupWidth = nWidth;
    m_nPopupHeight += nHeight;
    m_pPopup->FitToSize(m_nPopupWidth, m_nPopupHeight);
    // The frame may just have grown wider, so its left edge is worked out again.
    PlacePopup();
    // Handlers run newest first, so those a caller adds to the returned item run before the pop-up
    // is hidden.
    pItem->AddClickHandler(this, &CGUIDropDownWindow::OnItemClick);
    // The pop-up's reference keeps the item.
    pItem->Release();
    return pItem;
}

void CGUIDropDownWindow::ClearItems()
{
    if (m_pPopup == nullptr)
        return;
    for (CGUIWindow* pItem : m_pPopup->GetChildrenOfType(GWT_BUTTON))
        pItem->Destroy();
    m_nPopupWidth = 0;
    m_nPopupHeight = 0;
    m_pPopup->FitToSize(0, 0);
}

std::vector<CGUIButtonWindow*> CGUIDropDownWindow::GetItems() const
{
    std::vector<CGUIButtonWindow*> vecItems;
    if (m_pPopup == nullptr)
        return vecItems;
    for (CGUIWindow* pItem : m_pPopup->GetChildrenOfType(GWT_BUTTON))
        vecItems.push_back(static_cast<CGUIButtonWindow*>(pItem));
    return vecItems;
}

void CGUIDropDownWindow::SetPosition(const SAnchoredPoint& ptPos)
{
    m_ptPos = ptPos;
    PlacePopup();
}

void CGUIDropDownWindow::PlacePopup()
{
    if (m_pPopup == nullptr)
        return;
    const SRect rc = GetRectInParent();
    const int32_t nCenterX = (rc.m_nLeft + rc.m_nRight) / 2;
    // With the drop-down from 100 to 200 and a frame 120 wide, the centre is 150 and the left edge
    // 90.
    m_pPopup->m_ptPos =
        SAnchoredPoint{nCenterX - m_pPopup->GetFrameWidth() / 2, rc.m_nBottom, SAnchoredPoint::apLEFT_TOP};
}

void CGUIDropDownWindow::OnToggle(CGUIButtonWindow*)
{
    if (m_pPopup == nullptr || m_pPopup->GetChildrenOfType(GWT_BUTTON).empty())
        return;
    BringToFront();
    // Raised second, so that the list ends up above its own drop-down.
    m_pPopup->BringToFront();
    m_pPopup->SetHidden(!m_pPopup->IsHidden());
}

void CGUIDropDownWindow::OnItemClick(CGUIButtonWindow*)
{
    if (m_pPopup != nullptr)
        m_pPopup->SetHidden(true);
}

bool CGUIDropDownWindow::OnMessage(int32_t nKind, SGUIMessage& msg)
{
    // A press on the drop-down passes on, so that its click can toggle the list; hiding it here as
    // well would make that click open it again.
    if (nKind == GM_BUTTON && msg.m_bDown && IsOpen() && !GetScreenRect().Contains(msg.m_nX, msg.m_nY) &&
        !m_pPopup->GetScreenRect().Contains(msg.m_nX, msg.m_nY))
    {
        m_pPopup->SetHidden(true);
        return true;
    }
    return CGUIButtonWindow::OnMessage(nKind, msg);
}

void CGUIDropDownWindow::SetHidden(bool bHidden)
{
    // Showing the drop-down again leaves the list shut.
    CGUIButtonWindow::SetHidden(bHidden);
    if (bHidden && m_pPopup != nullptr)
        m_pPopup->SetHidden(true);
}
