#pragma once

#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIFrameWindow.h"

#include <vector>

// A button that opens a framed pop-up list of item buttons. The pop-up is a sibling of the
// drop-down in the same parent, placed with its top at the drop-down's bottom and centred under
// it; it stays visible inside scroll windows. Its own click toggles the pop-up (an empty list stays
// shut); an item's click hides it; a press outside both while it is open hides it and is consumed.
class CGUIDropDownWindow : public CGUIButtonWindow
{
public:
    CGUIDropDownWindow() = default;
    ~CGUIDropDownWindow() override;

    // The button, then the hidden pop-up frame of the nine pictures (in the order of
    // CGUIFrameWindow::EPiece) at the drop-down's bottom-left.
    void Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite& neutral,
                const CSpriteAnimation& normal, const CSpriteAnimation& highlighted,
                const CSpriteAnimation& pressed, const CSprite aFrameSprites[CGUIFrameWindow::PIECES]);
    // A new item button under the last one; the pop-up holds it. Null before Create.
    CGUIButtonWindow* AddItem(const CSprite& neutral, const CSpriteAnimation& normal,
                              const CSpriteAnimation& highlighted, const CSpriteAnimation& pressed);
    // Destroys every item and empties the pop-up.
    void ClearItems();
    // The items in the order they were added.
    std::vector<CGUIButtonWindow*> GetItems() const;
    // Moves the drop-down and places the pop-up under it again.
    void SetPosition(const SAnchoredPoint& ptPos);

    CGUIFrameWindow* GetPopup() const { return m_pPopup; }
    bool IsOpen() const { return m_pPopup != nullptr && !m_pPopup->IsHidden(); }

    bool OnMessage(int32_t nKind, SGUIMessage& msg) override;
    void SetHidden(bool bHidden) override;

    int32_t m_nPopupWidth = 0;
    int32_t m_nPopupHeight = 0;

private:
    void OnToggle(CGUIButtonWindow* pButton);
    void OnItemClick(CGUIButtonWindow* pItem);
    void PlacePopup();

    CGUIFrameWindow* m_pPopup = nullptr; // one reference held
};
