#pragma once

// The unit size classes: the radius (half the width) of the walkers each class of nodes and links
// is made for. Handicap rings are placed at the class radius + 0.2, and a class's links are tested
// with its radius.
constexpr int SIZE_CLASS_COUNT = 3;
constexpr float g_afSizeClassRadius[SIZE_CLASS_COUNT] = {0.7f, 1.5f, 2.7f};

// The class radius; classes out of range walk with the smallest one.
inline float GetSizeClassRadius(int nClass)
{
    return nClass >= 0 && nClass < SIZE_CLASS_COUNT ? g_afSizeClassRadius[nClass] : g_afSizeClassRadius[0];
}
