#pragma once

// The ballistics of a weapon mount's shots: whether a projectile of a given speed under a given
// gravity can reach a point, the low launch angle and flight time to it, the lead towards a target
// moving at constant velocity, and the frame a shot's dispersion turns in. World space has z up;
// gravity is a magnitude (pulling towards -z); angles are degrees. None of these draws a random
// number; all are pure apart from ComputeBallisticAim reading the AI power setting.

#include "core/CMatrix3.h"
#include "core/CVector3.h"

struct SForceParams;
struct SMissileDescription;

// The lead search's step cap and its first step along the target's way, metres.
constexpr int BALLISTIC_LEAD_STEPS = 100;
constexpr float BALLISTIC_FIRST_STEP = 1.0f;

// The flight of a projectile type; null for a type without one (or without unit tables).
const SMissileDescription* FindProjectileFlight(int nMissileType);

// Whether a projectile of speed fSpeed reaches the target: false for a speed not above 0; else
// whether v^4 - g (g x^2 + 2 y v^2) is not negative (x the horizontal distance, y the rise).
bool IsBallisticReachable(const CVector3& vStart, const CVector3& vTarget, float fGravity, float fSpeed);
// True for every force but a missile; a missile force asks its projectile type's flight (speed
// not above 0, or no such type: false).
bool IsForceReachable(const SForceParams& force, const CVector3& vStart, const CVector3& vTarget);
// The launch angle of the low trajectory relative to the straight line (negative when the launch
// points above it) and the flight time. Out of reach, or without gravity: angle 0, time = distance
// / speed. Straight above or below: -90 or 90 and |rise| / speed; the same point: 0 and 0.
void ComputeLaunchAngle(const CVector3& vStart, const CVector3& vTarget, float fGravity, float fSpeed,
                        float& fAngle, float& fTime);
// Rows: the direction, its horizontal left side (-d.y, d.x, 0) normalised and the up vector d x s
// normalised; a row too short to normalise is zero.
CMatrix3 MakeFrameFromDirection(const CVector3& vDirection);
// The squared miss at which the lead search stops: (1 - power) x 0.5 + 0.05.
float GetLeadTolerance(float fAIPower);
// The launch direction (unit length) that hits a target at vTarget moving with vVelocity, found
// by moving the aim point along the target's way until the projectile's flight time brings the
// target there within the tolerance; the aim point and the arrival direction (the projectile's
// negated velocity at the end of its flight) into the non-null outputs. A target at the start
// gives the zero vector. The search takes at most BALLISTIC_LEAD_STEPS steps and ends at a step of
// 0.001 or less, or at the first value that is not finite.
CVector3 ComputeBallisticAim(const CVector3& vStart, const CVector3& vTarget, const CVector3& vVelocity,
                             float fSpeed, float fGravity, CVector3* pAimPoint, CVector3* pArrival);
// The same with the tolerance given (the first form takes the setting's).
CVector3 ComputeBallisticAimWithin(const CVector3& vStart, const CVector3& vTarget, const CVector3& vVelocity,
                                   float fSpeed, float fGravity, float fTolerance, CVector3* pAimPoint,
                                   CVector3* pArrival);
