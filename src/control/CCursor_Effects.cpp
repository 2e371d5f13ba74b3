// The cursor's debug effects: a press of the order button plays the effect chosen in the console
// where the cursor points, to try effects in the running game.

#include "control/CCursor.h"

#include "control/CAIInputManager.h"
#include "control/CommandInputHost.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <strings.h>

namespace
{
// pValue is read as the address of a text pointer and pContext as the cursor that Init registered.
// A null address is passed on as null text, which clears the effect.
void OnCursorEffectText(void* pValue, void* pContext)
{
    const char* const* ppszText = static_cast<const char* const*>(pValue);
    static_cast<CCursor*>(pContext)->OnCursorEffectChanged(ppszText != nullptr ? *ppszText : nullptr);
}
} // namespace

// Sets the defaults, registers the console variables, then loads the pictures. The console gets
// the addresses of this object's fields, so the cursor must stay in place for as long as those
// variables can be used.
void CCursor::Init()
{
    CSettings* pSettings = g_pSettings;
    // Without a settings object the two forms of test give the same values as the defaults passed
    // to GetBool: "== nullptr ||" yields true, "!= nullptr &&" yields false.
    m_bDrawCursor = pSettings == nullptr || pSettings->GetBool("Debug/DrawCursor", true);
    m_bCastAllEffects = pSettings != nullptr && pSettings->GetBool("Debug/CursorCastsAllEffects", false);
    m_bDeviceCursor = pSettings == nullptr || pSettings->GetBool("Graphics/CursorHW", true);
    m_bSpriteCursor = pSettings != nullptr && pSettings->GetBool("Graphics/CursorSW", false);
    m_nCursorEffect = -1;
    m_fEffectForce = 0.0f;
    m_fEffectDamage = 0.0f;
    m_fDebugCircle = 0.0f;
    if (CConsole* pConsole = g_pConsole)
    {
        pConsole->AddVariable(CONSOLE_BOOL, "DrawCursor", &m_bDrawCursor, false, SConsoleValue(),
                              SConsoleValue(), false);
        // Unlike the plain variables around it, this one needs a callback, because the typed name
        // has to be turned into an effect index. The cursor itself is passed as the context.
        pConsole->AddEntry(CONSOLE_STRING, "CursorEffect", SConsoleValue(""), OnCursorEffectText, false,
                           SConsoleValue(), SConsoleValue(), this, false);
        pConsole->AddVariable(CONSOLE_BOOL, "CursorCastsAllEffects", &m_bCastAllEffects, false,
                              SConsoleValue(), SConsoleValue(), false);
        pConsole->AddVariable(CONSOLE_FLOAT, "CursorForce", &m_fEffectForce, false, SConsoleValue(),
                              SConsoleValue(), false);
        pConsole->AddVariable(CONSOLE_FLOAT, "CursorDamage", &m_fEffectDamage, false, SConsoleValue(),
                              SConsoleValue(), false);
        pConsole->AddVariable(CONSOLE_FLOAT, "DrawCursorCircle", &m_fDebugCircle, false, SConsoleValue(),
                              SConsoleValue(), false);
    }
    LoadKinds();
    CreateCursorPicture();
    // No kind is current yet; one is chosen later, by Update or ShowWait.
    m_nKind = ckNONE;
    ApplyHardwareCursor();
}

void CCursor::OnCursorEffectChanged(const char* pszText)
{
    // The null test must come first, since strcasecmp may not be given a null pointer. The last
    // text compared is two typed quote characters.
    if (pszText == nullptr || strcasecmp(pszText, "0") == 0 || strcasecmp(pszText, "-1") == 0 ||
        strcasecmp(pszText, "\"\"") == 0)
    {
        m_nCursorEffect = -1;
        return;
    }
    // While no fire settings are loaded a name cannot be looked up, so the effect becomes none.
    // CastCursorEffect treats every negative index as none.
    const CFireSettings* pSettings = g_GameTables.m_pFireSettings;
    m_nCursorEffect = pSettings != nullptr ? pSettings->GetIndex(pszText) : -1;
}

namespace
{
// The local player's command input of the loaded world, or null.
CAIInputManager* GetWorldCommandInput()
{
    return GetWorldInputManager();
}
} // namespace

// The upper bounds are exclusive: at a width of 1024, x = 1023.5 is inside and 1024 is not.
// Without a view the answer is false, so order presses are dropped and no effect is played.
bool CCursor::IsOnBackBuffer() const
{
    return m_pView != nullptr && m_fX >= 0.0f && m_fY >= 0.0f && m_fX < float(m_pView->m_nWidth) &&
           m_fY < float(m_pView->m_nHeight);
}

// Offers the button to the minimap first, then to the command input, and on a press plays the
// debug effect last. The command input may be null, in which case the effect can still be played.
void CCursor::OnOrderButton(bool bPressed, int nX, int nY, uint32_t dwTime)
{
    (void)dwTime;
    if (bPressed && !IsOnBackBuffer())
        return;
    CAIInputManager* pInput = GetWorldCommandInput();
    const SPoint2D point{static_cast<float>(nX), static_cast<float>(nY)};
    // A press over the interface is the interface's, unless it is a point of the minimap; a release
    // goes on, so the game sees the end of an order it saw begin.
    IInterfaceRouter* pRouter = g_pInterfaceRouter;
    if (pRouter != nullptr && pRouter->IsWindowAt(m_nClientX, m_nClientY))
    {
        CVector3 vMapPoint;
        // On the minimap both press and release carry the map point to the command input and end
        // here, so no effect is played in the world behind it.
        if (pInput != nullptr && GetCommandInputHost().MinimapPointAt(point.x, point.y, vMapPoint))
        {
            pInput->OnOrderButton(point, bPressed, &vMapPoint);
            return;
        }
        if (bPressed)
            return;
    }
    // During a script scene presses are held back from the command input, while releases still
    // reach it.
    if (pInput != nullptr && (!bPressed || !IsInScriptScene()))
        pInput->OnOrderButton(point, bPressed, nullptr);
    if (bPressed)
        CastCursorEffect();
    m_bOrderDown = bPressed ? 1 : 0;
}

void CCursor::CastCursorEffect()
{
    if (!IsOnBackBuffer() || !IsInGameState() || m_nCursorEffect < 0)
        return;
    const CFireSettings* pSettings = g_GameTables.m_pFireSettings;
    CWorld* pWorld = g_pWorld;
    if (pSettings == nullptr || pWorld == nullptr || pWorld->m_pFireManager == nullptr)
        return;
    // Stepping through every effect passes over the names whose files cannot be read.
    const int nEnd = CFireSettings::FIRST_INDEX + pSettings->GetListedCount();
    // This advances the stored index itself, so later presses start from the effect found here.
    // With three listed effects, nEnd is FIRST_INDEX + 3, one past the last of them.
    while (m_nCursorEffect < nEnd && pSettings->GetSetting(m_nCursorEffect) == nullptr)
        ++m_nCursorEffect;
    CVector3 vPoint, vNormal(0.0f, 0.0f, 1.0f);
    // Things count as well as the ground, so the effect can land on a unit's surface. A ray that
    // meets nothing plays no effect and leaves the stepping where it is.
    if (!Pick(&vPoint, &vNormal, nullptr, false, true, nullptr))
        return;
    pWorld->m_pFireManager->CreateFire(m_nCursorEffect, 0, vPoint, vNormal, CVector3(1.0f, 0.0f, 0.0f),
                                       nullptr, nullptr, nullptr, m_fEffectForce, m_fEffectDamage, -1.0f, 0,
                                       0, nullptr);
    // Steps on only after an effect was created: if effect 7 was played, the next press starts
    // looking at 8.
    if (m_bCastAllEffects)
        ++m_nCursorEffect;
}
