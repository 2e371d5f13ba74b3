#pragma once

#include <cstdint>

class IDirect3DTexture9;
class IDirect3DVertexBuffer9;

// A rainbow arc opposite the sun: fades in over 5 s, stays, and fades out over its last 10 s.
class CRainbow
{
public:
    static constexpr int VERTICES = 200;
    static constexpr double LIFETIME = 30.0;

    CRainbow();
    virtual ~CRainbow();
    CRainbow(const CRainbow&) = delete;
    CRainbow& operator=(const CRainbow&) = delete;

    void Start(double dGameTime);
    // (Re)creates and fills the arc's buffer; nothing without a device.
    void BuildBuffer();
    void ReleaseBuffer();
    void Update(double dGameTime);
    // Starts the fade-out from full opacity.
    void Kill() { m_dAge = m_dLifetime - 10.0; }
    bool IsOver() const { return m_dAge > m_dLifetime; }
    // The caller has set the world transform and the stage's texture operations.
    void Render();

    IDirect3DVertexBuffer9* m_pBuffer;
    IDirect3DTexture9* m_pTexture;
    uint32_t m_dwFactor; // only the alpha byte counts
    double m_dLastTime;
    double m_dAge;
    double m_dLifetime;
};
