#pragma once

#include "core/SIntRect.h"

#include <ostream>

// Rectangles in test messages as {x0, y0, x1, y1}. In the global namespace beside SIntRect, where
// the test framework's printers find it.
inline std::ostream& operator<<(std::ostream& out, const SIntRect& r)
{
    return out << "{" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << "}";
}
