#pragma once

#include "app/CAppState.h"

#include <cstdint>

class IDirect3DTexture9;

// The state of a full-screen video: the player's current picture is copied into a texture of its
// size whenever a new one comes and drawn over the whole screen, inside a frame the device has
// begun (this state begins none of its own yet, so nothing shows).
class CVideoState : public CAppState
{
public:
    CVideoState();
    ~CVideoState() override;

    void Update() override;
    void Render() override;
    void Enter(bool bTemporary, bool bResumed) override;
    void Leave(bool bTemporary, bool bSuspended) override;

private:
    void ReleasePicture();
    // Brings the texture up to the player's picture; false when there is none to draw.
    bool UploadPicture();

    IDirect3DTexture9* m_pPicture = nullptr;
    int m_nPictureWidth = 0;
    int m_nPictureHeight = 0;
    uint32_t m_nPictureSerial = 0;
};
