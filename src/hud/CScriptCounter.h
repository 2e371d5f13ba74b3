#pragma once

#include "ui/CGUIStaticTextWindow.h"

#include <cstdint>
#include <string>
#include <vector>

// The counter a mission script shows: its caption's text and how many of the units it names still
// live, counted again every frame. It counts either the units of some types of a player, or a list
// of units by thing id. Main thread only.
class CScriptCounter : public CGUIStaticTextWindow
{
public:
    void Create(CGUIWindow* pParent, const CGUIFont* pFont);
    // The player's units of the types (-1, an unknown type, counts none).
    void CountTypes(const std::vector<int32_t>& aTypes, int32_t nPlayer, const char* pszCaption);
    // The units of the list that are neither dead nor gone.
    void CountUnits(const std::vector<uint32_t>& aIds, const char* pszCaption);
    int32_t Count() const;

    void Update(float fSeconds) override;

private:
    std::vector<int32_t> m_aTypes;
    std::vector<uint32_t> m_aIds;
    int32_t m_nPlayer = -1;
    bool m_bByType = true;
    std::u16string m_strCaption;
    int32_t m_nShown = -1;
};
