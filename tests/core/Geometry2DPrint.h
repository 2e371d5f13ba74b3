#pragma once

#include "core/Geometry2D.h"

#include <ostream>
#include <vector>

// Points and rectangles in test messages. In the global namespace beside the types, where the test
// framework's printers find them.
inline std::ostream& operator<<(std::ostream& out, const SPoint2D& p)
{
    return out << "(" << p.x << ", " << p.y << ")";
}

inline std::ostream& operator<<(std::ostream& out, const SRect2D& r)
{
    return out << "{top " << r.top << ", left " << r.left << ", bottom " << r.bottom << ", right " << r.right
               << "}";
}

// A polygon's points as a vector, for comparing whole outlines.
inline std::vector<SPoint2D> ToPoints(const CDynArray<SPoint2D>& a)
{
    return std::vector<SPoint2D>(a.begin(), a.end());
}
