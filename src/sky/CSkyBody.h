#pragma once

#include "core/CVector3.h"
#include "sky/CSkyStage.h"

#include <cstdint>

class CMatrix3;
class CSky;
class IDirect3DTexture9;
class IDirect3DVertexBuffer9;

// The sun, the moon or selena: a camera-facing sprite 10 units from the eye whose picture and
// light colour change through its own stages of the day, carried round the sky by the sky's
// rotation.
class CCelestialBody
{
public:
    explicit CCelestialBody(const CSky* pSky);
    virtual ~CCelestialBody();
    CCelestialBody(const CCelestialBody&) = delete;
    CCelestialBody& operator=(const CCelestialBody&) = delete;

    // Back to a new area: azimuth 0, altitude 0, diameter 5, direction +X, no stages or textures.
    void Reset();
    // The local direction from azimuth and altitude, and the sprite's radius from the diameter.
    void UpdateDirection();
    // The unit vector from the ground towards the body at fHour and its light colour (opaque
    // black outside the game state; the direction is given all the same).
    void GetCelestialLight(CVector3* pDirection, float fHour, uint32_t* pColor) const;
    // The frame's direction, sprite centre, stage pair and colour.
    void Update(const CMatrix3& mRotation, const CVector3& vCamera, float fHour, bool bGameState);
    // The stage pair, textures and blend at fHour.
    SSkyStageLookup UpdateStage(float fHour);
    // The sprite through the quad buffer; the caller has set the blending.
    void Render(IDirect3DVertexBuffer9* pQuad, float fHour);

    float m_fAzimuth;  // degrees
    float m_fAltitude; // degrees
    float m_fDiameter; // degrees
    CSkyStageList m_aStages;
    CVector3 m_vBillboardCenter;
    CVector3 m_vWorldDirection;
    uint32_t m_dwColor;
    float m_fBillboardRadius;
    IDirect3DTexture9* m_pCurrentTexture; // the stages' own; not counted here
    IDirect3DTexture9* m_pNextTexture;
    uint32_t m_dwStageBlend;
    CVector3 m_vLocalDirection;

private:
    const CSky* m_pSky;
};
