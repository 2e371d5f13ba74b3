#pragma once

// Where a shadow-casting thing tells the terrain's lightmaps about itself: its shadow must be
// recomputed where it stands after a move, the shadow kept for it is forgotten when it goes, and
// the count of casters on the move changes as holders keep it moving. The lightmaps' storage
// answers from the start (lightmaps/LightmapsStorage.cpp); a null door is a program without
// lightmaps, where nothing needs telling. Main thread only.

class CMatrix3;
class CThing;
class CVector3;

class IShadowCasterSink
{
public:
    virtual ~IShadowCasterSink() = default;

    // The caster's box (centre, orientation, half extents) changed: its shadow is recomputed there.
    virtual void MarkCasterDirty(const CVector3& vPosition, const CMatrix3& mOrientation,
                                 const CVector3& vExtents) = 0;
    // The caster leaves the world: the shadow kept for it goes.
    virtual void ForgetCaster(const CThing* pThing) = 0;
    // The number of casters on the move changes by nDelta.
    virtual void ChangeMovingCasterCount(int nDelta) = 0;
};

extern IShadowCasterSink* g_pShadowCasterSink;
