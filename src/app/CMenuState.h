#pragma once

#include "app/CAppState.h"

#include <string>
#include <string_view>

// The state of the front-end menus. The menu manager exists only between a non-resumed Enter and
// a non-suspended Leave.
class CMenuState : public CAppState
{
public:
    CMenuState();
    ~CMenuState() override;

    void Update() override;
    void Render() override;
    void Enter(bool bTemporary, bool bResumed) override;
    void Leave(bool bTemporary, bool bSuspended) override;

    // The intro video of a language; empty when the language is not a plain name.
    static std::string GetIntroVideoPath(std::string_view strLanguage);

    // One-shot requests passed to the menu at its next full Enter.
    bool m_bOpenSaveScreen;
    bool m_bOpenLoadScreen;

private:
    // Asks for the intro video when the settings want it; the menu follows it.
    static void StartIntro();
    // Shown instead of the menu while a switch to another state is pending; the first frame of the
    // program shows the menu's own background, so the switch to the intro flashes no other picture.
    void DrawLoadingScreen(bool bFirstMenuFrame);
};
