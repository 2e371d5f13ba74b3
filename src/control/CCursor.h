#pragma once

#include "core/CVector3.h"

#include <cstdint>

class CBinaryFile;
class CEntity;
class CStr;
class CThing;
class D3DWrapper;

namespace Platform
{
class CWindow;
}

// The game cursor. This form keeps the pointer's position, answers what lies under it (Pick) and,
// while debug drawing is on, shows what it knows of the unit under it (CCursor_HoverInfo.cpp).
class CCursor
{
public:
    CCursor();
    ~CCursor();

    // Reads the cursor settings and loads the cursor kinds.
    void Init();
    // The window whose pointer the cursor follows and the view that picks cast from; either may be
    // null (no pointer: the position stays where SetPosition put it; no view: nothing is picked).
    void Attach(const Platform::CWindow* pWindow, const D3DWrapper* pView);
    // Where Update reads the pointer instead of the window (the input recorder's cursor while a
    // session is recorded or played back); false from it leaves the position as it is. Null: the
    // window's pointer.
    typedef bool (*PFNPointerSource)(int& nX, int& nY);
    void SetPointerSource(PFNPointerSource pfnSource) { m_pfnPointerSource = pfnSource; }
    // Once a frame: the position follows the window's pointer.
    void Update();
    void Render();
    // The box around a unit and the four lines beside the pointer: its type, its model, its id,
    // owner, resource and bricks, and its hit points with level and experience.
    void DrawHoverInfo(D3DWrapper& wrapper, CEntity& entity) const;
    static constexpr int HOVER_LINES = 4;
    static CStr FormatHoverLine(CEntity& entity, int nLine);
    // Called at the end of every state frame.
    void ClearPickCache();
    // Switches at once to the wait cursor (before long work, and before a saved game's picture).
    void ShowWait();
    // The hardware cursor's surface, released before a device reset and made again after it.
    void ReleaseDeviceResources();
    void CreateDeviceResources();

    // The cursor's position in back-buffer pixels, until the next Update.
    void SetPosition(float fX, float fY);
    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }

    // The ground, or with bThings the first thing, on the ray from the view's eye through the
    // cursor out to the far plane: true with the point, the surface normal, the thing (null for
    // the ground) and the part in the non-null outputs; false, touching nothing, when the ray
    // meets nothing. With bWalkToOwner a hit part is replaced by the entity it is attached to.
    bool Pick(CVector3* pPoint, CVector3* pNormal, CThing** ppThing, bool bWalkToOwner, bool bThings,
              int* pPart);
    // The same along a given ray: the segment from vEye to vEye + vDirection.
    static bool PickAlong(const CVector3& vEye, const CVector3& vDirection, CVector3* pPoint,
                          CVector3* pNormal, CThing** ppThing, bool bWalkToOwner, bool bThings, int* pPart);

    // Its section of a saved game: this form has no state to keep.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // The select button (the left one) at a point of the back buffer, offered to the interface
    // first: true when the interface claims the click (a window took the button message, or, for a
    // press, a window really lies under the point); the game then does not see it.
    bool OnSelectButton(bool bPressed, int nX, int nY);

    // The order button (the right one) at a point of the back buffer: a press plays the cursor
    // effect where the cursor points.
    void OnOrderButton(bool bPressed, int nX, int nY, uint32_t dwTime);
    // The debug effect a press of the order button plays: a name of the effect list sets it; "0",
    // "-1" or "\"\"" (any case) clears it.
    void OnCursorEffectChanged(const char* pszText);
    // On a press in the game: the cursor effect at the thing or ground under the cursor, pointing
    // along its surface normal, with the console's force and damage. With CursorCastsAllEffects the
    // next press plays the next listed effect.
    void CastCursorEffect();
    int GetCursorEffect() const { return m_nCursorEffect; }

    // Console variables.
    uint8_t m_bCastAllEffects;
    float m_fEffectForce;
    float m_fEffectDamage;

private:
    bool IsOnBackBuffer() const;

    const Platform::CWindow* m_pWindow;
    const D3DWrapper* m_pView;
    float m_fX;
    float m_fY;
    PFNPointerSource m_pfnPointerSource;
    int32_t m_nCursorEffect; // effect index; -1 none
    uint8_t m_bOrderDown;
};
