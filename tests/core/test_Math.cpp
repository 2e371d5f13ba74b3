#include "core/CMatrix4.h"
#include "core/Math.h"
#include "core/SBoundingBox.h"
#include "core/SMatrix2.h"
#include "core/SPlane.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
constexpr float cfPi = 3.14159265358979f;

void ExpectNear(const CVector3& a, const CVector3& b, float fTolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, fTolerance);
    EXPECT_NEAR(a.y, b.y, fTolerance);
    EXPECT_NEAR(a.z, b.z, fTolerance);
}

void ExpectNear(const CMatrix3& a, const CMatrix3& b, float fTolerance = 1e-5f)
{
    for (int i = 0; i < 3; ++i)
        ExpectNear(a.GetRow(i), b.GetRow(i), fTolerance);
}
} // namespace

TEST(Matrix3, SetAnglesIsProductOfTheThreeRotations)
{
    for (CVector3 v : {CVector3(0.3f, 0.5f, 0.7f), CVector3(-1.2f, 2.0f, 0.1f), CVector3(2.5f, 0.5f, -2.8f)})
    {
        CMatrix3 x, y, z, xy, expected, actual;
        x.SetRotationX(v.x);
        y.SetRotationY(v.y);
        z.SetRotationZ(v.z);
        Matrix3Multiply(xy, x, y);
        Matrix3Multiply(expected, xy, z);
        actual.SetAngles(v.x, v.y, v.z);
        ExpectNear(actual, expected);
    }
}

TEST(Matrix3, RotationRowsAreTheLocalAxes)
{
    CMatrix3 m;
    m.SetRotationZ(cfPi / 2);
    // A quarter turn about z takes the local x axis to world y.
    ExpectNear(CVector3(1, 0, 0) * m, CVector3(0, 1, 0));
    m.SetRotationX(cfPi / 2);
    ExpectNear(CVector3(0, 1, 0) * m, CVector3(0, 0, 1));
    m.SetRotationY(cfPi / 2);
    ExpectNear(CVector3(0, 0, 1) * m, CVector3(1, 0, 0));
}

TEST(Matrix3, GetAnglesInvertsSetAngles)
{
    struct SCase
    {
        CVector3 vIn;
        CVector3 vOut;
    };
    const SCase aCases[] = {
        {{0.3f, 0.5f, 0.7f}, {0.3f, 0.5f, 0.7f}},
        // Gimbal lock: x and z merge into z.
        {{0.2f, cfPi / 2, 0.4f}, {0.0f, cfPi / 2, 0.2f}},
        {{2.5f, 0.5f, -2.8f}, {2.5f, 0.5f, -2.8f + 2 * cfPi}},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const SCase& c : aCases)
    {
        CMatrix3 m;
        m.SetAngles(c.vIn.x, c.vIn.y, c.vIn.z);
        ExpectNear(m.GetAngles(), c.vOut, 1e-3f);
        // Whatever the angles, they must rebuild the same matrix.
        CMatrix3 back;
        CVector3 a = m.GetAngles();
        back.SetAngles(a.x, a.y, a.z);
        ExpectNear(back, m, 1e-3f);
    }
}

TEST(Matrix3, OrthonormalizeKeepsFirstRowAndPlane)
{
    CMatrix3 m;
    m.SetRow(0, CVector3(2, 0.1f, 0));
    m.SetRow(1, CVector3(0.5f, 3, 0.2f));
    m.SetRow(2, CVector3(9, 9, 9));
    CVector3 vFirst = m.GetRow(0), vSecond = m.GetRow(1);
    m.Orthonormalize();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m.GetRow(i).Dot(m.GetRow(j)), i == j ? 1.0f : 0.0f, 1e-5f);
    vFirst.Normalize();
    ExpectNear(m.GetRow(0), vFirst);
    // The second row stays in the plane of the first two.
    EXPECT_NEAR(m.GetRow(1).Dot(vFirst.Cross(vSecond)), 0.0f, 1e-5f);
    EXPECT_GT(m.GetRow(1).Dot(vSecond), 0.0f);
}

TEST(Matrix3, ProductsMayWriteIntoAnInputAndTransposeIsInverse)
{
    CMatrix3 a, b, expected, product;
    a.SetAngles(0.1f, 0.2f, 0.3f);
    b.SetAngles(-0.4f, 0.5f, 0.6f);
    Matrix3Multiply(expected, a, b);
    product = a;
    Matrix3Multiply(product, product, b);
    ExpectNear(product, expected);

    Matrix3MultiplyTransposed(product, a, a);
    ExpectNear(product, CMatrix3());
    CMatrix3 t;
    a.GetTransposed(t);
    EXPECT_EQ(t.m01, a.m10);
    EXPECT_EQ(t.m20, a.m02);
}

TEST(Matrix4, RigidInverseUndoesTheTransform)
{
    CMatrix4 m;
    MatrixFromAngles(m, 0.4f, -0.7f, 1.9f);
    m.m[3][0] = 10, m.m[3][1] = -20, m.m[3][2] = 5;
    CMatrix3 r;
    r.SetAngles(0.4f, -0.7f, 1.9f);
    ExpectNear(m.TransformVector(CVector3(1, 2, 3)), CVector3(1, 2, 3) * r);

    CMatrix4 inverse, product;
    MatrixInverseRigid(inverse, m);
    CVector3 p(3, 4, -5);
    ExpectNear(inverse.TransformPoint(m.TransformPoint(p)), p, 1e-4f);
    Matrix4Multiply(product, m, inverse);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << "," << j;

    CMatrix4 viaMember;
    m.GetInverseRigid(viaMember);
    EXPECT_EQ(0, std::memcmp(&viaMember, &inverse, sizeof(CMatrix4)));

    // a x inverse(b) with b = a gives the identity, also when written into a.
    CMatrix4 a = m;
    MatrixMultiplyInverseRigid(a, a, m);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
}

TEST(Matrix2, RotationAndProduct)
{
    SMatrix2 a, b, product;
    Matrix2SetRotation(a, 0.25f);
    Matrix2SetRotation(b, 0.5f);
    Matrix2Multiply(product, a, b);
    SMatrix2 expected;
    Matrix2SetRotation(expected, 0.75f);
    EXPECT_NEAR(product.m00, expected.m00, 1e-6f);
    EXPECT_NEAR(product.m01, expected.m01, 1e-6f);
    EXPECT_NEAR(product.m10, expected.m10, 1e-6f);
    EXPECT_NEAR(product.m11, expected.m11, 1e-6f);
    EXPECT_NEAR(a.m01, std::sin(0.25f), 1e-7f);
    EXPECT_NEAR(a.m10, -std::sin(0.25f), 1e-7f);
}

TEST(Vector3, PerpendicularVector)
{
    ExpectNear(PerpendicularVector(CVector3(0, 0, 5)), CVector3(0, 1, 0));
    for (CVector3 v : {CVector3(1, 2, 3), CVector3(-7, 0.5f, 0.5f), CVector3(3, 3, 3), CVector3(0, -2, 0)})
    {
        CVector3 p = PerpendicularVector(v);
        EXPECT_NEAR(p.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(p.Dot(v), 0.0f, 1e-5f);
    }
    EXPECT_EQ(PerpendicularVector(CVector3(0, 0, 0)), CVector3(0, 0, 0));
    EXPECT_EQ(PerpendicularVector(CVector3(1e-7f, 0, 0)), CVector3(0, 0, 0));
}

TEST(Plane, ThreeModesNormalizeAndScale)
{
    CVector3 p0(0, 0, 2), p1(1, 0, 2), p2(0, 1, 2);
    SPlane plane;
    plane.Set(p0, p1, p2, 0);
    ExpectNear(plane.m_vNormal, CVector3(0, 0, 1));
    EXPECT_NEAR(plane.m_fDist, 2.0f, 1e-6f);

    plane.Set(CVector3(0, 0, 2), CVector3(3, 0, 0), CVector3(0, 2, 0), 1);
    ExpectNear(plane.m_vNormal, CVector3(0, 0, 1));
    EXPECT_NEAR(plane.m_fDist, 2.0f, 1e-6f);

    // Through (1, 0, 0) and (0, 1, 0) containing the z direction.
    plane.Set(CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 1), 7);
    float h = std::sqrt(0.5f);
    ExpectNear(plane.m_vNormal, CVector3(h, h, 0));
    EXPECT_NEAR(plane.m_fDist, h, 1e-6f);

    plane.Scale(-2.0f);
    ExpectNear(plane.m_vNormal, CVector3(-2 * h, -2 * h, 0));
    EXPECT_NEAR(plane.m_fDist, -2 * h, 1e-6f);

    // Three points on a line: no plane, zero normal.
    plane.Set(CVector3(0, 0, 0), CVector3(1, 1, 1), CVector3(2, 2, 2), 0);
    EXPECT_EQ(plane.m_vNormal, CVector3(0, 0, 0));
    EXPECT_EQ(plane.m_fDist, 0.0f);
}

TEST(BoundingBox, EmptyPointsSpheresAndMerge)
{
    SBoundingBox empty;
    EXPECT_EQ(empty.m_vMin, CVector3(1e20f, 1e20f, 1e20f));
    EXPECT_EQ(empty.m_vMax, CVector3(-1e20f, -1e20f, -1e20f));

    SBoundingBox b;
    b.AddPoint(CVector3(1, 2, 3));
    EXPECT_EQ(b.m_vMin, CVector3(1, 2, 3));
    EXPECT_EQ(b.m_vMax, CVector3(1, 2, 3));
    b.AddSphere(CVector3(0, 0, 0), 0.5f);
    EXPECT_EQ(b.m_vMin, CVector3(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(b.m_vMax, CVector3(1, 2, 3));
    b.AddCube(CVector3(4, 0, 0), 1.0f);
    EXPECT_EQ(b.m_vMax, CVector3(5, 2, 3));

    SBoundingBox merged;
    merged.Merge(b);
    EXPECT_EQ(merged.m_vMin, b.m_vMin);
    EXPECT_EQ(merged.m_vMax, b.m_vMax);
    // And the other way round: merging an empty box changes nothing.
    merged.Merge(empty);
    EXPECT_EQ(merged.m_vMin, b.m_vMin);
    EXPECT_EQ(merged.m_vMax, b.m_vMax);
}

// Positions become cells and indices through these: inside the bounds they are floor and ceil, and
// anything beyond (a unit thrown 1e36 m, an infinity, NaN) lands on a bound instead of overflowing.
TEST(IndexOfCoordinate, FloorAndCeilClampedBeforeTheConversion)
{
    const float fInf = INFINITY, fNan = NAN;
    const struct
    {
        float f;
        int32_t nLow, nHigh, nFloor, nCeil;
    } aCases[] = {
        {2.5f, 0, 10, 2, 3},
        {3.0f, 0, 10, 3, 3},
        {-0.5f, -5, 5, -1, 0},
        {-3.7f, -5, 5, -4, -3},
        {-0.5f, 0, 10, 0, 0},
        {9.99f, 0, 9, 9, 9},
        {10.0f, 0, 10, 10, 10},
        {1.6e36f, 0, 255, 255, 255},
        {-1.6e36f, -1, 256, -1, -1},
        {3e9f, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX},
        {-3e9f, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN},
        {2147483520.0f, INT32_MIN, INT32_MAX, 2147483520, 2147483520},
        {fInf, 0, 64, 64, 64},
        {-fInf, 0, 64, 0, 0},
        {fNan, 3, 64, 3, 3},
        {16777216.0f, 0, 16777217, 16777216, 16777216},
        {16777218.0f, 0, 16777217, 16777217, 16777217},
    };
    for (const auto& c : aCases)
    {
        EXPECT_EQ(FloorToIndex(c.f, c.nLow, c.nHigh), c.nFloor) << c.f << " in " << c.nLow << ".." << c.nHigh;
        EXPECT_EQ(CeilToIndex(c.f, c.nLow, c.nHigh), c.nCeil) << c.f << " in " << c.nLow << ".." << c.nHigh;
    }
}

TEST(LerpColor, RoundsTiesToEvenPerChannelAndWraps)
{
    struct SCase
    {
        uint32_t dwA, dwB;
        float t;
        uint32_t dwExpected;
    };
    const SCase aCases[] = {
        {0x00000000, 0xFFFFFFFF, 0.0f, 0x00000000},
        {0x00000000, 0xFFFFFFFF, 1.0f, 0xFFFFFFFF},
        {0x00000000, 0x80402010, 0.5f, 0x40201008},
        // Differences 1 and 3 at t = 0.5: 0.5 rounds to 0, 1.5 to 2 (ties to even).
        {0x00000000, 0x00000103, 0.5f, 0x00000002},
        // 255 to 0 at 0.5: -127.5 rounds to -128, giving 127; each channel on its own.
        {0xFF00FF00, 0x00FF00FF, 0.5f, 0x7F807F80},
        // Beyond t = 1 the byte wraps instead of saturating: 250 + 10 = 260 -> 4.
        {0x000000FA, 0x000000FF, 2.0f, 0x00000004},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(LerpColor(c.dwA, c.dwB, c.t), c.dwExpected)
            << std::hex << c.dwA << " " << c.dwB << " " << c.t;
}

TEST(Hermite, EndpointsAndTangents)
{
    EXPECT_FLOAT_EQ(HermiteInterpolate(2.0f, 1.0f, 5.0f, -1.0f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(HermiteInterpolate(2.0f, 1.0f, 5.0f, -1.0f, 1.0f), 5.0f);
    // With tangents equal to the chord the curve is the straight line.
    EXPECT_FLOAT_EQ(HermiteInterpolate(2.0f, 3.0f, 5.0f, 3.0f, 0.25f), 2.75f);
    CVector3 v =
        HermiteInterpolate(CVector3(0, 0, 0), CVector3(2, 0, 0), CVector3(2, 4, 0), CVector3(2, 0, 0), 0.5f);
    ExpectNear(v, CVector3(1, 2, 0));
}

TEST(FormatCount, Table)
{
    struct SCase
    {
        int64_t nValue;
        const char* pszText;
    };
    const SCase aCases[] = {
        {0, "    0"},        {9999, " 9999"},      {10000, "10.0k"},   {99949, "99.9k"},
        {99950, " 100k"},    {123456, " 123k"},    {9999499, "9999k"}, {9999500, "10.0M"},
        {12345678, "12.3M"}, {123456789, " 123M"}, {-5, "-    5"},     {-12345, "-12.3k"},
    };
    for (const SCase& c : aCases)
    {
        char szBuffer[32];
        FormatCount(c.nValue, szBuffer, sizeof(szBuffer));
        EXPECT_STREQ(szBuffer, c.pszText) << c.nValue;
    }
    // The extremes have a magnitude too, and a small buffer is never overrun.
    char szBuffer[32];
    FormatCount(INT64_MIN, szBuffer, sizeof(szBuffer));
    EXPECT_EQ(szBuffer[0], '-');
    EXPECT_EQ(std::string(szBuffer).back(), 'M');
    char szSmall[4] = {'x', 'x', 'x', 'x'};
    FormatCount(123456, szSmall, 3);
    EXPECT_EQ(szSmall[2], '\0');
    EXPECT_EQ(szSmall[3], 'x');
}

TEST(FpuMode, SetFpuModeAndDebugTraceRestoreRoundToNearest)
{
    std::fesetround(FE_UPWARD);
    std::feraiseexcept(FE_INEXACT);
    SetFpuMode();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);

    std::fesetround(FE_DOWNWARD);
    DebugTrace("FpuMode test: %d\n", 1);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);

    std::fesetround(FE_TOWARDZERO);
    ResetFpuMode();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

// A line goes out whole whatever its length, up to the trace's limit of 99,999 characters.
TEST(DebugTrace, WritesLinesWholeUpToItsLimit)
{
    struct SCase
    {
        size_t nLength;
        size_t nWritten;
    };
    for (const SCase& c :
         {SCase{10, 10}, SCase{511, 511}, SCase{512, 512}, SCase{5000, 5000}, SCase{150000, 99999}})
    {
        const std::string strLine(c.nLength, 'a');
        testing::internal::CaptureStderr();
        DebugTrace("%s", strLine.c_str());
        const std::string strOut = testing::internal::GetCapturedStderr();
        EXPECT_EQ(strOut, strLine.substr(0, c.nWritten)) << "a line of " << c.nLength;
    }
}
