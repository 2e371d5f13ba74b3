#pragma once

// What the local player's command input (CAIInputManager) asks of what lies around it: the
// cursor's point, what lies under a pixel and the camera's move, which control/ answers itself,
// and what only the in-game interface above control/ can answer: whether it shows its game panel,
// a mark on its minimap, the build panel opened, the minimap's world point under a pixel, and the
// sprites of the lasso's frame. One host is put in at a time. With none put in, control/'s own
// CCommandInputHost answers: the cursor, the pick and the camera through g_pCursor, g_pCamera and
// the graphics wrapper, and no interface (no panel, no marks, no frame). Start-up puts in the
// application's host, which adds the interface's answers; a test puts in its own (derived from
// CCommandInputHost to keep the rest) and puts the one before back. Main thread only.

#include "core/CVector3.h"

#include <cstdint>

class CEntity;
class CSprite;

class ICommandInputHost
{
public:
    virtual ~ICommandInputHost() = default;

    // What lies under a pixel of the back buffer: true with the point, and the entity (null for
    // the ground; not counted) and its model part (-1 for none) when one was hit. When nothing is
    // hit the answer is still true, with no entity and the far point of the view ray through the
    // pixel; false only when there is no view to cast from.
    virtual bool Pick(float fX, float fY, CVector3& vPoint, CEntity*& pEntity, int32_t& nPart) = 0;
    // The cursor's position in back-buffer pixels; false without a cursor.
    virtual bool GetCursor(float& fX, float& fY) = 0;
    // Moves the camera so that it looks at the point (at once, or in its own time).
    virtual void MoveCameraToPoint(const CVector3& vPoint, bool bAtOnce) = 0;

    // The in-game interface: whether it shows its game panel (with the minimap), a mark effect on
    // the minimap at a world point, the build panel opened, and whether an interface window lies
    // at a pixel with the minimap's world point under it.
    virtual bool HasGamePanel() = 0;
    virtual void AddMapMark(float fX, float fY, const char* pszMark) = 0;
    virtual void OpenBuildPanel() = 0;
    virtual bool MinimapPointAt(float fX, float fY, CVector3& vPoint) = 0;

    // A sprite cut from a texture (pixel rectangle left, top, right, bottom); null when the
    // texture cannot be read or there is no interface to draw it. Released with ReleaseSprite.
    virtual CSprite* CreateSprite(const char* pszTexture, int32_t nLeft, int32_t nTop, int32_t nRight,
                                  int32_t nBottom) = 0;
    virtual void ReleaseSprite(CSprite* pSprite) = 0;
    // Draws a sprite stretched over a screen rectangle (x0, y0) to (x1, y1) in the colour.
    virtual void DrawSprite(CSprite* pSprite, float fX0, float fY0, float fX1, float fY1,
                            uint32_t dwColor) = 0;
};

// control/'s own answers: the cursor, the pick and the camera of the control services, and no
// interface.
class CCommandInputHost : public ICommandInputHost
{
public:
    bool Pick(float fX, float fY, CVector3& vPoint, CEntity*& pEntity, int32_t& nPart) override;
    bool GetCursor(float& fX, float& fY) override;
    void MoveCameraToPoint(const CVector3& vPoint, bool bAtOnce) override;
    bool HasGamePanel() override { return false; }
    void AddMapMark(float, float, const char*) override {}
    void OpenBuildPanel() override {}
    bool MinimapPointAt(float, float, CVector3&) override { return false; }
    CSprite* CreateSprite(const char*, int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
    void ReleaseSprite(CSprite*) override {}
    void DrawSprite(CSprite*, float, float, float, float, uint32_t) override {}
};

// The host put in, else control/'s own.
ICommandInputHost& GetCommandInputHost();
// Puts a host in (null puts control/'s own back) and gives the one put in before (null for
// control/'s own); the caller keeps its host alive while it is in.
ICommandInputHost* SetCommandInputHost(ICommandInputHost* pHost);
