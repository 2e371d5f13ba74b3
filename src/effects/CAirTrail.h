#pragma once

// The effects: the effect files (".fir") and their components (particles, trails, lights, lightning,
// scorches, terrain changes, sounds, damage, spawned objects), the fire manager that runs them, and the
// keeper of the dead. It may use the folders below it; the world, units, unit AI, network and sound that
// effects touch are reached through reviewed ways up (scripts/upward-includes.txt).
//
// The runtime of an "AirTrail" component: a polyline of points recorded as the torch moves, each
// aging out after the element life, drawn as a camera-facing ribbon. It reads its settings only
// through g_pCurrentFireComponent, which the torch sets before every call. Once stopping (the
// torch's Stop or its LifeTime passed) it adds no points and deletes itself in Update when the
// last one has died.

#include "core/CDynArray.h"
#include "core/CVector3.h"
#include "core/SBoundingBox.h"
#include "effects/CFireComponentRuntime.h"

#include <cstdint>

class CAirTrailSetting;
class CBinaryFile;
struct SFireVertex;

// One point of a trail; 72 bytes in a saved game, written field by field with zero padding.
struct SAirTrailPoint
{
    static constexpr int64_t SAVED_BYTES = 72;

    CVector3 m_vPosition;
    CVector3 m_vDirection; // the emission direction at the point
    CVector3 m_vSide;      // filled while drawing
    float m_fDistance;     // along the trail
    float m_fV;            // texture v
    double m_dTime;        // game time of the point
    double m_dTimeBefore;  // of the point two places before it when it was appended
    float m_fRelativeAge;  // 0..1, -1 when dead

    bool SaveLoad(CBinaryFile& file, bool bSave);
};

class CAirTrail : public CFireComponentRuntime
{
public:
    // More points than this are never drawn, and a saved trail with more is damaged.
    static constexpr int32_t MAX_POINTS = 5000;

    // Draws the texture phase; the trail is not in a list until Start.
    explicit CAirTrail(CTorch* pTorch);
    ~CAirTrail();
    CAirTrail(const CAirTrail&) = delete;
    CAirTrail& operator=(const CAirTrail&) = delete;

    // Links at the head of the torch's trails; the start time and first frame.
    void Start(int32_t nComponent);
    void Stop() { m_bStopping = true; }
    // One frame; false when the trail has ended and deleted itself.
    bool Update();
    // Draws into the fire manager's trail buffer.
    void Render();
    // The ribbon's vertices (2 per point) for a camera; 0 when nothing is drawn (fewer than 2 or
    // MAX_POINTS or more points). pVertices holds 2 x MAX_POINTS.
    int32_t FillVertices(SFireVertex* pVertices, const CVector3& vCamera, float fNearPlane, double dNow);
    bool SaveLoad(CBinaryFile& file, bool bSave);

    SBoundingBox m_Box;                  // the live points, grown by twice the width
    CDynArray<SAirTrailPoint> m_aPoints; // oldest first; the last is the moving head
    float m_fStartTime;
    int32_t m_nFirstFrame;
    float m_fPhase; // texture offset in [0, 1)
    uint32_t m_dwColor;
    float m_fU0;
    float m_fU1;
    bool m_bStopping;

private:
    // The head p with direction d at time dNow: appended, or moved and frozen into a new point.
    void AddHead(const CAirTrailSetting& setting, const CVector3& p, const CVector3& d, double dNow);
    void FillPoint(SAirTrailPoint& point, const CAirTrailSetting& setting, const CVector3& p,
                   const CVector3& d, float fDistance, double dNow) const;
};
