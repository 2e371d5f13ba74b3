#pragma once

#include "ui/CGUIWindow.h"

#include <cstdint>
#include <string>

// What a menu control carries for its screen: the command id that the screen's OnButton and
// OnSlider switch on, and the hint the hint line shows while the mouse is over it.
class CMenuTag : public CGUIUserData
{
public:
    CMenuTag() = default;
    CMenuTag(int32_t nID, std::u16string strHint) : m_nID(nID), m_strHint(std::move(strHint)) {}

    int32_t m_nID = -1; // -1 on drop-down buttons, which open their pop-up themselves
    std::u16string m_strHint;
};

// A menu command that also names something and counts it (an area's name and its number of
// players).
class CNamedMenuTag : public CMenuTag
{
public:
    CNamedMenuTag() = default;
    CNamedMenuTag(int32_t nID, std::u16string strHint, std::string strName, int32_t nValue)
        : CMenuTag(nID, std::move(strHint)), m_strName(std::move(strName)), m_nValue(nValue)
    {
    }

    std::string m_strName;
    int32_t m_nValue = 0;
};

// The key of a game action that a control edits: the action and which of its two keys (0 or 1).
class CKeyBindingTag : public CGUIUserData
{
public:
    CKeyBindingTag() = default;
    CKeyBindingTag(int32_t nAction, int32_t nBinding) : m_nAction(nAction), m_nBinding(nBinding) {}

    int32_t m_nAction = 0;
    int32_t m_nBinding = 0;
};

// The window's menu tag, or null when it has none (or a tag of another kind).
inline CMenuTag* GetMenuTag(const CGUIWindow* pWindow)
{
    return pWindow != nullptr ? dynamic_cast<CMenuTag*>(pWindow->GetUserData()) : nullptr;
}

// The window's command id; -1 without a menu tag.
inline int32_t GetMenuID(const CGUIWindow* pWindow)
{
    const CMenuTag* pTag = GetMenuTag(pWindow);
    return pTag != nullptr ? pTag->m_nID : -1;
}
