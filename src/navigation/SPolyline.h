#pragma once

#include "core/Geometry2D.h"
#include "core/SMatrix2.h"

#include <cstdint>

// A list of points that owns its storage: the contour of a vector map, a border segment.
struct SPolyline
{
    SPoint2D* m_pPoints = nullptr;
    uint32_t m_dwCount = 0;

    SPolyline() = default;
    // n zeroed points (none when the heap is exhausted).
    explicit SPolyline(uint32_t n);
    ~SPolyline() { Free(); }
    SPolyline(const SPolyline&) = delete;
    SPolyline& operator=(const SPolyline&) = delete;

    // Replaces the points with a copy; false (and empty) when the heap is exhausted.
    bool Set(const SPoint2D* pPoints, uint32_t dwCount);
    void Free();

    // p -> R_new^T (R_old (p - P_old)) + P_new: into the old local frame and out with the new one.
    void ChangePlacement(SPoint2D vNewPos, const SMatrix2& mNew, SPoint2D vOldPos, const SMatrix2& mOld);
    // p -> R^T p + P.
    void ToWorld(SPoint2D vPos, const SMatrix2& mRotation);
};

// Replaces an owned point array with a copy of the given points (none for a null array or count 0).
// False, leaving no points, when the heap is exhausted.
bool CopyPoints(SPoint2D*& pPoints, uint32_t& dwCount, const SPoint2D* pSource, uint32_t dwSourceCount);

// The placement formulas shared by polylines and handicaps.
SPoint2D PlacementToLocal(SPoint2D p, SPoint2D vPos, const SMatrix2& m);
SPoint2D PlacementToWorld(SPoint2D l, SPoint2D vPos, const SMatrix2& m);
