#include "hud/CFlyingHits.h"

#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "platform/TextCodePage.h"
#include "render/D3DWrapper.h"
#include "ui/CGUIManager.h"
#include "units/CEntityPtr.h"

#include <algorithm>
#include <cmath>

namespace
{
// The number starts this far above and left of its unit and drifts by as much each second.
constexpr float RISE_PIXELS = 30.0f;
constexpr float DRIFT_PIXELS = 15.0f;
// An experience part is drawn lower, so that it does not cover a damage number.
constexpr int32_t EXPERIENCE_OFFSET = 13;
// The two black copies stand this far left and right of the text.
constexpr int32_t SHADOW_OFFSET = 2;
// The smallest saved hit: two markers, an empty text, a reference, start, age and colour.
constexpr int64_t MIN_SAVED_HIT_BYTES = 4 + 4 + 4 + 12 + 4 + 4 + 4;
// Screen points beyond this are off any screen; the clamp keeps the conversion to int defined.
constexpr float MAX_SCREEN = 1e6f;

bool IsFinite(const CVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsGone(const CEntity* pEntity)
{
    return pEntity->IsRemoved() || (pEntity->m_dwEntityFlags & efDEAD) != 0;
}
} // namespace

CFlyingHits::~CFlyingHits()
{
    FreeReferences();
}

void CFlyingHits::AddHit(int nDamage, int nExperience, CEntity* pEntity, uint32_t dwColour, bool)
{
    CStr strText;
    if (nDamage < 0)
        strText.Format("+%lld", -static_cast<long long>(nDamage));
    else if (nDamage > 0)
        strText.Format("%d", nDamage);
    if (nExperience >= 1)
    {
        CStr strExperience;
        strExperience.Format("Exp:%d", nExperience);
        strText += strExperience;
    }
    Add(strText, pEntity, dwColour, nExperience > 0);
}

void CFlyingHits::Add(const CStr& strText, CEntity* pEntity, uint32_t dwColour, bool bExperience)
{
    SHit* pHit = new SHit;
    pHit->m_strText = strText.GetLength() <= MAX_TEXT ? strText : strText.SubString(0, MAX_TEXT);
    pHit->m_dwColour = dwColour;
    pHit->m_bExperience = bExperience;
    pHit->m_pEntity = pEntity;
    AddRefTo(pEntity);
    if (m_aHits.Add(pHit) < 0)
    {
        ReleaseRef(pHit->m_pEntity);
        delete pHit;
    }
}

CVector3 CFlyingHits::GetOrigin(int i) const
{
    const SHit& hit = *m_aHits[i];
    return hit.m_pEntity != nullptr ? hit.m_pEntity->m_vOrigin : hit.m_vStart;
}

void CFlyingHits::Update(float fDt)
{
    // Numbers that go close the gap in one pass; the rest keep their order.
    int nKept = 0;
    for (int i = 0; i < m_aHits.GetSize(); ++i)
    {
        SHit* pHit = m_aHits[i];
        pHit->m_fAge += fDt;
        if (pHit->m_pEntity != nullptr && IsGone(pHit->m_pEntity))
        {
            pHit->m_vStart = pHit->m_pEntity->m_vOrigin;
            ReleaseRef(pHit->m_pEntity);
            pHit->m_pEntity = nullptr;
        }
        if (!(pHit->m_fAge < LIFE_TIME))
        {
            ReleaseRef(pHit->m_pEntity);
            delete pHit;
            continue;
        }
        m_aHits[nKept++] = pHit;
    }
    m_aHits.Shrink(nKept);
}

bool CFlyingHits::Place(int i, const CVector3& vEye, float fZoom, const CVector3& vScreen,
                        SPlacement& placement) const
{
    const SHit& hit = *m_aHits[i];
    const CVector3 vPoint = GetOrigin(i);
    if (!IsFinite(vPoint) || !IsFinite(vScreen) || !(fZoom > 0.0f))
        return false;
    const float fDistance = (vPoint - vEye).Length() / fZoom;
    if (!(fDistance <= DRAW_DISTANCE) || !(vScreen.z > 0.0f))
        return false;

    const float fX =
        std::clamp(vScreen.x - hit.m_fAge * DRIFT_PIXELS - DRIFT_PIXELS, -MAX_SCREEN, MAX_SCREEN);
    const float fY = std::clamp(vScreen.y - hit.m_fAge * RISE_PIXELS - RISE_PIXELS, -MAX_SCREEN, MAX_SCREEN);
    placement.m_nX = static_cast<int32_t>(fX);
    placement.m_nY = static_cast<int32_t>(fY);
    if (hit.m_bExperience)
        placement.m_nY += EXPERIENCE_OFFSET;

    // Full for the first half of its life, then linear to nothing; full up to FADE_DISTANCE short of
    // the farthest drawn, then linear to nothing.
    const float fLife = hit.m_fAge * (1.0f / LIFE_TIME);
    const float fAgeFade = std::clamp(fLife <= 0.5f ? 1.0f : 1.0f - (fLife - 0.5f) * 2.0f, 0.0f, 1.0f);
    const float fDistanceFade =
        std::clamp(1.0f - (fDistance - (DRAW_DISTANCE - FADE_DISTANCE)) * (1.0f / FADE_DISTANCE), 0.0f, 1.0f);
    const float fAlpha = fAgeFade * fDistanceFade;
    const uint32_t dwTextAlpha = static_cast<uint32_t>(fAlpha * 255.0f);
    const uint32_t dwShadowAlpha = static_cast<uint32_t>(fAlpha * static_cast<float>(hit.m_dwColour >> 24));
    placement.m_dwColour = (hit.m_dwColour & 0x00FFFFFFu) | (dwTextAlpha << 24);
    placement.m_dwShadow = dwShadowAlpha << 24;
    return true;
}

void CFlyingHits::Draw(CGUIManager& gui, const D3DWrapper& wrapper, float fZoom) const
{
    if (IsInScriptScene())
        return;
    const CGUIFont* pFont = gui.FindFont("UISmallNumbers");
    if (pFont == nullptr)
        return;
    const bool bOpen = !gui.Is2DMode();
    if (bOpen)
        gui.Begin2D();
    for (int i = 0; i < m_aHits.GetSize(); ++i)
    {
        SPlacement placement;
        if (!Place(i, wrapper.m_vCameraPos, fZoom, wrapper.ProjectToScreen(GetOrigin(i)), placement))
            continue;
        const std::u16string strText = Platform::NarrowToWide(m_aHits[i]->m_strText.GetString());
        gui.DrawTextLine(placement.m_nX + SHADOW_OFFSET, placement.m_nY, strText, *pFont,
                         placement.m_dwShadow);
        gui.DrawTextLine(placement.m_nX - SHADOW_OFFSET, placement.m_nY, strText, *pFont,
                         placement.m_dwShadow);
        gui.DrawTextLine(placement.m_nX, placement.m_nY, strText, *pFont, placement.m_dwColour);
    }
    if (bOpen)
        gui.End2D();
}

void CFlyingHits::FreeReferences()
{
    for (int i = 0; i < m_aHits.GetSize(); ++i)
        ReleaseRef(m_aHits[i]->m_pEntity);
    DeleteAll();
}

void CFlyingHits::DeleteAll()
{
    for (int i = 0; i < m_aHits.GetSize(); ++i)
        delete m_aHits[i];
    m_aHits.RemoveAll();
}

bool CFlyingHits::LoadHit(CBinaryFile& file)
{
    SHit* pHit = new SHit;
    CEntity* pEntity = nullptr;
    const bool bRead = file.CheckMarker("CFlyingHitStart") && file.ReadString(pHit->m_strText) &&
                       pHit->m_strText.GetLength() <= MAX_TEXT && EntityRefs::SaveLoad(pEntity, file, false);
    pHit->m_pEntity = pEntity; // counted by the load
    // An age that is not a number, or a negative one, would hold the number far past its life.
    const bool bDone = bRead && file.SaveLoadValue(pHit->m_vStart, false) && IsFinite(pHit->m_vStart) &&
                       file.SaveLoadValue(pHit->m_fAge, false) && std::isfinite(pHit->m_fAge) &&
                       pHit->m_fAge >= 0.0f && file.SaveLoadValue(pHit->m_dwColour, false) &&
                       file.CheckMarker("CFlyingHitEnd");
    if (!bDone || m_aHits.Add(pHit) < 0)
    {
        ReleaseRef(pHit->m_pEntity);
        delete pHit;
        return false;
    }
    return true;
}

bool CFlyingHits::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CFlyingHitsStart", bSave))
        return false;
    if (bSave)
    {
        bool bDone = file.WriteInt(m_aHits.GetSize());
        for (int i = 0; bDone && i < m_aHits.GetSize(); ++i)
        {
            SHit& hit = *m_aHits[i];
            CEntity* pEntity = hit.m_pEntity;
            bDone = file.WriteMarker("CFlyingHitStart") && file.WriteString(hit.m_strText) &&
                    EntityRefs::SaveLoad(pEntity, file, true) && file.SaveLoadValue(hit.m_vStart, true) &&
                    file.SaveLoadValue(hit.m_fAge, true) && file.SaveLoadValue(hit.m_dwColour, true) &&
                    file.WriteMarker("CFlyingHitEnd");
        }
        return bDone && file.WriteMarker("CFlyingHitsEnd");
    }
    int32_t nCount = 0;
    if (!file.ReadCount(nCount, MAX_SAVED_HITS, MIN_SAVED_HIT_BYTES))
        return false;
    for (int32_t i = 0; i < nCount; ++i)
        if (!LoadHit(file))
            return false;
    return file.CheckMarker("CFlyingHitsEnd");
}
