// The camera of the graphics wrapper: projection, view, frustum, screen mapping, fog and the saved
// section, checked against values computed here from the formulas.

#include "support/RenderTestApp.h"

#include "core/CBinaryFile.h"
#include "render/D3DWrapper.h"
#include "render/LandscapeViewScale.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
constexpr double PI = 3.14159265358979323846;

// Tangent of half the given angle. Dividing by 360 instead of 180 halves the angle and converts it
// to radians in one step: 90 degrees gives tan(45) = 1.
double TanHalfDegrees(double dDegrees)
{
    return std::tan(dDegrees * PI / 360.0);
}

// The inverse of TanHalfDegrees: it takes the tangent of a half angle and returns the full angle,
// so 1 gives 90 degrees.
double AtanDegrees2(double dValue)
{
    return 2.0 * std::atan(dValue) * 180.0 / PI;
}

// A wrapper without a device, with a back buffer of the given size.
struct SBareWrapper
{
    // No device is created, so this serves just the methods that work on the camera's own values.
    // The size has to be set before SetProjection, which derives the aspect and the pixel tangents
    // from it.
    SBareWrapper(uint32_t nWidth, uint32_t nHeight)
    {
        wrapper.m_nWidth = nWidth;
        wrapper.m_nHeight = nHeight;
    }
    D3DWrapper wrapper;
};

// Compares component by component. A tolerance of 0 demands equal values and is used where a
// vector must be copied unchanged.
void ExpectNear(const CVector3& a, const CVector3& b, float fTolerance)
{
    EXPECT_NEAR(a.x, b.x, fTolerance);
    EXPECT_NEAR(a.y, b.y, fTolerance);
    EXPECT_NEAR(a.z, b.z, fTolerance);
}
} // namespace

TEST(WrapperProjection, FieldsOfViewAndMatrixFollowTheFormulas)
{
    struct SCase
    {
        float m_fH, m_fV;
        uint32_t m_nWidth, m_nHeight;
        double m_dH, m_dV; // resulting fields of view
        double m_dM11, m_dM22;
    };
    const double dTan35 = TanHalfDegrees(70);
    const double dTan30 = TanHalfDegrees(60);
    // An angle of zero or less counts as missing. The tangents of the half angles, not the angles
    // themselves, are in the ratio of the sides: for the first row 0.7002 * 600 / 800 = 0.5252,
    // which is 55.4 degrees.
    const SCase aCases[] = {
        // Vertical derived from the aspect: about 55.4 degrees at 4:3.
        {70, -1, 800, 600, 70, AtanDegrees2(dTan35 * 0.75), 1 / dTan35, 1 / dTan35 * 800 / 600},
        // Both missing: the horizontal one becomes 90.
        {0, 0, 800, 600, 90, AtanDegrees2(0.75), 1.0, 800.0 / 600},
        {-5, -1, 1280, 720, 90, AtanDegrees2(720.0 / 1280), 1.0, 1280.0 / 720},
        // Horizontal derived from the vertical.
        {-1, 60, 800, 600, AtanDegrees2(dTan30 * 800 / 600), 60, 1 / dTan30 * 600 / 800, 1 / dTan30},
        // Both given: each from its own angle.
        {70, 50, 800, 600, 70, 50, 1 / dTan35, 1 / TanHalfDegrees(50)},
    };
    for (const SCase& c : aCases)
    {
        SBareWrapper bare(c.m_nWidth, c.m_nHeight);
        D3DWrapper& w = bare.wrapper;
        // The far plane comes before the near plane in the argument list.
        w.SetProjection(c.m_fH, c.m_fV, 1000.0f, 2.0f);
        EXPECT_NEAR(w.m_fHorizontalFOV, c.m_dH, 1e-3) << c.m_fH << " " << c.m_fV;
        EXPECT_NEAR(w.m_fVerticalFOV, c.m_dV, 1e-3) << c.m_fH << " " << c.m_fV;
        const CMatrix4& m = w.m_mProjection;
        EXPECT_NEAR(m.m[0][0], c.m_dM11, 1e-4);
        EXPECT_NEAR(m.m[1][1], c.m_dM22, 1e-4);
        // The depth terms are far / (far - near) and -near * far / (far - near). Depth 2 is mapped
        // to 0, and depth 1000 to 1 after the division by w.
        EXPECT_NEAR(m.m[2][2], 1000.0 / 998.0, 1e-6);
        // This element copies the view depth into w, which makes the later division a perspective
        // one.
        EXPECT_EQ(m.m[2][3], 1.0f);
        EXPECT_NEAR(m.m[3][2], -2000.0 / 998.0, 1e-5);
        EXPECT_EQ(m.m[3][3], 0.0f);
        EXPECT_EQ(m.m[0][1], 0.0f);
        // The tangent covered by one pixel, counted from the screen centre: at 70 degrees and 800
        // pixels it is 0.7002 / 400 = 0.00175.
        EXPECT_NEAR(w.m_fPixelTanX, TanHalfDegrees(c.m_dH) / (c.m_nWidth / 2.0), 1e-7);
        EXPECT_NEAR(w.m_fPixelTanY, TanHalfDegrees(c.m_dV) / (c.m_nHeight / 2.0), 1e-7);
        EXPECT_EQ(w.m_fFarPlane, 1000.0f);
        EXPECT_EQ(w.m_fNearPlane, 2.0f);
    }
}

TEST(WrapperView, ViewMatrixMapsTheCameraBasisToViewAxes)
{
    SBareWrapper bare(800, 600);
    D3DWrapper& w = bare.wrapper;
    const CVector3 vEye(10, 20, 5);
    // The rows of the axes are forward, left and up. The wrapper keeps a right vector, hence the
    // negated second row in the check below.
    const CMatrix3 axes = CameraAxes(30, 20);
    w.SetViewFromCamera(vEye, axes);

    ExpectNear(w.m_vCameraPos, vEye, 0);
    ExpectNear(w.m_vForward, axes.GetRow(0), 1e-5f);
    ExpectNear(w.m_vRight, -axes.GetRow(1), 1e-5f);
    ExpectNear(w.m_vUp, axes.GetRow(2), 1e-5f);
    // View x = right, y = up, z = forward; the eye at the origin.
    ExpectNear(w.m_mView.TransformPoint(vEye), CVector3(0, 0, 0), 1e-4f);
    ExpectNear(w.m_mView.TransformPoint(vEye + w.m_vForward * 7), CVector3(0, 0, 7), 1e-4f);
    ExpectNear(w.m_mView.TransformPoint(vEye + w.m_vRight * 3), CVector3(3, 0, 0), 1e-4f);
    ExpectNear(w.m_mView.TransformPoint(vEye + w.m_vUp * 2), CVector3(0, 2, 0), 1e-4f);

    // Terrain in grid units: x and y scaled by the horizontal grid step, z by the vertical one.
    const float fOldH = g_fLandscapeHScale;
    const float fOldV = g_fLandscapeVScale;
    g_fLandscapeHScale = 4.0f;
    g_fLandscapeVScale = 0.5f;
    // The terrain matrix is built here from the scales of the moment, so the view has to be set
    // again after they change.
    w.SetViewFromCamera(vEye, axes);
    // With steps of 4 and 0.5 the grid point (3, -2, 30) stands for the world point (12, -8, 15),
    // and both routes must reach the same view position.
    const CVector3 vGrid(3, -2, 30);
    ExpectNear(w.m_mLandscapeView.TransformPoint(vGrid), w.m_mView.TransformPoint(CVector3(12, -8, 15)),
               1e-3f);
    // The scales are globals shared by the whole test program, so they are put back for the tests
    // that follow.
    g_fLandscapeHScale = fOldH;
    g_fLandscapeVScale = fOldV;
}

TEST(WrapperView, ScreenMappingAndItsInverse)
{
    SBareWrapper bare(800, 600);
    D3DWrapper& w = bare.wrapper;
    w.SetProjection(70, -1, 1000, 1);
    const CVector3 vEye(-40, 15, 12);
    w.SetViewFromCamera(vEye, CameraAxes(-60, 10));

    // The screen centre is the forward axis; a corner pixel leans by the half-angle tangents.
    ExpectNear(w.ScreenToWorldDir(400, 300), w.m_vForward, 1e-6f);
    const float fTanH = static_cast<float>(TanHalfDegrees(w.m_fHorizontalFOV));
    const float fTanV = static_cast<float>(TanHalfDegrees(w.m_fVerticalFOV));
    // Pixel rows grow downwards while the up vector points upwards, so the top left corner adds
    // the vertical tangent and the bottom right corner subtracts it.
    ExpectNear(w.ScreenToWorldDir(0, 0), w.m_vForward - w.m_vRight * fTanH + w.m_vUp * fTanV, 1e-5f);
    ExpectNear(w.ScreenToWorldDir(800, 600), w.m_vForward + w.m_vRight * fTanH - w.m_vUp * fTanV, 1e-5f);

    // A point at view depth t along a pixel's direction projects back onto that pixel.
    const float afPixels[][2] = {{400, 300}, {0, 0}, {800, 600}, {123, 456}, {799, 1}};
    for (const auto& pixel : afPixels)
        for (float t : {2.0f, 50.0f, 900.0f})
        {
            // The direction is not normalised: its part along the forward axis is 1. Multiplying
            // by t therefore gives a point at view depth t, even for a corner pixel, where the
            // distance from the eye is larger.
            const CVector3 vPoint = vEye + w.ScreenToWorldDir(pixel[0], pixel[1]) * t;
            const CVector3 vScreen = w.ProjectToScreen(vPoint);
            EXPECT_NEAR(vScreen.x, pixel[0], 0.02f) << t;
            EXPECT_NEAR(vScreen.y, pixel[1], 0.02f) << t;
            // The depth formula for near 1 and far 1000. At t = 2 it gives 500 / 999 = 0.5005, so
            // most of the range is used up close to the camera.
            EXPECT_NEAR(vScreen.z, (1000.0 - 1000.0 / t) / 999.0, 1e-4) << t;
        }
    // Behind the camera the depth comes back negative.
    EXPECT_LT(w.ProjectToScreen(vEye - w.m_vForward * 10).z, 0.0f);
    // The bare formula would also be positive behind the camera, (1000 + 100) / 999 at depth -10,
    // so the negative sign is something ProjectToScreen has to provide. In front, depth 10 gives
    // 0.9009.
    EXPECT_GT(w.ProjectToScreen(vEye + w.m_vForward * 10).z, 0.0f);
}

TEST(WrapperFrustum, PointsAndOrientedBoxes)
{
    SBareWrapper bare(800, 600);
    D3DWrapper& w = bare.wrapper;
    // Looking along +x from the origin; left is +y, up +z; near 1, far 100.
    w.SetProjection(90, 90, 100, 1);
    // Both angles are given as 90 degrees, so the 4:3 back buffer has no influence and the side
    // planes are simply |y| = x and |z| = x.
    w.SetViewFromCamera(CVector3(0, 0, 0), CMatrix3());

    struct SPointCase
    {
        CVector3 m_vPoint;
        bool m_bInside;
    };
    // At x = 50 the sides lie at 50, so 49 is inside and 51 outside. The other rows test the far
    // plane at 100, the near plane at 1 and a point behind the camera.
    const SPointCase aPoints[] = {
        {{50, 0, 0}, true},
        {{50, 49, -49}, true},
        {{101, 0, 0}, false},
        {{0.5f, 0, 0}, false},
        {{50, 51, 0}, false},
        {{50, 0, -51}, false},
        {{-5, 0, 0}, false},
        // On the near plane exactly: inside.
        {{1, 0, 0}, true},
    };
    for (const SPointCase& c : aPoints)
        EXPECT_EQ(w.IsPointInFrustum(c.m_vPoint), c.m_bInside) << c.m_vPoint.x << " " << c.m_vPoint.y;

    struct SBoxCase
    {
        const char* m_pszName;
        CVector3 m_vCentre;
        CMatrix3 m_Axes;
        CVector3 m_vHalf;
        bool m_bInside;
    };
    // Turns the box by 45 degrees about the vertical, which lays its long side along the left
    // plane.
    const CMatrix3 turned = CameraAxes(45, 0);
    // A box has to reach past a plane and not merely touch it: 0.5 + 0.5 ends exactly at the near
    // plane and is out, unlike a point there, while 0.5 + 0.625 is in. For the left plane, (30,
    // 31) lies 1 / 1.414 = 0.71 outside, less than the thickness of 1. (30, 33) lies 2.12 outside,
    // too far for the turned box, but unturned its reach is (6 + 1) / 1.414 = 4.95.
    const SBoxCase aBoxes[] = {
        {"inside", {50, 0, 0}, CMatrix3(), {5, 5, 5}, true},
        {"straddles the far plane", {100, 0, 0}, CMatrix3(), {5, 5, 5}, true},
        {"beyond the far plane", {110, 0, 0}, CMatrix3(), {5, 5, 5}, false},
        {"deepest corner on the near plane", {0.5f, 0, 0}, CMatrix3(), {0.5f, 0.1f, 0.1f}, false},
        {"crosses the near plane", {0.5f, 0, 0}, CMatrix3(), {0.625f, 0.1f, 0.1f}, true},
        // The left plane is y = x. Turned by 45 degrees the box lies along it and only its
        // thickness reaches across; unturned its length does.
        {"turned, just inside the left plane", {30, 31, 0}, turned, {6, 1, 1}, true},
        {"turned, just outside the left plane", {30, 33, 0}, turned, {6, 1, 1}, false},
        {"unturned, reaching in", {30, 33, 0}, CMatrix3(), {6, 1, 1}, true},
    };
    for (const SBoxCase& c : aBoxes)
        EXPECT_EQ(w.IsBoxInFrustum(c.m_vCentre, c.m_Axes, c.m_vHalf), c.m_bInside) << c.m_pszName;
}

TEST(WrapperFog, ModeNamesIgnoreCase)
{
    // The numbers are Direct3D's own fog mode values. A name that is not known, the empty one
    // included, means no fog, and "exp3" shows that a matching beginning is not enough.
    const std::pair<const char*, int32_t> aCases[] = {{"Linear", 3}, {"LINEAR", 3}, {"exp", 1},
                                                      {"EXP2", 2},   {"Exp2", 2},   {"none", 0},
                                                      {"", 0},       {"fog", 0},    {"exp3", 0}};
    for (const auto& [pszName, nMode] : aCases)
        EXPECT_EQ(D3DWrapper::ParseFogMode(pszName), nMode) << pszName;
}

TEST(WrapperFog, DistancesAndDensityOnTheDevice)
{
    CRenderTestApp app;
    // The mode and colour go into the settings before the wrapper exists; SetupFog then applies
    // them, and SetFarPlane derives the distances and the density.
    app.Settings().SetString("Graphics/Fog/Mode", "Exp");
    app.Settings().SetString("Graphics/Fog/Color", "1; 2; 3");
    D3DWrapper* w = app.CreateWrapper();
    w->SetupFog();
    w->SetFarPlane(1000);
    IDirect3DDevice9* pDevice = w->m_pDevice;
    uint32_t dwValue = 0;
    pDevice->GetRenderState(D3DRS_FOGDENSITY, &dwValue);
    // The density is chosen so that 5 % visibility remains at the far plane: ln(20) / 1000 =
    // 0.0029957. Float render states travel as the bits of a 32-bit integer, hence the bit_cast.
    EXPECT_NEAR(std::bit_cast<float>(dwValue), 0.0029957, 1e-7);
    pDevice->GetRenderState(D3DRS_FOGSTART, &dwValue);
    // Fog starts at a fifth of the far distance and ends at the far plane itself.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(dwValue), 200.0f);
    pDevice->GetRenderState(D3DRS_FOGEND, &dwValue);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(dwValue), 1000.0f);
    pDevice->GetRenderState(D3DRS_FOGCOLOR, &dwValue);
    // The three decimal numbers become red, green and blue, and the alpha is filled with FF.
    EXPECT_EQ(dwValue, 0xFF010203u);

    // Squared exponential: the density's square gives the visibility at the far distance.
    w->m_nFogMode = D3DWrapper::ParseFogMode("EXP2");
    // The mode was assigned directly, so the far plane has to be set again for the density to be
    // recomputed with the new formula.
    w->SetFarPlane(500);
    pDevice->GetRenderState(D3DRS_FOGDENSITY, &dwValue);
    const double dDensity = std::bit_cast<float>(dwValue);
    // For the squared form the density is sqrt(ln(20)) / 500, about 0.00346, which again leaves 5
    // % at the far plane.
    EXPECT_NEAR(std::exp(-(dDensity * 500) * (dDensity * 500)), 0.05, 1e-5);

    // Enable and disable choose table or vertex fog.
    w->m_bTableFog = true;
    w->EnableFog();
    pDevice->GetRenderState(D3DRS_FOGTABLEMODE, &dwValue);
    EXPECT_EQ(dwValue, static_cast<uint32_t>(D3DFOG_EXP2));
    pDevice->GetRenderState(D3DRS_FOGVERTEXMODE, &dwValue);
    // Table and vertex fog exclude each other: the mode goes to one of the two states and the
    // other is set to none.
    EXPECT_EQ(dwValue, static_cast<uint32_t>(D3DFOG_NONE));
    w->DisableFog();
    pDevice->GetRenderState(D3DRS_FOGENABLE, &dwValue);
    EXPECT_EQ(dwValue, 0u);
    pDevice->GetRenderState(D3DRS_FOGTABLEMODE, &dwValue);
    // Disabling resets the table mode as well as the enable flag.
    EXPECT_EQ(dwValue, static_cast<uint32_t>(D3DFOG_NONE));
}

TEST(WrapperFog, TableOrVertexFogFromTheCapabilities)
{
    CRenderTestApp app;
    D3DWrapper* w = app.CreateWrapper();
    const uint32_t TABLE = D3DPRASTERCAPS_FOGTABLE, VERTEX = D3DPRASTERCAPS_FOGVERTEX,
                   RANGE = D3DPRASTERCAPS_FOGRANGE;
    const uint32_t SW = D3DCREATE_SOFTWARE_VERTEXPROCESSING, HW = D3DCREATE_HARDWARE_VERTEXPROCESSING,
                   MIXED = D3DCREATE_MIXED_VERTEXPROCESSING;
    struct SCase
    {
        uint32_t m_dwRaster;
        uint32_t m_dwBehavior;
        int32_t m_nMode; // after set-up with "Linear"
        bool m_bTable;
    };
    // Vertex fog counts as usable only with hardware or mixed vertex processing. If table fog is
    // available too, vertex fog is chosen only when it is usable and range-based; otherwise table
    // fog is taken. With neither, the mode becomes 0 although linear fog is configured.
    const SCase aCases[] = {
        {0, HW, 0, true},                          // no fog at all
        {VERTEX, SW, 0, true},                     // vertex fog needs hardware vertex processing
        {VERTEX, HW, 3, false},                    // vertex fog
        {VERTEX | RANGE, MIXED, 3, false},         //
        {TABLE, SW, 3, true},                      // table fog
        {TABLE | VERTEX, SW, 3, true},             //
        {TABLE | VERTEX, HW, 3, true},             // no range fog: table
        {TABLE | VERTEX | RANGE, HW, 3, false},    // range-based vertex fog preferred
        {TABLE | VERTEX | RANGE, MIXED, 3, false}, //
        {TABLE | VERTEX | RANGE, SW, 3, true},     //
    };
    for (const SCase& c : aCases)
    {
        w->m_Caps.RasterCaps = c.m_dwRaster;
        w->m_dwBehaviorFlags = c.m_dwBehavior;
        // One wrapper serves all the rows, so the flag is put back to true; otherwise a false left
        // by a vertex fog row would carry over into the next one.
        w->m_bTableFog = true;
        w->SetupFog();
        EXPECT_EQ(w->m_nFogMode, c.m_nMode) << c.m_dwRaster << " " << c.m_dwBehavior;
        EXPECT_EQ(w->m_bTableFog, c.m_bTable) << c.m_dwRaster << " " << c.m_dwBehavior;
    }
}

TEST(WrapperSaveLoad, SectionRoundTripFollowsTheCurrentAspect)
{
    CTempFolder folder;
    const std::string sPath = folder / "camera.bin";
    // The two wrappers differ in size on purpose, 4:3 here and 16:9 for loading, to show which
    // values are restored and which are worked out anew.
    SBareWrapper saved(800, 600);
    saved.wrapper.SetProjection(75, -1, 700, 2);
    saved.wrapper.SetViewFromCamera(CVector3(5, 6, 7), CameraAxes(10, 15));
    saved.wrapper.m_fObjectsFarPlane = 321;
    saved.wrapper.m_dwFogColor = 0xFF112233u;
    saved.wrapper.m_fFogExpVisibility = 0.25f;
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(saved.wrapper.SaveLoad(file, true));
        // The section is 384 bytes long, the last four being the end marker. The fixed sum guards
        // the layout: adding or resizing a field changes it.
        EXPECT_EQ(file.GetWritten(), 48 + 96 + 64 + 16 + 8 + 20 + 64 + 64 + 4);
        // The file is closed with its result checked before the same path is opened for reading.
        ASSERT_TRUE(file.Close());
    }

    SBareWrapper loaded(1280, 720);
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(loaded.wrapper.SaveLoad(file, false));
    }
    D3DWrapper& w = loaded.wrapper;
    ExpectNear(w.m_vCameraPos, CVector3(5, 6, 7), 0);
    ExpectNear(w.m_vForward, saved.wrapper.m_vForward, 0);
    // The view matrices are compared byte by byte: they have to come back exactly as saved, where
    // a recomputed matrix could differ by rounding.
    EXPECT_EQ(std::memcmp(&w.m_mView, &saved.wrapper.m_mView, sizeof(CMatrix4)), 0);
    EXPECT_EQ(std::memcmp(&w.m_mLandscapeView, &saved.wrapper.m_mLandscapeView, sizeof(CMatrix4)), 0);
    EXPECT_EQ(w.m_fObjectsFarPlane, 321.0f);
    EXPECT_EQ(w.m_dwFogColor, 0xFF112233u);
    EXPECT_EQ(w.m_fFogExpVisibility, 0.25f);
    EXPECT_EQ(w.m_fFarPlane, 700.0f);
    EXPECT_EQ(w.m_fNearPlane, 2.0f);
    // The horizontal field of view is kept, the vertical one follows 16:9.
    EXPECT_NEAR(w.m_fHorizontalFOV, 75.0f, 1e-4);
    // tan(37.5) * 720 / 1280 = 0.7673 * 0.5625 = 0.4316, or about 46.7 degrees.
    EXPECT_NEAR(w.m_fVerticalFOV, AtanDegrees2(TanHalfDegrees(75) * 720 / 1280), 1e-3);
    // The pixel tangent also belongs to the loading wrapper: half of its 1280 pixels is 640.
    EXPECT_NEAR(w.m_fPixelTanX, TanHalfDegrees(75) / 640, 1e-7);
}

TEST(WrapperSaveLoad, BrokenSectionFailsAndChangesNothing)
{
    CTempFolder folder;
    SBareWrapper source(800, 600);
    // These values differ from those given to the target below, so anything taken over from a
    // broken section would show up.
    source.wrapper.SetProjection(60, -1, 900, 1);
    source.wrapper.SetViewFromCamera(CVector3(1, 2, 3), CameraAxes(70, 0));
    const std::string sGood = folder / "good.bin";
    {
        CBinaryFile file(sGood.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(source.wrapper.SaveLoad(file, true));
    }
    std::string sBytes;
    {
        // Binary mode keeps the bytes as they are; a text mode translation could alter the section
        // on some platforms.
        std::ifstream in(sGood, std::ios::binary);
        sBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string sBadMarker = sBytes;
    // Flipping some bits of the last byte always changes it, whatever its value, so the marker is
    // certain to be wrong.
    sBadMarker[sBadMarker.size() - 1] ^= 0x55;
    // The first case ends after 200 of 384 bytes, in the middle of the data. In the other two the
    // data is complete and just the marker fails, so a loader that stored values while reading
    // would already have changed the camera.
    const std::pair<const char*, std::string> aBroken[] = {
        {"truncated in the matrices", sBytes.substr(0, 200)},
        {"missing marker", sBytes.substr(0, sBytes.size() - 4)},
        {"wrong marker", sBadMarker},
    };
    for (const auto& [pszName, sContent] : aBroken)
    {
        folder.Write("bad.bin", sContent);
        SBareWrapper target(800, 600);
        target.wrapper.SetProjection(70, -1, 1000, 1);
        // The camera has not been placed, so its initial position and matrix are remembered for
        // the comparison after the failed load.
        const CVector3 vEye = target.wrapper.m_vCameraPos;
        const CMatrix4 mView = target.wrapper.m_mView;
        CBinaryFile file((folder / "bad.bin").c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(target.wrapper.SaveLoad(file, false)) << pszName;
        ExpectNear(target.wrapper.m_vCameraPos, vEye, 0);
        EXPECT_EQ(std::memcmp(&target.wrapper.m_mView, &mView, sizeof(CMatrix4)), 0) << pszName;
        // The projection has to survive as well: 1000 and 70 are the target's own values, where
        // the file holds 900 and 60.
        EXPECT_EQ(target.wrapper.m_fFarPlane, 1000.0f) << pszName;
        EXPECT_EQ(target.wrapper.m_fHorizontalFOV, 70.0f) << pszName;
    }
}
