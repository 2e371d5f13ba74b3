/*
 * Turns the actions of a ground effect into rasters of height changes and colours, and queues them
 * on a morph scheduler as one sequence. StartOn picks one centre and rotation for the whole
 * effect, opens the sequence, has AddAction load, place and resample each action's pictures, and
 * closes the sequence with the fire's author and damage. Without a blur the actions share one
 * levelling height, taken under the first height picture that touches the map. After that the
 * component works from an end time, which Update compares with the game time and SaveLoad stores.
 */
#include "effects/CTerramorphFX.h"

#include "core/CBinaryFile.h"
#include "core/Math.h"
#include "core/Random.h"
#include "core/Raster.h"
#include "effects/CFire.h"
#include "effects/CTerramorphFXSetting.h"
#include "effects/CTorch.h"
#include "effects/FireRuntimeSupport.h"
#include "effects/TerramorphImage.h"
#include "landscape/CHeightField.h"
#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"
#include "morphs/CBitmapMorph.h"
#include "morphs/MorphScheduler.h"
#include "things/CThingLink.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
constexpr float TWO_PI = 6.2831853f;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// The cells (or texels) of a world rectangle given in units of fUnit, rounded outward and
// clamped to [0, nLimit].
SIntRect ToUnits(float fMinX, float fMinY, float fMaxX, float fMaxY, float fUnit, int32_t nLimit)
{
    // The maximum edges are exclusive: with a unit of 2, the span 3.2 to 7.9 becomes 1.6 to 3.95,
    // so edges 1 and 4 and cells 1 to 3. A rectangle wholly off the map clamps to equal edges and
    // comes out empty.
    const float k = 1.0f / fUnit;
    return {FloorToIndex(fMinX * k, 0, nLimit), FloorToIndex(fMinY * k, 0, nLimit),
            CeilToIndex(fMaxX * k, 0, nLimit), CeilToIndex(fMaxY * k, 0, nLimit)};
}

} // namespace

CTerramorphFX::CTerramorphFX(CTorch* pTorch) : CFireComponentRuntime(pTorch, -1), m_fEndTime(-1.0f) {}

CTerramorphFX::~CTerramorphFX()
{
    // Uses the torch's list head, so the torch must still exist when the component is deleted.
    CFireComponentRuntime::Unlink(m_pTorch->m_apRuntimes[CTorch::rlTERRAMORPH]);
}

const CTerramorphFXSetting* CTerramorphFX::GetSetting() const
{
    return FindComponentSettingOf<CTerramorphFXSetting>(m_pTorch, m_nComponent, fctTERRAMORPH);
}

void CTerramorphFX::Relink()
{
    LinkAtHead(m_pTorch->m_apRuntimes[CTorch::rlTERRAMORPH]);
}

void CTerramorphFX::GetCoveredArea(const SMatrix2& m, int32_t nWidth, int32_t nHeight, float fX, float fY,
                                   float& fMinX, float& fMinY, float& fMaxX, float& fMaxY)
{
    const float w = static_cast<float>(nWidth), h = static_cast<float>(nHeight);
    // Half the size of the upright box around the turned picture. A picture of 100 x 50 pixels
    // under a quarter turn (m00 = m11 = 0, m01 = 1, m10 = -1) gives 25 and 50.
    const float fHalfX = (std::fabs(w * m.m00) + std::fabs(h * m.m10)) * 0.5f;
    const float fHalfY = (std::fabs(w * m.m01) + std::fabs(h * m.m11)) * 0.5f;
    fMinX = fX - fHalfX;
    fMaxX = fX + fHalfX;
    fMinY = fY - fHalfY;
    fMaxY = fY + fHalfY;
}

void CTerramorphFX::ResamplePicture(const uint8_t* pPixels, int32_t nWidth, int32_t nHeight,
                                    const SMatrix2& m, float fX, float fY, float fUnit, const SIntRect& rc,
                                    void* pDest, const int32_t* pBase, int nMode, const float* pBiasScale)
{
    // The map from picture pixels to the rectangle's local units: the transform scaled to units,
    // the picture's centre on (fX, fY).
    const float k = 1.0f / fUnit;
    const float aMatrix[4] = {m.m00 * k, m.m01 * k, m.m10 * k, m.m11 * k};
    const float fHalfW = 0.5f * static_cast<float>(nWidth);
    const float fHalfH = 0.5f * static_cast<float>(nHeight);
    // The offset is where the picture's corner (0, 0) falls in rc. For an unturned picture 20
    // pixels wide at scale 1, with fUnit 2, fX 100 and rc.x0 40, it is 50 - 40 - 5 = 5, so the
    // picture spans 5 to 15 around its centre at 10.
    const float aOffset[2] = {
        fX * k - static_cast<float>(rc.x0) - (aMatrix[0] * fHalfW + aMatrix[2] * fHalfH),
        fY * k - static_cast<float>(rc.y0) - (aMatrix[1] * fHalfW + aMatrix[3] * fHalfH)};
    const int32_t w = rc.GetWidth();
    ResampleAffine(pPixels, nWidth, nHeight, nWidth * 4, pDest, w, rc.GetHeight(), w * 4, pBase, w * 4,
                   aMatrix, aOffset, nMode, pBiasScale);
}

void CTerramorphFX::GetPlacement(const CTerramorphFXSetting& setting, float& fX, float& fY,
                                 SMatrix2& rotation) const
{
    const CFire* pFire = m_pTorch->m_pFire;
    const CThing* pAuthor = pFire != nullptr ? pFire->m_pAuthor : nullptr;
    fX = m_pTorch->m_vPosition.x;
    fY = m_pTorch->m_vPosition.y;
    // Moves only the centre; the direction below still runs from the author to the torch.
    if (setting.m_bPlaceUnderAuthor && pAuthor != nullptr)
    {
        fX = pAuthor->m_vPosition.x;
        fY = pAuthor->m_vPosition.y;
    }
    rotation = SMatrix2();
    // A random draw of 16384 gives half a turn. With neither a random direction nor an author the
    // rotation stays as constructed.
    if (setting.m_bRandomDirection)
        Matrix2SetRotation(rotation, TWO_PI * static_cast<float>(NextRandom()) / 32768.0f);
    else if (pAuthor != nullptr)
        Matrix2SetRotation(rotation, std::atan2(m_pTorch->m_vPosition.y - pAuthor->m_vPosition.y,
                                                m_pTorch->m_vPosition.x - pAuthor->m_vPosition.x));
}

void CTerramorphFX::AddAction(MorphScheduler& scheduler, const CTerramorphFXSetting& setting,
                              const STerramorphAction& action, float fX, float fY, const SMatrix2& rotation,
                              double dStart, double dHorizon, bool& bFirstHeight, int32_t& nReference)
{
    MorphScheduler* pScheduler = &scheduler;
    const double dEnd = dStart + action.m_fDuration;
    const float fStrength = GetEffectStrength(m_pTorch);
    // With no scale set, one picture pixel covers one height cell. Otherwise the strength blends
    // the two scales: 2 and 4 at strength 0.5 give 3.
    float k = g_fGridScale;
    if (action.m_fXYScale > 0.0f || action.m_fXYScaleMax > 0.0f)
        k = action.m_fXYScale + fStrength * (action.m_fXYScaleMax - action.m_fXYScale);
    SMatrix2 turn;
    Matrix2SetRotation(turn, action.m_fTurn * DEGREES_TO_RADIANS);
    turn.m00 *= k;
    turn.m01 *= k;
    turn.m10 *= k;
    turn.m11 *= k;
    SMatrix2 m;
    Matrix2Multiply(m, turn, rotation);
    // The shift turns with the placement but not with the action's own turn, and is not scaled by
    // k.
    const float fCentreX = fX + action.m_fShiftX * rotation.m00 + action.m_fShiftY * rotation.m10;
    const float fCentreY = fY + action.m_fShiftX * rotation.m01 + action.m_fShiftY * rotation.m11;

    STerramorphImage image;
    if (!action.m_strHeightmap.IsEmpty() && image.Load(action.m_strHeightmap.GetString()) &&
        g_pHeights != nullptr && g_fGridScale > 0.0f && g_fHeightScale > 0.0f)
    {
        float fMinX = 0.0f, fMinY = 0.0f, fMaxX = 0.0f, fMaxY = 0.0f;
        GetCoveredArea(m, image.m_nWidth, image.m_nHeight, fCentreX, fCentreY, fMinX, fMinY, fMaxX, fMaxY);
        const SIntRect rc = ToUnits(fMinX, fMinY, fMaxX, fMaxY, g_fGridScale, g_nHeightSide);
        if (!rc.IsEmpty())
        {
            const int32_t w = rc.GetWidth(), h = rc.GetHeight();
            const size_t nCount = static_cast<size_t>(w) * static_cast<size_t>(h);
            // Without a blur the target level is the mean of the present heights under this first
            // picture. Later actions reuse it, so they all aim at the same level. The sum is
            // 64-bit because a large rectangle could overflow 32 bits.
            if (bFirstHeight && setting.m_fBlurRadius < 0.0f)
            {
                int64_t nSum = 0;
                for (int32_t y = rc.y0; y < rc.y1; ++y)
                    for (int32_t x = rc.x0; x < rc.x1; ++x)
                        nSum += g_pHeights[static_cast<size_t>(y) * g_nHeightSide + x];
                nReference = static_cast<int32_t>(nSum / static_cast<int64_t>(nCount));
            }
            bFirstHeight = false;
            int32_t nPitch16 = 0;
            // This method frees the returned buffer. If there is none, the base stays zero and the
            // levelling drops out.
            int16_t* pHeights = pScheduler->GetFinalHeights(rc, dHorizon, nPitch16);
            std::vector<int32_t> aBase(nCount, 0);
            if (pHeights != nullptr)
            {
                if (setting.m_fBlurRadius >= 0.0f)
                    GaussianBlur16To32(w, h, pHeights, nPitch16, aBase.data(), w * 4, setting.m_fBlurRadius);
                for (int32_t y = 0; y < h; ++y)
                {
                    const int16_t* pRow = reinterpret_cast<const int16_t*>(
                        reinterpret_cast<const uint8_t*>(pHeights) + y * nPitch16);
                    for (int32_t x = 0; x < w; ++x)
                    {
                        int32_t& nBase = aBase[static_cast<size_t>(y) * w + x];
                        // The base is the change that brings a cell to its target, the reference
                        // or the blurred height: a target of 120 over a height of 100 gives 20.
                        nBase = (setting.m_fBlurRadius < 0.0f ? nReference : nBase) - pRow[x];
                    }
                }
                std::free(pHeights);
            }
            auto* pDeltas = static_cast<int32_t*>(std::malloc(nCount * sizeof(int32_t)));
            if (pDeltas != nullptr)
            {
                // Filled with the base first, so that a cell the resampling leaves unwritten still
                // gets the levelling and not stray memory.
                for (size_t i = 0; i < nCount; ++i)
                    pDeltas[i] = aBase[i];
                // The division turns ZScale into raster height units: 2 with a height scale of 0.5
                // gives 4.
                const float aBiasScale[2] = {action.m_fGroundZero, action.m_fZScale / g_fHeightScale};
                ResamplePicture(image.m_pPixels, image.m_nWidth, image.m_nHeight, m, fCentreX, fCentreY,
                                g_fGridScale, rc, pDeltas, aBase.data(), 1, aBiasScale);
                pScheduler->AddHeightFrame(dStart, dEnd, action.m_fUndoWait, action.m_fUndoDuration, 0, rc,
                                           pDeltas, w * 4);
            }
        }
    }
    if (!action.m_strColormap.IsEmpty() && image.Load(action.m_strColormap.GetString()))
    {
        const float fLumel = GetLumelSize();
        const int32_t R = GetLightmapResolution();
        float fMinX = 0.0f, fMinY = 0.0f, fMaxX = 0.0f, fMaxY = 0.0f;
        GetCoveredArea(m, image.m_nWidth, image.m_nHeight, fCentreX, fCentreY, fMinX, fMinY, fMaxX, fMaxY);
        // A lumel size of zero would make ToUnits divide by zero, so it yields an empty rectangle
        // and no colour frame.
        const SIntRect rc =
            fLumel > 0.0f ? ToUnits(fMinX, fMinY, fMaxX, fMaxY, fLumel, R) : SIntRect{0, 0, 0, 0};
        if (!rc.IsEmpty())
        {
            const int32_t w = rc.GetWidth(), h = rc.GetHeight();
            // Zeroed, because a turned picture does not reach the corners of its rectangle.
            auto* pPixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w) * h, 4));
            if (pPixels != nullptr)
            {
                ResamplePicture(image.m_pPixels, image.m_nWidth, image.m_nHeight, m, fCentreX, fCentreY,
                                fLumel, rc, pPixels, nullptr, 0, nullptr);
                pScheduler->AddColorFrame(dStart, dEnd, action.m_fUndoWait, action.m_fUndoDuration, rc,
                                          pPixels, w * 4, false, true);
            }
        }
    }
}

void CTerramorphFX::Start(int32_t nComponent)
{
    CLandscape* pLandscape = GetEffectLandscape();
    StartOn(nComponent, pLandscape != nullptr ? pLandscape->m_pMorphScheduler : nullptr);
}

void CTerramorphFX::StartOn(int32_t nComponent, MorphScheduler* pScheduler)
{
    // Linked before the early returns, because the destructor unlinks however the start went.
    LinkAtHead(m_pTorch->m_apRuntimes[CTorch::rlTERRAMORPH]);
    m_nComponent = nComponent;
    const float fNow = GetEffectGameTime();
    m_fEndTime = fNow;
    const CTerramorphFXSetting* pSetting = GetSetting();
    // Without an action there is nothing to wait for: the component ends at its next update.
    if (pSetting == nullptr || pSetting->GetActionCount() == 0)
    {
        m_fEndTime = fNow - LINGER_TIME;
        return;
    }
    float fX = 0.0f, fY = 0.0f;
    SMatrix2 rotation;
    // Called once, so that all actions share one centre and direction even when the direction is
    // random.
    GetPlacement(*pSetting, fX, fY, rotation);
    const float fFirstWait = pSetting->GetAction(0).m_fWait;
    // At game time 100, a first wait of 2 and a delay of 1 give 103, and Update removes the
    // component from 133 on. This is set before the scheduler test, so a component without a
    // scheduler times out too.
    m_fEndTime = fNow + fFirstWait + pSetting->m_fDelay;
    if (pScheduler == nullptr)
        return;
    pScheduler->BeginSequence();
    const double dHorizon = static_cast<double>(pSetting->m_fDelay) + fFirstWait;
    bool bFirstHeight = true;
    int32_t nReference = 0;
    for (int32_t i = 0; i < pSetting->GetActionCount(); ++i)
    {
        // Starts count from the first action's: waits of 2 and 5 give 0 and 3.
        const STerramorphAction& action = pSetting->GetAction(i);
        AddAction(*pScheduler, *pSetting, action, fX, fY, rotation,
                  static_cast<double>(action.m_fWait - fFirstWait), dHorizon, bFirstHeight, nReference);
    }
    const CFire* pFire = m_pTorch->m_pFire;
    if (pFire != nullptr)
    {
        const CThingLink link(pFire->m_pAuthor, pFire->m_nDamageArgB, pFire->m_fDamage, pFire->m_nDamageArgA);
        pScheduler->EndSequence(1, pSetting->m_fLifeTime, &link);
    }
    else
        pScheduler->EndSequence(1, pSetting->m_fLifeTime);
}

bool CTerramorphFX::Update()
{
    // Written so that a NaN time ends the component too.
    if (!(GetEffectGameTime() < m_fEndTime + LINGER_TIME))
    {
        // The destructor takes the component out of the torch's list, so a caller walking that
        // list must fetch the next one before calling Update.
        delete this;
        return false;
    }
    return true;
}

bool CTerramorphFX::SaveLoad(CBinaryFile& file, bool bSave)
{
    // The sequence belongs to the scheduler, which saves it in its own section: the component
    // records that it holds none.
    int32_t nHeld = 0;
    if (!file.SaveLoadMarker("CTerramorphFXStart", bSave) || !file.SaveLoadInt(m_nComponent, bSave))
        return false;
    // The index has to be read before GetSetting can look up the section it names.
    if (!bSave && GetSetting() == nullptr)
        return false;
    // A load fails on a held count other than 0, since nothing here could read a sequence.
    return file.SaveLoadValue(m_fEndTime, bSave) && file.SaveLoadInt(nHeld, bSave) && nHeld == 0 &&
           file.SaveLoadMarker("CTerramorphFXEnd", bSave);
}
