// Debug drawing: the wrapper's door to the debug overlay (CDebugText) and the shapes built from
// its lines and filled triangles.

#include "core/CConsole.h"
#include "core/CoreServices.h"
#include "core/SBoundingBox.h"
#include "render/CDebugConsoleRenderer.h"
#include "render/CDebugText.h"
#include "render/D3DWrapper.h"

#include <cmath>
#include <numbers>

namespace
{
// Passes debug text, lines and filled polygons on to the overlay in m_pDebugText and builds larger
// shapes from those lines and quads. While there is no overlay the forwarding calls do nothing, so
// callers need not check for one. Composed shapes first ask IsDrawDebugOn, which saves their
// geometry work when drawing is off, then put their output between BeginDebugDraw and
// EndDebugDraw. The wrapper also owns the overlay and the console renderer.
constexpr int CIRCLE_LINES = 100;
constexpr int SECTOR_LINES = 50;

// The twelve edges of a box given by its eight corners, corner i having bit 0 for the first axis,
// bit 1 for the second and bit 2 for the third.
void DrawBoxEdges(D3DWrapper& wrapper, const CVector3 (&aCorners)[8], uint32_t dwColor)
{
    wrapper.BeginDebugDraw();
    // An edge joins two corners whose numbers differ in one bit and is drawn from the end where
    // that bit is 0, so none comes twice. Corner 0 gives the edges to 1, 2 and 4, corner 5 only
    // the one to 7.
    for (int i = 0; i < 8; ++i)
        for (int nBit = 1; nBit < 8; nBit <<= 1)
            if ((i & nBit) == 0)
                wrapper.DrawDebugLine(aCorners[i], aCorners[i | nBit], dwColor);
    wrapper.EndDebugDraw();
}
} // namespace

void D3DWrapper::CreateDebugText()
{
    // A repeated call keeps the overlay and only reads the settings again.
    if (m_pDebugText == nullptr)
        m_pDebugText = new CDebugText(this);
    m_pDebugText->ReadSettings();
}

void D3DWrapper::DeleteDebugText()
{
    // The console was handed this renderer, so it is detached before the delete; otherwise it
    // could be left with a pointer to a dead object.
    if (m_pConsoleRenderer && g_pConsole)
        g_pConsole->SetRenderer(nullptr);
    delete m_pConsoleRenderer;
    m_pConsoleRenderer = nullptr;
    delete m_pDebugText;
    m_pDebugText = nullptr;
}

void D3DWrapper::AttachConsoleRenderer(CConsole* pConsole)
{
    // The renderer is made once and reused by later calls; DeleteDebugText frees it.
    if (m_pConsoleRenderer == nullptr)
        m_pConsoleRenderer = new CDebugConsoleRenderer(this);
    if (pConsole)
        pConsole->SetRenderer(m_pConsoleRenderer);
}

void D3DWrapper::DrawDebugText(int nX, int nY, uint32_t dwColor, const char* pszText, bool bSmall)
{
    if (m_pDebugText)
        m_pDebugText->Print(nX, nY, dwColor, pszText, bSmall);
}

void D3DWrapper::BeginDebugDraw()
{
    if (m_pDebugText)
        m_pDebugText->Begin();
}

void D3DWrapper::EndDebugDraw()
{
    if (m_pDebugText)
        m_pDebugText->End();
}

void D3DWrapper::DrawDebugLine2D(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor)
{
    if (m_pDebugText)
        m_pDebugText->AddLine2D(fX0, fY0, fX1, fY1, dwColor);
}

void D3DWrapper::DrawDebugLine(const CVector3& p0, const CVector3& p1, uint32_t dwColor)
{
    if (m_pDebugText)
        m_pDebugText->AddLine3D(p0, p1, dwColor, dwColor);
}

void D3DWrapper::DrawDebugLine2Colors(const CVector3& p0, const CVector3& p1, uint32_t dwColor0,
                                      uint32_t dwColor1)
{
    if (m_pDebugText)
        m_pDebugText->AddLine3D(p0, p1, dwColor0, dwColor1);
}

void D3DWrapper::DrawDebugTriangle(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                                   uint32_t dwColor)
{
    const CVector3 aPoints[3] = {p0, p1, p2};
    if (m_pDebugText)
        m_pDebugText->DrawTriangles(3, aPoints, dwColor);
}

void D3DWrapper::DrawDebugQuad(const CVector3& p0, const CVector3& p1, const CVector3& p2, const CVector3& p3,
                               uint32_t dwColor)
{
    // As a fan from p0: the triangles (p0, p1, p2) and (p2, p3, p0).
    const CVector3 aPoints[4] = {p0, p1, p2, p3};
    if (m_pDebugText)
        m_pDebugText->DrawTriangles(4, aPoints, dwColor);
}

void D3DWrapper::FillDebugRect(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor)
{
    const float aPoints[4][2] = {{fX0, fY0}, {fX1, fY0}, {fX1, fY1}, {fX0, fY1}};
    if (m_pDebugText)
        m_pDebugText->DrawScreenPolygon(4, aPoints, dwColor);
}

void D3DWrapper::DrawDebugRect(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor)
{
    if (!IsDrawDebugOn())
        return;
    BeginDebugDraw();
    DrawDebugLine2D(fX0, fY0, fX0, fY1, dwColor);
    DrawDebugLine2D(fX0, fY1, fX1, fY1, dwColor);
    DrawDebugLine2D(fX1, fY1, fX1, fY0, dwColor);
    DrawDebugLine2D(fX1, fY0, fX0, fY0, dwColor);
    EndDebugDraw();
}

void D3DWrapper::DrawDebugBox(const SBoundingBox& box, uint32_t dwColor)
{
    DrawDebugBox(box.m_vMin, box.m_vMax, dwColor);
}

void D3DWrapper::DrawDebugBox(const CVector3& vMin, const CVector3& vMax, uint32_t dwColor)
{
    if (!IsDrawDebugOn())
        return;
    CVector3 aCorners[8];
    // With vMin (0, 0, 0) and vMax (1, 2, 3), corner 5 has bits 0 and 2 set and becomes (1, 0, 3).
    for (int i = 0; i < 8; ++i)
        aCorners[i] = CVector3(i & 1 ? vMax.x : vMin.x, i & 2 ? vMax.y : vMin.y, i & 4 ? vMax.z : vMin.z);
    DrawBoxEdges(*this, aCorners, dwColor);
}

void D3DWrapper::DrawDebugBoxCorners(const CVector3& c0, const CVector3& c1, uint32_t dwColor)
{
    if (!IsDrawDebugOn())
        return;
    // c0 and c1 may be any two opposite corners, in either order. Neighbours in a face's list
    // differ in one bit, so each quad follows the outline and its two triangles do not fold over
    // each other.
    auto corner = [&](int i)
    { return CVector3(i & 1 ? c1.x : c0.x, i & 2 ? c1.y : c0.y, i & 4 ? c1.z : c0.z); };
    // Each face as a quad of the four corners that share one coordinate, in order around it.
    static const int s_aFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                       {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    BeginDebugDraw();
    for (const auto& face : s_aFaces)
        DrawDebugQuad(corner(face[0]), corner(face[1]), corner(face[2]), corner(face[3]), dwColor);
    EndDebugDraw();
}

void D3DWrapper::DrawDebugOrientedBox(const CVector3& vCentre, const CVector3& vAxisA, const CVector3& vAxisB,
                                      float fEA, float fEB, float fEC, uint32_t dwColor)
{
    if (!IsDrawDebugOn())
        return;
    // The extents are half lengths: a unit vAxisA with fEA = 2 gives a box 4 wide. The third axis
    // comes from the cross product, so the two given axes should be perpendicular unit vectors for
    // fEC to hold. Its sign does not matter, as corners are placed on both sides.
    const CVector3 vA = vAxisA * fEA, vB = vAxisB * fEB, vC = vAxisA.Cross(vAxisB) * fEC;
    CVector3 aCorners[8];
    for (int i = 0; i < 8; ++i)
        aCorners[i] = vCentre + (i & 1 ? vA : -vA) + (i & 2 ? vB : -vB) + (i & 4 ? vC : -vC);
    DrawBoxEdges(*this, aCorners, dwColor);
}

void D3DWrapper::DrawDebugOrientedBoxRecord(const CVector3& vCentre, const CMatrix3& axes,
                                            const CVector3& vHalfExtents, uint32_t dwColor)
{
    // Row 2 of the matrix is not read: the third axis is rebuilt from rows 0 and 1.
    DrawDebugOrientedBox(vCentre, axes.GetRow(0), axes.GetRow(1), vHalfExtents.x, vHalfExtents.y,
                         vHalfExtents.z, dwColor);
}

void D3DWrapper::DrawDebugCircle(const CVector3& vCentre, float fRadius, uint32_t dwColor)
{
    if (!IsDrawDebugOn())
        return;
    BeginDebugDraw();
    CVector3 vPrevious = vCentre + CVector3(fRadius, 0.0f, 0.0f);
    for (int i = 1; i <= CIRCLE_LINES; ++i)
    {
        // The circle lies in the XY plane at the centre's z, in steps of 3.6 degrees. Step 25 is
        // at 90 degrees, and step 100 comes back to the starting point and closes the ring.
        const float fAngle = float(i) * 2.0f * std::numbers::pi_v<float> / CIRCLE_LINES;
        const CVector3 vPoint =
            vCentre + CVector3(fRadius * std::cos(fAngle), fRadius * std::sin(fAngle), 0.0f);
        DrawDebugLine(vPrevious, vPoint, dwColor);
        vPrevious = vPoint;
    }
    EndDebugDraw();
}

void D3DWrapper::DrawDebugSector(const CVector3& vCentre, float fRadius, float fDirection, float fOpening,
                                 uint32_t dwColor)
{
    if (!IsDrawDebugOn())
        return;
    auto arcPoint = [&](int i)
    {
        // The arc is centred on fDirection, with angles in radians. The factor 0.02 is 1 /
        // SECTOR_LINES, and the two must change together or the arc will not span fOpening. With
        // direction 0 and opening 1, point 0 is at -0.5, point 25 at 0 and point 50 at 0.5.
        const float fAngle = fDirection - fOpening * 0.5f + float(i) * fOpening * 0.02f;
        return vCentre + CVector3(fRadius * std::cos(fAngle), fRadius * std::sin(fAngle), 0.0f);
    };
    BeginDebugDraw();
    for (int i = 0; i < SECTOR_LINES; ++i)
        DrawDebugLine(arcPoint(i), arcPoint(i + 1), dwColor);
    DrawDebugLine(vCentre, arcPoint(0), dwColor);
    DrawDebugLine(vCentre, arcPoint(SECTOR_LINES), dwColor);
    EndDebugDraw();
}

void D3DWrapper::DrawDebugCross(const CVector3& vPoint, float fSize, uint32_t dwColor)
{
    if (!IsDrawDebugOn())
        return;
    // The star lies in the plane of m_vRight and m_vUp. If these are perpendicular unit vectors,
    // the straight arms reach fSize from the point and the diagonal ones about 0.71 of that.
    const CVector3 vRight = m_vRight * fSize, vUp = m_vUp * fSize;
    const float fHalf = fSize * 0.5f;
    BeginDebugDraw();
    DrawDebugLine(vPoint - vRight, vPoint + vRight, dwColor);
    DrawDebugLine(vPoint - vUp, vPoint + vUp, dwColor);
    DrawDebugLine(vPoint + (m_vUp - m_vRight) * fHalf, vPoint + (m_vRight - m_vUp) * fHalf, dwColor);
    DrawDebugLine(vPoint - (m_vRight + m_vUp) * fHalf, vPoint + (m_vRight + m_vUp) * fHalf, dwColor);
    EndDebugDraw();
}

void D3DWrapper::DrawDebugAxes(const CVector3& vOrigin, const CMatrix3* pAxes, float fLength)
{
    if (!IsDrawDebugOn())
        return;
    const CMatrix3 axes = pAxes ? *pAxes : CMatrix3();
    static const uint32_t s_aColors[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    BeginDebugDraw();
    for (int i = 0; i < 3; ++i)
        DrawDebugLine(vOrigin, vOrigin + axes.GetRow(i) * fLength, s_aColors[i]);
    // The cross opens its own Begin/End pair inside this one, so the overlay sees the calls nested
    // here.
    DrawDebugCross(vOrigin, fLength * 0.05f, 0xFFFFFFFFu);
    EndDebugDraw();
}

bool D3DWrapper::GetDrawDebug() const
{
    return m_pDebugText != nullptr && m_pDebugText->IsEnabled();
}

void D3DWrapper::SetDrawDebug(bool bOn)
{
    // Without an overlay the request is dropped, not remembered, so CreateDebugText has to come
    // first.
    if (m_pDebugText)
        m_pDebugText->SetEnabled(bOn);
}

bool D3DWrapper::IsDrawDebugOn() const
{
    return m_pDebugText != nullptr && m_pDebugText->IsEnabled();
}
