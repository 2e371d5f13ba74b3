#pragma once

// What the lightmap computation asks of the world above it: the ground's height and normal, the
// shadow rays through the terrain and the things, and the sky's lights for an hour. The
// application fills these when it wires the world together; tests supply their own. A link left
// null acts as flat ground at height 0, rays that hit nothing and a black sky.

#include "core/CVector3.h"

#include <cstdint>

class CLandscapeRect;

struct SLightingLinks
{
    // The landscape's extent in world units along x and y.
    void (*pfnGetExtent)(float& fWidth, float& fHeight) = nullptr;
    float (*pfnGetHeight)(float fX, float fY) = nullptr;
    void (*pfnGetNormal)(float fX, float fY, CVector3& vNormal) = nullptr;
    // The terrain's vertex normals under the world rectangle from a to b, for the caller to delete;
    // null (or a null link) lights the samples on the triangles' normals instead.
    CLandscapeRect* (*pfnMakeNormals)(const CVector3& a, const CVector3& b) = nullptr;
    // A segment from vFrom to vTo with ray-cast flags (1 terrain, 2 things, 4 things through their
    // model shadows); true with the nearest hit's fraction of the segment in t.
    bool (*pfnCastShadowRay)(const CVector3& vFrom, const CVector3& vTo, uint32_t dwFlags,
                             float& t) = nullptr;
    // Body 0 sun, 1 moon, 2 selena at an hour: the direction toward it and its packed colour
    // (red bits 16-23, green 8-15, blue 0-7); false when the sky has no such body.
    bool (*pfnGetBodyLight)(int nBody, double dHour, CVector3& vDirection, uint32_t& dwColor) = nullptr;
    // The sky's packed colour at an hour.
    uint32_t (*pfnGetSkyColor)(double dHour) = nullptr;
};

extern SLightingLinks g_LightingLinks;
