// The field-of-view test: the answers of the plain angle test, bit for bit, near the field's
// edges and across changes of the field.

#include "movement/ViewCone.h"

#include "core/CVector3.h"
#include "core/Geometry2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// The angle test written out: the arc cosine of the clamped planar cosine, in degrees.
bool AngleTest(const CVector3& a, const CVector3& b, float fFieldOfView)
{
    const float fLengths = (a.x * a.x + a.y * a.y) * (b.x * b.x + b.y * b.y);
    const float fCos = fLengths > 0.0f ? (a.x * b.x + a.y * b.y) / std::sqrt(fLengths) : 0.0f;
    const float fAngle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, fCos))) * GEOM_DEGREES_PER_RADIAN;
    return std::fabs(fAngle) < fFieldOfView / 2.0f;
}

// Directions at the field's edge and a few float steps either side of it, plus random ones; the
// fields alternate, so kept bounds of one field must not answer for the next.
TEST(ViewCone, AnswersAsTheAngleTestAtTheEdgesAndAcrossFieldChanges)
{
    const float afFields[] = {30.0f, 120.0f, 180.0f, 1.0f, 0.003f, 0.0f, -10.0f, 359.99f, 359.999f, 90.0f};
    const CVector3 avViews[] = {CVector3(1.0f, 0.0f, 0.0f), CVector3(-0.6f, 0.8f, 0.3f),
                                CVector3(3e-3f, -2e-3f, 0.0f), CVector3(0.0f, 0.0f, 1.0f)};
    std::mt19937 random(12);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int nChecked = 0, nInside = 0;
    for (int nRound = 0; nRound < 3; ++nRound)
        for (const float fField : afFields)
            for (const CVector3& vView : avViews)
            {
                const double dView = std::atan2(vView.y, vView.x);
                const double dHalf = fField / 2.0 / GEOM_DEGREES_PER_RADIAN;
                for (const double dSide : {1.0, -1.0})
                    for (int nStep = -40; nStep <= 40; ++nStep)
                    {
                        // The edge direction, turned by a few parts in ten million either way.
                        const double dAngle = dView + dSide * dHalf * (1.0 + nStep * 1e-7);
                        const float fLength = nStep % 3 == 0 ? 7.5f : 0.25f;
                        const CVector3 vTo(static_cast<float>(std::cos(dAngle) * fLength),
                                           static_cast<float>(std::sin(dAngle) * fLength), unit(random));
                        const bool bExpected = AngleTest(vView, vTo, fField);
                        ASSERT_EQ(IsWithinHalfField(vView, vTo, fField), bExpected)
                            << fField << " " << nStep << " " << dSide;
                        nInside += bExpected;
                        ++nChecked;
                    }
                for (int i = 0; i < 200; ++i)
                {
                    const CVector3 vTo(unit(random), unit(random), unit(random));
                    ASSERT_EQ(IsWithinHalfField(vView, vTo, fField), AngleTest(vView, vTo, fField)) << fField;
                }
                // A zero direction counts as 90 degrees off the view.
                const CVector3 vZero(0.0f, 0.0f, 2.0f);
                ASSERT_EQ(IsWithinHalfField(vView, vZero, fField), AngleTest(vView, vZero, fField)) << fField;
            }
    EXPECT_GT(nInside, nChecked / 4);
    EXPECT_LT(nInside, nChecked * 3 / 4);
}
} // namespace
