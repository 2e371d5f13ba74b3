#pragma once

// What the local player's command input asks of the cursor, the camera and the in-game interface,
// which live in folders above it. Filled by the application when it makes them; a test fills the
// links it needs with its own answers and puts them back. A null link is an absent service: the
// command input then picks nothing, moves no camera and draws nothing. Main thread only.

#include "core/CVector3.h"

#include <cstdint>

class CEntity;
class CSprite;

struct SCommandInputLinks
{
    // What lies under a pixel of the back buffer: true with the point, and the entity (null for
    // the ground; not counted) and its model part (-1 for none) when one was hit. When nothing is
    // hit the answer is still true, with no entity and the far point of the view ray through the
    // pixel; false only when there is no view to cast from.
    bool (*pfnPick)(float fX, float fY, CVector3& vPoint, CEntity*& pEntity, int32_t& nPart) = nullptr;
    // The cursor's position in back-buffer pixels.
    bool (*pfnGetCursor)(float& fX, float& fY) = nullptr;
    // Moves the camera so that it looks at the point (at once, or in its own time).
    void (*pfnMoveCameraToPoint)(const CVector3& vPoint, bool bAtOnce) = nullptr;
    // The player gave an order (the camera may follow it).
    void (*pfnOnPlayerOrder)() = nullptr;

    // A sprite cut from a texture (pixel rectangle left, top, right, bottom); null when the
    // texture cannot be read. Released with pfnReleaseSprite.
    CSprite* (*pfnCreateSprite)(const char* pszTexture, int32_t nLeft, int32_t nTop, int32_t nRight,
                                int32_t nBottom) = nullptr;
    void (*pfnReleaseSprite)(CSprite* pSprite) = nullptr;
    // Draws a sprite stretched over a screen rectangle (x0, y0) to (x1, y1) in the colour.
    void (*pfnDrawSprite)(CSprite* pSprite, float fX0, float fY0, float fX1, float fY1,
                          uint32_t dwColor) = nullptr;

    // The in-game interface: whether it shows its game panel (with the minimap), a mark effect on
    // the minimap at a world point, the build panel opened, and whether an interface window lies
    // at a pixel with the minimap's world point under it.
    bool (*pfnHasGamePanel)() = nullptr;
    void (*pfnAddMapMark)(float fX, float fY, const char* pszMark) = nullptr;
    void (*pfnOpenBuildPanel)() = nullptr;
    bool (*pfnMinimapPointAt)(float fX, float fY, CVector3& vPoint) = nullptr;
};

extern SCommandInputLinks g_CommandInputLinks;
