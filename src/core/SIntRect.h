#pragma once

#include <cstdint>

// An integer rectangle in grid units (lumels, texels or terrain cells): the minimum corner is
// inclusive, the maximum corner exclusive. 16 bytes, stored as they are in saved games and files.
struct SIntRect
{
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;

    int32_t GetWidth() const { return x1 - x0; }
    int32_t GetHeight() const { return y1 - y0; }
    bool IsEmpty() const { return x0 >= x1 || y0 >= y1; }
    // Sharing only an edge is not overlapping: the maximum corner is exclusive.
    bool Overlaps(const SIntRect& b) const { return x0 < b.x1 && y0 < b.y1 && b.x0 < x1 && b.y0 < y1; }
    // True when this rectangle lies within outer (edges may coincide) and is not inside out.
    bool IsInside(const SIntRect& outer) const
    {
        return x0 <= x1 && y0 <= y1 && x0 >= outer.x0 && y0 >= outer.y0 && x1 <= outer.x1 && y1 <= outer.y1;
    }
    // The common part; empty (inside out) when the two do not overlap.
    SIntRect Intersect(const SIntRect& b) const
    {
        return {x0 > b.x0 ? x0 : b.x0, y0 > b.y0 ? y0 : b.y0, x1 < b.x1 ? x1 : b.x1, y1 < b.y1 ? y1 : b.y1};
    }
    SIntRect Offset(int32_t dx, int32_t dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }

    bool operator==(const SIntRect&) const = default;
};

static_assert(sizeof(SIntRect) == 16, "SIntRect is four int32 in files and saved games");

// a minus b as at most four disjoint rectangles, in the order left, right, top, bottom; returns
// how many were written to aPieces. The left and right pieces take a's full height, the top and
// bottom pieces only the width the two share. The caller makes sure a and b overlap: for
// rectangles apart from each other the pieces are meaningless.
int SubtractIntRect(const SIntRect& a, const SIntRect& b, SIntRect aPieces[4]);
