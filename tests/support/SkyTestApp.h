#pragma once

// A sky inside a small application: settings in a private folder, the null device with the
// sample textures, a console that keeps what is printed, and a game state whose clocks the test
// sets. The camera stands at the origin looking along +x.

#include "app/CAppState.h"
#include "core/CConsole.h"
#include "render/D3DWrapper.h"
#include "sky/CSky.h"
#include "sky/CSkyBody.h"
#include "support/RenderTestApp.h"

#include <string>

// The game state without the game: only its clocks.
class CClockState : public CAppState
{
public:
    CClockState() : CAppState(true) {}
    void Update() override {}
    void Render() override {}
};

class CSkyTestApp
{
public:
    CSkyTestApp();
    ~CSkyTestApp();
    CSkyTestApp(const CSkyTestApp&) = delete;
    CSkyTestApp& operator=(const CSkyTestApp&) = delete;

    // The game state's day time in hours.
    void SetHour(double dHour) { m_pState->SetDayTime(dHour * 3600.0); }
    // Another state becomes current: the sky's queries answer black and Update does nothing.
    void LeaveGameState();
    // The camera at vPosition looking along fYaw (degrees about the vertical from +x), pitched
    // down by fPitch degrees.
    void SetCamera(const CVector3& vPosition, float fYaw, float fPitch);
    // Every console line printed since the start, oldest first, as one text.
    std::string ConsoleText() const;

    CRenderTestApp m_App;
    D3DWrapper* m_pWrapper;
    CClockState* m_pState; // owned by the application
    CConsole* m_pConsole;  // owned by the application
    CSky* m_pSky;
};
