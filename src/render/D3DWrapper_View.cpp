// The camera: view, projection, frustum, projection to the screen and back, fog and the saved
// section.

#include "render/D3DWrapper.h"

#include "core/CBinaryFile.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/Math.h"
#include "render/DeviceListeners.h"
#include "render/LandscapeViewScale.h"

#include <bit>
#include <cmath>

// Landscape grid units to world units, across and up: a stored height of 500 becomes 5.
// SetViewMatrix reads both when it builds the landscape view, so a change takes effect with its
// next call.
float g_fLandscapeHScale = 1.0f;
float g_fLandscapeVScale = 0.01f;

namespace
{
constexpr float DEGREES_TO_RADIANS = 3.14159265358979f / 180.0f;
constexpr float RADIANS_TO_DEGREES = 180.0f / 3.14159265358979f;

float TanHalf(float fDegrees)
{
    return std::tan(fDegrees * 0.5f * DEGREES_TO_RADIANS);
}

void SetFloatState(IDirect3DDevice9* pDevice, D3DRENDERSTATETYPE state, float fValue)
{
    // SetRenderState takes a DWORD, so the float's bits are passed unchanged; a conversion would
    // turn 0.5 into 0.
    pDevice->SetRenderState(state, std::bit_cast<uint32_t>(fValue));
}
} // namespace

// Builds the view from a camera whose axes come as rows: forward, left, up. They are
// orthonormalized first, because the transposed rotation used here is the inverse only for
// perpendicular unit axes.
void D3DWrapper::SetViewFromCamera(const CVector3& vPosition, const CMatrix3& axes)
{
    CMatrix3 basis = axes;
    basis.Orthonormalize();
    const CVector3 vForward = basis.GetRow(0);
    const CVector3 vLeft = basis.GetRow(1);
    const CVector3 vUp = basis.GetRow(2);

    // Columns: view x = right = -left, view y = up, view z = forward.
    CMatrix4 mView;
    for (int i = 0; i < 3; ++i)
    {
        const float* pLeft = &vLeft.x;
        const float* pUp = &vUp.x;
        const float* pForward = &vForward.x;
        mView.m[i][0] = -pLeft[i];
        mView.m[i][1] = pUp[i];
        mView.m[i][2] = pForward[i];
        mView.m[i][3] = 0.0f;
    }
    // The translation is the negated camera position along each view axis; x keeps its plus sign
    // because right is -left. A camera at x = 10 looking along +x gets -10 for depth, so a point
    // at x = 15 lies 5 ahead.
    mView.m[3][0] = vLeft.Dot(vPosition);
    mView.m[3][1] = -vUp.Dot(vPosition);
    mView.m[3][2] = -vForward.Dot(vPosition);
    mView.m[3][3] = 1.0f;
    SetViewMatrix(mView);

    m_vCameraPos = vPosition;
    m_vForward = vForward;
    m_vRight = -vLeft;
    m_vUp = vUp;
    UpdateFrustum();
}

// Scaling the first three rows applies the scale before the view, so the offset in row 3 stays in
// world units. The camera vectors and the frustum are not touched; SetViewFromCamera updates those
// itself.
void D3DWrapper::SetViewMatrix(const CMatrix4& mView)
{
    m_mView = mView;
    // Terrain vertices come in grid units: the landscape view scales them into world units first.
    m_mLandscapeView = mView;
    for (int j = 0; j < 4; ++j)
    {
        m_mLandscapeView.m[0][j] *= g_fLandscapeHScale;
        m_mLandscapeView.m[1][j] *= g_fLandscapeHScale;
        m_mLandscapeView.m[2][j] *= g_fLandscapeVScale;
    }
    UpdateScreenMatrix();
}

// A field of view of 0 or less is derived from the other one and the window's shape; with both
// missing, the horizontal one becomes 90 degrees. At 800 x 600 that gives about 73.7 degrees
// vertically and 1.33 for m[1][1]. Width and height must not be 0, and fFar must differ from
// fNear.
void D3DWrapper::SetProjection(float fHorizontalFOV, float fVerticalFOV, float fFar, float fNear)
{
    const float fWidth = static_cast<float>(m_nWidth);
    const float fHeight = static_cast<float>(m_nHeight);
    float fH = fHorizontalFOV;
    float fV = fVerticalFOV;
    CMatrix4 mProjection;
    mProjection.m[0][0] = mProjection.m[1][1] = mProjection.m[2][2] = mProjection.m[3][3] = 0.0f;
    if (fV <= 0.0f)
    {
        if (fH <= 0.0f)
            fH = 90.0f;
        fV = 2.0f * std::atan(TanHalf(fH) * fHeight / fWidth) * RADIANS_TO_DEGREES;
        mProjection.m[0][0] = 1.0f / TanHalf(fH);
        mProjection.m[1][1] = mProjection.m[0][0] * fWidth / fHeight;
    }
    else if (fH <= 0.0f)
    {
        fH = 2.0f * std::atan(TanHalf(fV) * fWidth / fHeight) * RADIANS_TO_DEGREES;
        mProjection.m[1][1] = 1.0f / TanHalf(fV);
        mProjection.m[0][0] = mProjection.m[1][1] * fHeight / fWidth;
    }
    else
    {
        mProjection.m[0][0] = 1.0f / TanHalf(fH);
        mProjection.m[1][1] = 1.0f / TanHalf(fV);
    }
    // Maps depth fNear to 0 and fFar to 1 after the division by w, which is the view depth. With
    // planes at 1 and 101 the factors are 1.01 and -1.01: depth 1 gives 0, and depth 101 gives 101
    // / 101 = 1.
    mProjection.m[2][2] = fFar / (fFar - fNear);
    mProjection.m[2][3] = 1.0f;
    mProjection.m[3][2] = -fNear * fFar / (fFar - fNear);

    m_mProjection = mProjection;
    m_fHorizontalFOV = fH;
    m_fVerticalFOV = fV;
    m_fFarPlane = fFar;
    m_fNearPlane = fNear;
    m_fPixelTanX = TanHalf(fH) / (fWidth * 0.5f);
    m_fPixelTanY = TanHalf(fV) / (fHeight * 0.5f);
    UpdateFrustum();
    ApplyProjection();
}

// Passes on what depends on the stored projection. The listeners come last, when fog and screen
// matrix already agree with it. Without a device the screen matrix is still updated.
void D3DWrapper::ApplyProjection()
{
    if (m_pDevice)
        m_pDevice->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&m_mProjection));
    UpdateFogDistances();
    UpdateScreenMatrix();
    // The cloud dome reaches out to the far plane.
    CDeviceListener::NotifyAll(dePROJECTION);
}

void D3DWrapper::SetFarPlane(float fFar)
{
    SetProjection(m_fHorizontalFOV, m_fVerticalFOV, fFar, m_fNearPlane);
}

// Side planes run through the camera and two corners of the far rectangle; near and far take a
// point and two directions. The argument order sets which way a normal points, and the frustum
// tests need it outward, so swapping two arguments would turn a plane inside out.
void D3DWrapper::UpdateFrustum()
{
    const CVector3& c = m_vCameraPos;
    const CVector3 vFar = c + m_vForward * m_fFarPlane;
    const CVector3 vSide = m_vRight * (m_fFarPlane * TanHalf(m_fHorizontalFOV));
    const CVector3 vRise = m_vUp * (m_fFarPlane * TanHalf(m_fVerticalFOV));
    const CVector3 vTopLeft = vFar - vSide + vRise;
    const CVector3 vBottomLeft = vFar - vSide - vRise;
    const CVector3 vTopRight = vFar + vSide + vRise;
    const CVector3 vBottomRight = vFar + vSide - vRise;
    m_aFrustum[FRUSTUM_LEFT].Set(c, vTopLeft, vBottomLeft, 0);
    m_aFrustum[FRUSTUM_RIGHT].Set(c, vBottomRight, vTopRight, 0);
    m_aFrustum[FRUSTUM_FAR].Set(vFar, m_vUp, m_vRight, 1);
    m_aFrustum[FRUSTUM_BOTTOM].Set(c, vBottomLeft, vBottomRight, 0);
    m_aFrustum[FRUSTUM_TOP].Set(c, vTopRight, vTopLeft, 0);
    m_aFrustum[FRUSTUM_NEAR].Set(c + m_vForward * m_fNearPlane, m_vRight, m_vUp, 1);
}

// Joins view, projection and viewport, and must run again when one of them changes. At 800 x 600,
// x from -1 to 1 becomes 0 to 800 and y from 1 to -1 becomes 0 to 600. The offsets are scaled by w
// here and come out right once ProjectToScreen divides.
void D3DWrapper::UpdateScreenMatrix()
{
    CMatrix4 mViewport;
    mViewport.m[0][0] = static_cast<float>(m_nWidth) * 0.5f;
    mViewport.m[1][1] = -static_cast<float>(m_nHeight / 2);
    mViewport.m[3][0] = static_cast<float>(m_nWidth) * 0.5f;
    mViewport.m[3][1] = static_cast<float>(m_nHeight / 2);
    Matrix4Multiply(m_mScreen, m_mView, m_mProjection);
    Matrix4Multiply(m_mScreen, m_mScreen, mViewport);
}

// Puts the camera into the world slot. The fixed pipeline multiplies world by view, so D3DTS_VIEW
// has to be the identity for such drawing, or the camera would apply twice. The same goes for
// SetLandscapeViewAsWorld and SetObjectTransform.
void D3DWrapper::SetViewAsWorld()
{
    m_pDevice->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&m_mView));
}

void D3DWrapper::SetLandscapeViewAsWorld()
{
    m_pDevice->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&m_mLandscapeView));
}

void D3DWrapper::SetViewTransform()
{
    m_pDevice->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&m_mView));
}

void D3DWrapper::SetObjectTransform(const CVector3& vPosition, const CMatrix3& axes)
{
    CMatrix4 mPlacement;
    for (int i = 0; i < 3; ++i)
    {
        const CVector3 vRow = axes.GetRow(i);
        mPlacement.m[i][0] = vRow.x;
        mPlacement.m[i][1] = vRow.y;
        mPlacement.m[i][2] = vRow.z;
        mPlacement.m[i][3] = 0.0f;
    }
    mPlacement.m[3][0] = vPosition.x;
    mPlacement.m[3][1] = vPosition.y;
    mPlacement.m[3][2] = vPosition.z;
    mPlacement.m[3][3] = 1.0f;
    Matrix4Multiply(mPlacement, mPlacement, m_mView);
    m_pDevice->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&mPlacement));
}

// Returns pixels in x and y and depth in z, 0 at the near plane and 1 at the far one. With planes
// at 1 and 101, a point 10 behind the camera divides to about 1.11 and is returned as -1.11.
CVector3 D3DWrapper::ProjectToScreen(const CVector3& vPoint) const
{
    const float v[4] = {vPoint.x, vPoint.y, vPoint.z, 1.0f};
    float r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = v[0] * m_mScreen.m[0][j] + v[1] * m_mScreen.m[1][j] + v[2] * m_mScreen.m[2][j] +
               m_mScreen.m[3][j];
    if (r[3] != 0.0f)
    {
        r[0] /= r[3];
        r[1] /= r[3];
        r[2] /= r[3];
    }
    // Behind the camera the division flips the depth's sign back to positive: give it back.
    return CVector3(r[0], r[1], r[3] < 0.0f ? -r[2] : r[2]);
}

// Turns a pixel back into a direction from the camera. Its forward part is 1, not its length, so
// multiplying it by a view depth reaches the point at that depth. At 90 degrees across 800 pixels,
// x = 800 gives 400 * 0.0025 = 1, which is 45 degrees to the right.
CVector3 D3DWrapper::ScreenToWorldDir(float fX, float fY) const
{
    const float fA = (fX - static_cast<float>(m_nWidth / 2)) * m_fPixelTanX;
    const float fB = (fY - static_cast<float>(m_nHeight / 2)) * m_fPixelTanY;
    return m_vForward + m_vRight * fA - m_vUp * fB;
}

// Normals point outward, so a distance above the plane's means outside; a point exactly on a plane
// still counts as inside.
bool D3DWrapper::IsPointInFrustum(const CVector3& vPoint) const
{
    for (const SPlane& plane : m_aFrustum)
        if (plane.m_vNormal.Dot(vPoint) > plane.m_fDist)
            return false;
    return true;
}

// True means that no single plane rejects the box. A large box near a corner of the frustum can
// pass without being visible, so the test suits culling, not exact overlap.
bool D3DWrapper::IsBoxInFrustum(const CVector3& vCentre, const CMatrix3& axes,
                                const CVector3& vHalfExtents) const
{
    const CVector3 aAxes[3] = {axes.GetRow(0), axes.GetRow(1), axes.GetRow(2)};
    const float afExtents[3] = {vHalfExtents.x, vHalfExtents.y, vHalfExtents.z};
    for (const SPlane& plane : m_aFrustum)
    {
        // The corner deepest inside this plane: when even it lies on or beyond, the whole box does.
        CVector3 vCorner = vCentre;
        for (int i = 0; i < 3; ++i)
            vCorner += aAxes[i] * (aAxes[i].Dot(plane.m_vNormal) < 0.0f ? afExtents[i] : -afExtents[i]);
        if (plane.m_vNormal.Dot(vCorner) >= plane.m_fDist)
            return false;
    }
    return true;
}

int32_t D3DWrapper::ParseFogMode(const char* pszMode)
{
    CStr strMode(pszMode ? pszMode : "");
    strMode.MakeLower();
    if (strMode == "linear")
        return D3DFOG_LINEAR;
    if (strMode == "exp")
        return D3DFOG_EXP;
    if (strMode == "exp2")
        return D3DFOG_EXP2;
    return D3DFOG_NONE;
}

void D3DWrapper::SetupFog()
{
    CSettings& settings = *g_pSettings;
    SetFogColor(settings.GetColor("Graphics/Fog/Color", D3DCOLOR_XRGB(208, 174, 201)));
    m_nFogMode = ParseFogMode(settings.GetString("Graphics/Fog/Mode", "Linear").GetString());
    m_fFogLinearStart = settings.GetFloat("Graphics/Fog/LinearStartDistance", m_fFogLinearStart);
    m_fFogExpVisibility = settings.GetFloat("Graphics/Fog/ExpFarVisibility", m_fFogExpVisibility);
    m_fFogExp2Visibility = settings.GetFloat("Graphics/Fog/Exp2FarVisibility", m_fFogExp2Visibility);

    const bool bTable = (m_Caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE) != 0;
    const bool bVertex = (m_Caps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX) != 0;
    const bool bRange = (m_Caps.RasterCaps & D3DPRASTERCAPS_FOGRANGE) != 0;
    const bool bSoftware =
        !(m_dwBehaviorFlags & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING));
    // With table fog available it is used, except on a hardware or mixed device that has both
    // vertex and range fog. Without it, vertex fog serves hardware and mixed devices, and software
    // processing gets none.
    if (!bTable)
    {
        if (!bVertex)
        {
            DebugTrace("INFO: Device doesn't support fog!!\n");
            m_nFogMode = D3DFOG_NONE;
        }
        else if (bSoftware)
        {
            DebugTrace("INFO: Non-tnl device doesn't support table fog! Fog disabled.\n");
            m_nFogMode = D3DFOG_NONE;
        }
        else
            m_bTableFog = false;
    }
    else
        m_bTableFog = !(bVertex && !bSoftware) || !bRange;
    UpdateFogDistances();
}

// Turns the stored fog values into render states for the current far plane. At 1000, a linear
// start of 0.5 begins at 500. A visibility of 0.01 needs -ln(0.01) / 1000 = 0.0046 for exp and, as
// exp2 squares the product, the root of 4.6 over 1000 = 0.0021 there. Visibilities must lie above
// 0 and not exceed 1.
void D3DWrapper::UpdateFogDistances()
{
    if (!m_pDevice)
        return;
    SetFloatState(m_pDevice, D3DRS_FOGSTART, m_fFogLinearStart * m_fFarPlane);
    SetFloatState(m_pDevice, D3DRS_FOGEND, m_fFarPlane);
    // The density that leaves exactly the wanted visibility at the far distance.
    if (m_nFogMode == D3DFOG_EXP)
        SetFloatState(m_pDevice, D3DRS_FOGDENSITY, -std::log(m_fFogExpVisibility) / m_fFarPlane);
    else if (m_nFogMode == D3DFOG_EXP2)
        SetFloatState(m_pDevice, D3DRS_FOGDENSITY, std::sqrt(-std::log(m_fFogExp2Visibility)) / m_fFarPlane);
}

void D3DWrapper::EnableFog()
{
    if (m_nFogMode == D3DFOG_NONE)
        return;
    m_pDevice->SetRenderState(D3DRS_FOGENABLE, 1);
    const uint32_t dwMode = static_cast<uint32_t>(m_nFogMode);
    m_pDevice->SetRenderState(D3DRS_FOGTABLEMODE, m_bTableFog ? dwMode : D3DFOG_NONE);
    m_pDevice->SetRenderState(D3DRS_FOGVERTEXMODE, m_bTableFog ? D3DFOG_NONE : dwMode);
    m_pDevice->SetRenderState(D3DRS_RANGEFOGENABLE, 0);
}

void D3DWrapper::DisableFog()
{
    m_pDevice->SetRenderState(D3DRS_FOGENABLE, 0);
    m_pDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    m_pDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
}

void D3DWrapper::SetFogColor(uint32_t dwColor)
{
    m_dwFogColor = dwColor;
    if (m_pDevice)
        m_pDevice->SetRenderState(D3DRS_FOGCOLOR, dwColor);
}

// The initializers follow the field order of SSavedView; the empty braces hold the place of the
// frustum, an array the loop fills.
D3DWrapper::SSavedView D3DWrapper::TakeSavedView() const
{
    SSavedView view = {m_vCameraPos,
                       m_vForward,
                       m_vRight,
                       m_vUp,
                       {},
                       m_mProjection,
                       m_dwFogColor,
                       m_fFogLinearStart,
                       m_fFogExpVisibility,
                       m_fFogExp2Visibility,
                       m_fPixelTanX,
                       m_fPixelTanY,
                       m_fHorizontalFOV,
                       m_fVerticalFOV,
                       m_fNearPlane,
                       m_fFarPlane,
                       m_fObjectsFarPlane,
                       m_mView,
                       m_mLandscapeView};
    for (int i = 0; i < FRUSTUM_PLANES; ++i)
        view.m_aFrustum[i] = m_aFrustum[i];
    return view;
}

// Changes members only. The screen matrix is not part of the view, so the caller must follow with
// ApplyProjection or SetProjection to rebuild it and to send the projection to the device.
void D3DWrapper::CopySavedView(const SSavedView& view)
{
    m_vCameraPos = view.m_vCameraPos;
    m_vForward = view.m_vForward;
    m_vRight = view.m_vRight;
    m_vUp = view.m_vUp;
    for (int i = 0; i < FRUSTUM_PLANES; ++i)
        m_aFrustum[i] = view.m_aFrustum[i];
    m_mProjection = view.m_mProjection;
    m_dwFogColor = view.m_dwFogColor;
    m_fFogLinearStart = view.m_fFogLinearStart;
    m_fFogExpVisibility = view.m_fFogExpVisibility;
    m_fFogExp2Visibility = view.m_fFogExp2Visibility;
    m_fPixelTanX = view.m_fPixelTanX;
    m_fPixelTanY = view.m_fPixelTanY;
    m_fHorizontalFOV = view.m_fHorizontalFOV;
    m_fVerticalFOV = view.m_fVerticalFOV;
    m_fNearPlane = view.m_fNearPlane;
    m_fFarPlane = view.m_fFarPlane;
    m_fObjectsFarPlane = view.m_fObjectsFarPlane;
    m_mView = view.m_mView;
    m_mLandscapeView = view.m_mLandscapeView;
}

void D3DWrapper::GiveSavedView(const SSavedView& view)
{
    CopySavedView(view);
    ApplyProjection();
}

// One routine reads and writes, so both use the same layout. The struct goes out whole as 380
// bytes, followed by a marker; adding or reordering fields changes the format of the section.
bool D3DWrapper::SaveLoad(CBinaryFile& file, bool bSave)
{
    static_assert(sizeof(SSavedView) == 48 + 96 + 64 + 16 + 8 + 20 + 64 + 64, "the section is stored packed");
    SSavedView section = TakeSavedView();
    // A section that breaks off part way changes nothing.
    if (!file.SaveLoadValue(section, bSave) || !file.SaveLoadMarker("D3DWrapper", bSave))
        return false;
    if (bSave)
        return true;
    // The stored frustum and pixel tangents do not last: SetProjection computes them again from
    // the horizontal angle. 90 degrees saved at 4:3 had 73.7 vertically and gets 58.7 at 16:9.
    CopySavedView(section);
    // The game may have been saved at another aspect ratio: the vertical field of view follows this
    // one's.
    SetProjection(m_fHorizontalFOV, -1.0f, m_fFarPlane, m_fNearPlane);
    return true;
}
