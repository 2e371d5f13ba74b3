#pragma once

// The model-shadow test of the lightmaps' shadow rays: a shadow caster's model, rendered from the
// light into a small cached picture (CShadowCache), decides whether a ray's start point lies in
// its shadow. The state of the computation in progress is program-wide: one computation runs at a
// time, on the main thread.

#include "core/CVector3.h"

#include <cstdint>

class CThing;

namespace ModelShadows
{

struct SState
{
    int32_t m_nLight = 0;   // the light of the table the rays are cast for
    int32_t m_nModels = 0;  // things whose shadow was asked for in this computation
    int32_t m_nShadows = 0; // shadows made, or refused under the limit, in this computation
    bool m_bLimit = false;  // at most one new shadow per computation
    bool m_bAbort = false;  // a shadow could not be copied: the lumel must not be counted
};

SState& GetState();
// The light whose shadow rays follow.
inline void SetCurrentLight(int nLight)
{
    GetState().m_nLight = nLight;
}

// The per-thing callback of the shadow rays (the ray grid's hit test): true when vFrom, the point
// being lit, lies in the thing's model shadow for the current light, with t the thing's distance
// along the light as a fraction of the shadow distance and vHit the direction away from the light.
bool TestModelShadow(CThing* pThing, const CVector3& vFrom, const CVector3& vTo, float& t, CVector3& vHit,
                     int& nPart);

// The texel test: non-zero colour bits of one texel of a surface of this format (A8R8G8B8 and
// X8R8G8B8 test the low 24 bits, the 16-bit formats the low 12; others read as 0).
uint32_t ReadShadowTexel(int32_t dwFormat, const uint8_t* pTexel);

} // namespace ModelShadows
