#include "effects/CAirTrail.h"

#include "core/CBinaryFile.h"
#include "effects/CAirTrailSetting.h"
#include "effects/CFireManager.h"
#include "effects/CTorch.h"
#include "effects/FireVertex.h"
#include "effects/ParticleServices.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/WorldLinks.h"

#include <algorithm>
#include <cmath>

namespace
{
// The head is frozen into its own point once the third point is this far from the first.
constexpr float FIRST_SEGMENT_LENGTH = 0.1f;
// Shorter pieces take the side of the piece before.
constexpr float LEAST_SEGMENT_LENGTH = 0.001f;
// A v span this short is not stretched.
constexpr float LEAST_V_SPAN = 0.001f;

double GameTime()
{
    return ReadWorldClock().dGameTime;
}

const CAirTrailSetting& CurrentSetting()
{
    return *static_cast<const CAirTrailSetting*>(g_pCurrentFireComponent);
}

CVector3 Cross(const CVector3& a, const CVector3& b)
{
    return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Length(const CVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Dot(const CVector3& a, const CVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// 0..1; a quotient of two equal distances or times (NaN) counts as 0.
float Clamp01(float x)
{
    return !(x > 0.0f) ? 0.0f : x < 1.0f ? x : 1.0f;
}

// Truncated toward zero, low 8 bits kept; an opacity out of the int range (a file's huge
// "Opacity") gives 0 instead of an undefined conversion.
int32_t AlphaByte(float a)
{
    return std::fabs(a) < 2147483520.0f ? static_cast<int32_t>(a) & 0xFF : 0;
}

bool SaveLoadPadding(CBinaryFile& file, bool bSave)
{
    uint32_t nZero = 0;
    return file.SaveLoadValue(nZero, bSave);
}
} // namespace

bool SAirTrailPoint::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadValue(m_vPosition, bSave) && file.SaveLoadValue(m_vDirection, bSave) &&
           file.SaveLoadValue(m_vSide, bSave) && file.SaveLoadValue(m_fDistance, bSave) &&
           file.SaveLoadValue(m_fV, bSave) && SaveLoadPadding(file, bSave) &&
           file.SaveLoadValue(m_dTime, bSave) && file.SaveLoadValue(m_dTimeBefore, bSave) &&
           file.SaveLoadValue(m_fRelativeAge, bSave) && SaveLoadPadding(file, bSave);
}

CAirTrail::CAirTrail(CTorch* pTorch)
    : CFireComponentRuntime(pTorch, -1), m_aPoints(10), m_fStartTime(0.0f), m_nFirstFrame(0),
      m_fPhase(ParticleServices::RandomUnit()), m_dwColor(0xFFFFFFFF), m_fU0(0.0f), m_fU1(1.0f),
      m_bStopping(false)
{
    if (pTorch != nullptr)
        m_Box.m_vMin = m_Box.m_vMax = pTorch->m_vPosition;
}

CAirTrail::~CAirTrail()
{
    if (m_pTorch != nullptr)
        Unlink(m_pTorch->m_apRuntimes[CTorch::rlAIRTRAIL]);
}

void CAirTrail::Start(int32_t nComponent)
{
    LinkAtHead(m_pTorch->m_apRuntimes[CTorch::rlAIRTRAIL]);
    m_nComponent = nComponent;
    m_fStartTime = static_cast<float>(GameTime());
    const CAirTrailSetting& setting = CurrentSetting();
    m_nFirstFrame = setting.m_nInitialTextureFrame >= 0
                        ? setting.m_nInitialTextureFrame
                        : static_cast<int32_t>(static_cast<float>(setting.m_nTextureFrames) *
                                               ParticleServices::RandomUnit());
}

void CAirTrail::FillPoint(SAirTrailPoint& point, const CAirTrailSetting& setting, const CVector3& p,
                          const CVector3& d, float fDistance, double dNow) const
{
    point.m_vPosition = p;
    point.m_vDirection = d;
    point.m_fDistance = fDistance;
    point.m_fV =
        setting.m_fTextureLength > 0.0f ? fDistance / setting.m_fTextureLength + m_fPhase : fDistance;
    point.m_dTime = dNow;
    point.m_fRelativeAge = 0.0f;
}

void CAirTrail::AddHead(const CAirTrailSetting& setting, const CVector3& p, const CVector3& d, double dNow)
{
    const int n = m_aPoints.GetSize();
    SAirTrailPoint point{};
    if (n == 0)
    {
        FillPoint(point, setting, p, d, 0.0f, dNow);
        point.m_dTimeBefore = dNow;
        m_aPoints.Add(point);
        return;
    }
    if (n == 1)
    {
        const SAirTrailPoint& first = m_aPoints[0];
        FillPoint(point, setting, p, d, Length(p - first.m_vPosition) + first.m_fDistance, dNow);
        point.m_dTimeBefore = first.m_dTime;
        m_aPoints.Add(point);
        return;
    }
    const SAirTrailPoint& before = m_aPoints[n - 2];
    const float fDist = Length(before.m_vPosition - p);
    SAirTrailPoint& head = m_aPoints[n - 1];
    FillPoint(head, setting, p, d, fDist + before.m_fDistance, dNow);
    const bool bFreeze =
        n == 2 ? fDist >= FIRST_SEGMENT_LENGTH
               : Dot(d, before.m_vDirection) <= setting.m_fSegmentCos || fDist >= setting.m_fMaxSegmentLength;
    if (bFreeze)
    {
        point = head;
        point.m_dTimeBefore = before.m_dTime;
        m_aPoints.Add(point);
    }
}

bool CAirTrail::Update()
{
    const CAirTrailSetting& setting = CurrentSetting();
    const double dNow = GameTime();
    const float fAge = static_cast<float>(dNow - static_cast<double>(m_fStartTime));
    if (fAge >= setting.m_fLifeTime)
        m_bStopping = true;
    if (m_bStopping && m_aPoints.GetSize() == 0)
    {
        delete this;
        return false;
    }
    m_dwColor = setting.m_dwColor;
    const int32_t nFrame = m_nFirstFrame + static_cast<int32_t>(static_cast<float>(setting.m_nTextureFrames) *
                                                                    setting.m_fTextureFrameSpeed * fAge +
                                                                0.5f);
    m_fU0 = static_cast<float>(nFrame) / static_cast<float>(setting.m_nTextureFrames);
    m_fU1 = static_cast<float>(nFrame + 1) / static_cast<float>(setting.m_nTextureFrames);

    m_Box = SBoundingBox();
    for (int i = 0; i < m_aPoints.GetSize();)
    {
        SAirTrailPoint& point = m_aPoints[i];
        const float fPointAge = static_cast<float>(dNow - point.m_dTime);
        if (fPointAge <= setting.m_fElementLifeTime)
        {
            // A point of no element life is born dead: no division by zero.
            point.m_fRelativeAge =
                setting.m_fElementLifeTime > 0.0f ? fPointAge / setting.m_fElementLifeTime : 1.0f;
            m_Box.AddPoint(point.m_vPosition);
            ++i;
        }
        else
            m_aPoints.RemoveAt(i); // keeps the order of the rest
    }
    const float fGrow = 2.0f * setting.m_fWidth;
    if (m_Box.m_vMin.x <= m_Box.m_vMax.x)
    {
        m_Box.m_vMin = m_Box.m_vMin - CVector3(fGrow, fGrow, fGrow);
        m_Box.m_vMax = m_Box.m_vMax + CVector3(fGrow, fGrow, fGrow);
    }
    if (m_bStopping)
        return true;
    const CVector3 d = m_pTorch->GetEmitDirection();
    const CVector3 p = m_pTorch->m_vPosition + d * setting.m_fStartHeight;
    AddHead(setting, p, d, dNow);
    m_Box.AddCube(p, fGrow);
    return true;
}

int32_t CAirTrail::FillVertices(SFireVertex* pVertices, const CVector3& vCamera, float fNearPlane,
                                double dNow)
{
    const CAirTrailSetting& setting = CurrentSetting();
    const int n = m_aPoints.GetSize();
    if (n < 2 || n >= MAX_POINTS)
        return 0;
    const float fStartV = m_aPoints[0].m_fV;
    const float fSpan = m_aPoints[n - 1].m_fV - fStartV;
    const float fScale = fSpan <= LEAST_V_SPAN ? 1.0f : 1.0f / fSpan;
    const float fCullRange = setting.m_fCullCosMin - setting.m_fCullCosMax;
    const uint32_t dwRGB = m_dwColor & 0x00FFFFFFu;
    for (int i = 0; i < n; ++i)
    {
        SAirTrailPoint& point = m_aPoints[i];
        int32_t nAlpha = 0;
        if (i > 0 && i < n - 1)
        {
            const float r = point.m_fRelativeAge;
            float a = 0.0f;
            if (r < setting.m_fOpacityStartAge)
                a = setting.m_fOpacity / setting.m_fOpacityStartAge * r * 255.0f;
            else if (r <= setting.m_fOpacityEndAge)
                a = setting.m_fOpacity * 255.0f;
            else
                a = (1.0f - r) * setting.m_fOpacity * 255.0f / (1.0f - setting.m_fOpacityEndAge);
            nAlpha = AlphaByte(a);
        }
        if (n > 2 && i == n - 2)
        {
            // The piece next to the head fades in as it grows.
            const float fGrown = (m_aPoints[n - 2].m_fDistance - m_aPoints[n - 3].m_fDistance) /
                                 (m_aPoints[n - 1].m_fDistance - m_aPoints[n - 3].m_fDistance);
            const float f = Clamp01(2.0f * (1.0f - fGrown));
            nAlpha = static_cast<int32_t>(static_cast<float>(nAlpha) * f);
        }
        else if (n > 2 && i == 1)
        {
            // The piece next to the tail fades out as it expires.
            const double dSpan = point.m_dTime - point.m_dTimeBefore;
            const float g = Clamp01(static_cast<float>(
                1.0 - 2.0 * (dNow - setting.m_fElementLifeTime - point.m_dTimeBefore) / dSpan));
            nAlpha = static_cast<int32_t>(static_cast<float>(nAlpha) * g);
        }
        if (i < n - 1)
        {
            const CVector3 vToCamera = vCamera - point.m_vPosition;
            const CVector3 vSegment = point.m_vPosition - m_aPoints[i + 1].m_vPosition;
            const float fSegment = Length(vSegment);
            if (fSegment <= LEAST_SEGMENT_LENGTH)
                point.m_vSide = i == 0 ? CVector3(0.0f, 0.0f, 1.0f) : m_aPoints[i - 1].m_vSide;
            else
            {
                const CVector3 vCross = Cross(vSegment * (1.0f / fSegment), vToCamera);
                const float fCross = Dot(vCross, vCross);
                point.m_vSide =
                    fCross <= 1e-12f ? CVector3(0.0f, 0.0f, 0.0f) : vCross * (1.0f / std::sqrt(fCross));
            }
            const float fToCamera = Length(vToCamera);
            if (fToCamera < 3.0f * fNearPlane)
                nAlpha = 0;
            else
            {
                const float c =
                    fSegment > 0.0f ? std::fabs(Dot(vSegment, vToCamera)) / (fSegment * fToCamera) : 0.0f;
                if (c >= setting.m_fCullCosMin)
                    nAlpha = 0;
                else if (c > setting.m_fCullCosMax)
                    nAlpha = static_cast<int32_t>((setting.m_fCullCosMin - c) * static_cast<float>(nAlpha) /
                                                  fCullRange);
            }
        }
        else
            point.m_vSide = m_aPoints[i - 1].m_vSide;
        const float v = setting.m_fTextureLength == 0.0f ? (point.m_fV - fStartV) * fScale : point.m_fV;
        const D3DCOLOR dwColor = dwRGB | (static_cast<uint32_t>(nAlpha & 0xFF) << 24);
        const CVector3 vLeft = point.m_vPosition - point.m_vSide * setting.m_fWidth;
        const CVector3 vRight = point.m_vPosition + point.m_vSide * setting.m_fWidth;
        pVertices[2 * i] = SFireVertex{vLeft.x, vLeft.y, vLeft.z, dwColor, m_fU0, v};
        pVertices[2 * i + 1] = SFireVertex{vRight.x, vRight.y, vRight.z, dwColor, m_fU1, v};
    }
    return 2 * n;
}

void CAirTrail::Render()
{
    CFireManager* pManager = ParticleServices::FireManager();
    D3DWrapper* pWrapper = g_pD3DWrapper;
    const int n = m_aPoints.GetSize();
    if (pManager == nullptr || pWrapper == nullptr || pWrapper->m_pDevice == nullptr ||
        pManager->m_pTrailVB == nullptr || n < 2 || n >= MAX_POINTS)
        return;
    void* pData = nullptr;
    const uint32_t nBytes = static_cast<uint32_t>(n) * 2 * sizeof(SFireVertex);
    if (FAILED(pManager->m_pTrailVB->Lock(0, nBytes, &pData, D3DLOCK_DISCARD)) || pData == nullptr)
        return;
    const int32_t nVertices = FillVertices(static_cast<SFireVertex*>(pData), pWrapper->m_vCameraPos,
                                           pWrapper->m_fNearPlane, GameTime());
    pManager->m_pTrailVB->Unlock();
    if (nVertices < 4)
        return;
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    pDevice->SetTexture(0, g_pCurrentFireComponent->m_pTexture);
    pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, static_cast<uint32_t>(nVertices - 2));
    pDevice->SetTexture(0, nullptr);
}

bool CAirTrail::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CAirTrailStart", bSave) || !file.SaveLoadValue(m_Box, bSave) ||
        !file.SaveLoadInt(m_nComponent, bSave))
        return false;
    int32_t nCount = m_aPoints.GetSize();
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (!bSave)
    {
        if (nCount < 0 || nCount > MAX_POINTS || nCount * SAirTrailPoint::SAVED_BYTES > file.GetRemaining() ||
            !m_aPoints.SetCapacity(nCount))
            return false;
        m_aPoints.RemoveAll();
        for (int32_t i = 0; i < nCount; ++i)
            m_aPoints.Add(SAirTrailPoint{});
    }
    for (int32_t i = 0; i < nCount; ++i)
        if (!m_aPoints[i].SaveLoad(file, bSave))
            return false;
    uint8_t nStopping = m_bStopping ? 1 : 0;
    if (!file.SaveLoadValue(m_fStartTime, bSave) || !file.SaveLoadInt(m_nFirstFrame, bSave) ||
        !file.SaveLoadValue(m_fPhase, bSave) || !file.SaveLoadValue(m_dwColor, bSave) ||
        !file.SaveLoadValue(m_fU0, bSave) || !file.SaveLoadValue(m_fU1, bSave) ||
        !file.SaveLoadValue(nStopping, bSave))
        return false;
    m_bStopping = nStopping != 0;
    return file.SaveLoadMarker("CAirTrailEnd", bSave);
}
