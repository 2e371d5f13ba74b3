#pragma once

// The ground the model shadows are drawn onto: patches of the frame's terrain under a shadow's
// rectangle, drawn again with the shadow's texture and states. The world's landscape is the one
// ground; the application hangs in the link that finds it (g_pfnGetShadowGround in
// CModelManager.h). Main thread only.

class CMatrix4;
class CVector3;

class CShadowGround
{
public:
    // Bracket the patches of one pass.
    virtual void BeginPatchDrawing() = 0;
    virtual void EndPatchDrawing() = 0;
    // The ground between the corners (metres, x and y) with stage 0's coordinates from the ground
    // point through mTexture.
    virtual void DrawShadowPatch(const CVector3& vMin, const CVector3& vMax, const CMatrix4& mTexture) = 0;

protected:
    ~CShadowGround() = default;
};
