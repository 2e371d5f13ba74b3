#pragma once

// A free square scratch texture of the wrapper's pool and the area its last user wrote, which is
// all that has to be cleared before it is handed out again.

#include "platform/d3d9/D3D9.h"

struct SPooledTexture
{
    IDirect3DTexture9* m_pTexture; // one reference, the pool's
    RECT m_UsedRect;
};
