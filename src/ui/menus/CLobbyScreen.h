#pragma once

#include "ui/menus/CMenuScreen.h"

#include <cstdint>

// The screen on which a game for several players is prepared. So far it serves only the skirmish:
// its Start begins the sample skirmish area against the computer players the area brings, with no
// session and no slots; Back returns to the main menu.
class CLobbyScreen : public CMenuScreen
{
public:
    static constexpr int32_t ID_START = 20; // Start on the host, Ready on a joining client
    static constexpr int32_t START_ROW_HEIGHT = 55;
    static constexpr int32_t START_Y = 440;
    static constexpr const char* SKIRMISH_AREA = "CastelonSkirmish";

    CLobbyScreen(bool bHost, bool bSkirmish) : m_bHost(bHost), m_bSkirmish(bSkirmish) {}

    void Create(CMenuManager* pManager) override;
    void OnButton(CGUIButtonWindow* pButton) override;

    bool m_bHost;
    bool m_bSkirmish;
    CGUIButtonWindow* m_pStartButton = nullptr; // a reference of the column's
};
