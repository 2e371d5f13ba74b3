#pragma once

#include "core/CVector3.h"

#include <algorithm>

// Axis-aligned box. The empty box has every minimum at 1e20 and every maximum at
// -1e20, so the first point added sets both corners. 24 bytes, stored as is.
//
// The growing calls are inline: a model merges its animation boxes with them for every unit on
// every step.
struct SBoundingBox
{
    CVector3 m_vMin{1e20f, 1e20f, 1e20f};
    CVector3 m_vMax{-1e20f, -1e20f, -1e20f};

    void AddPoint(const CVector3& p)
    {
        m_vMin = Lower(m_vMin, p);
        m_vMax = Upper(m_vMax, p);
    }
    // Grows to hold p - r and p + r on each axis.
    void AddSphere(const CVector3& p, float fRadius)
    {
        const CVector3 vR(fRadius, fRadius, fRadius);
        AddPoint(p - vR);
        AddPoint(p + vR);
    }
    // The cube of half-size fHalf around p: the same box as the sphere of that radius.
    void AddCube(const CVector3& p, float fHalf) { AddSphere(p, fHalf); }
    void Merge(const SBoundingBox& other)
    {
        // Minima with minima, maxima with maxima: merging an empty box changes nothing.
        m_vMin = Lower(m_vMin, other.m_vMin);
        m_vMax = Upper(m_vMax, other.m_vMax);
    }

private:
    static CVector3 Lower(const CVector3& a, const CVector3& b)
    {
        return CVector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    }
    static CVector3 Upper(const CVector3& a, const CVector3& b)
    {
        return CVector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    }
};

static_assert(sizeof(SBoundingBox) == 24, "SBoundingBox is six floats");
