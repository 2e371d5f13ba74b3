#pragma once

// Three-float vector of the whole system. Its 12-byte layout (x, y, z) is stored
// as is in model, placement and saved-game records, so it must not gain members.

#include <cmath>

class CVector3
{
public:
    float x;
    float y;
    float z;

    constexpr CVector3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr CVector3(float fX, float fY, float fZ) : x(fX), y(fY), z(fZ) {}

    constexpr CVector3 operator+(const CVector3& v) const { return CVector3(x + v.x, y + v.y, z + v.z); }
    constexpr CVector3 operator-(const CVector3& v) const { return CVector3(x - v.x, y - v.y, z - v.z); }
    constexpr CVector3 operator-() const { return CVector3(-x, -y, -z); }
    constexpr CVector3 operator*(float f) const { return CVector3(x * f, y * f, z * f); }
    constexpr CVector3& operator+=(const CVector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    constexpr CVector3& operator-=(const CVector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    constexpr CVector3& operator*=(float f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    constexpr bool operator==(const CVector3& v) const { return x == v.x && y == v.y && z == v.z; }

    constexpr float Dot(const CVector3& v) const { return x * v.x + y * v.y + z * v.z; }
    constexpr CVector3 Cross(const CVector3& v) const
    {
        return CVector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    constexpr float LengthSquared() const { return x * x + y * y + z * z; }
    // Inline: the hot loops of effects and units take lengths by the thousand.
    float Length() const { return std::sqrt(LengthSquared()); }

    // Scales to unit length. A vector whose squared length is at most 1e-12 has no
    // usable direction and becomes the zero vector; callers test for that.
    void Normalize()
    {
        const float fSq = LengthSquared();
        if (fSq <= 1e-12f)
        {
            *this = CVector3();
            return;
        }
        *this *= 1.0f / std::sqrt(fSq);
    }

    // Turns the vector by a random amount within a cone of half-angle fAngle (radians),
    // keeping its length. Draws from NextRandom: four numbers when the first trial point
    // is accepted, three more per rejected point; recorded input replays rely on that count.
    void RandomizeInCone(float fAngle);
};

static_assert(sizeof(CVector3) == 12, "CVector3 is stored in files as three floats");

inline constexpr CVector3 operator*(float f, const CVector3& v)
{
    return v * f;
}

// Unit vector perpendicular to v: v crossed with the coordinate axis of v's smallest
// absolute component, normalized; the zero vector when that cross product is (nearly) zero.
void PerpendicularVector(CVector3& vOut, const CVector3& v);

inline CVector3 PerpendicularVector(const CVector3& v)
{
    CVector3 vOut;
    PerpendicularVector(vOut, v);
    return vOut;
}
