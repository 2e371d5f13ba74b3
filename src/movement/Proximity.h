#pragma once

// The small queries every movement, collision and targeting query builds on: the unit with an AI
// up a thing's attachment chain, the height-band test, the tangent direction past a disc and the
// visibility of one unit to another. The friend-or-foe rules are units/AreEnemies.h. None of these
// draws a random number. Main thread only.

#include "core/Geometry2D.h"

class CEntity;
class CLineOfSightCache;
class CThing;
class CVector3;

// The world's line-of-sight cache, which the sight and the line-of-fire tests share; null without
// a world or an AI root.
CLineOfSightCache* FindLineOfSightCache();

// The first entity with a unit AI from the thing up its chain of parents; null when none.
CEntity* FindEntityWithAI(CThing* pThing);

// The landscape's height at the point; -1 outside the landscape or without one.
float GetGroundHeight(const SPoint2D& p);

// Whether the point lies under the still water level at (x, y) (waves left out); that level goes to
// *pLevel when given; false without a water manager.
bool IsSubmerged(const CVector3& vPoint, float* pLevel);

// Whether the two entities' height bands overlap: false for a null one, true for the same one.
bool HeightBandsOverlap(const CEntity* pA, const CEntity* pB);

// The unit direction from the origin whose line passes the point v at the distance fRadius, turned
// counter-clockwise of v for side 1 and clockwise otherwise; false (nothing written) when the origin
// lies within fRadius of v.
bool GetTangentDirection(const SPoint2D& v, float fRadius, int nSide, SPoint2D& vOut);

// Whether the observer sees the target from its eye looking along vView: with AI power below 0.1
// always; then inside the near range (strictly) always; else inside the range and strictly inside
// half the field of view (fFieldOfView, degrees, is the full angle), and then a tall, high or wide
// target at once, else the line-of-sight cache, the line-of-fire tests, and last a ray on the world's
// thing grid whose answer is cached.
bool IsVisible(CEntity* pTarget, CEntity* pObserver, const CVector3& vEye, const CVector3& vView,
               float fRange, float fNearRange, float fFieldOfView);

// ---- water levels for placement ----
// The still level (the bodies' base levels; the waves follow the view's clock, which the
// simulation must not depend on) of the water bodies holding the point; false, with nothing
// written, where none does or the world has no water.
bool GetWaterLevelAt(const SPoint2D& p, float& fLevel);
// The highest such level over the points, starting from -1e20; true when it rose above that.
bool GetMaxWaterLevel(const SPoint2D* pPoints, int nCount, float& fLevel);
