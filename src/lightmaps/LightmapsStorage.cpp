/*
 * Holds an area's lightmap stages together with the processor, shadow cache, base image and mapped
 * file that belong to them, and picks the stages to show for a time of day. Init supplies the
 * settings and makes the processor and cache; Reset and TransferTo empty a storage or hand its
 * contents to another one. GetStagesForTime keeps the running fade between calls, so it is to be
 * called once per frame. Shadow casters report through a small sink that forwards to the global
 * storage.
 */
#include "lightmaps/LightmapsStorage.h"

#include "core/CParamFile.h"
#include "core/CSettings.h"
#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/CShadowCache.h"
#include "things/IShadowCasterSink.h"

#include <cmath>

LightmapsStorage g_LightmapsStorage;

namespace
{
// The things' shadow-caster door, answered by the storage's processor and shadow cache, each
// absent until an area's lightmaps are loaded.
class CStorageShadowCasters final : public IShadowCasterSink
{
public:
    void MarkCasterDirty(const CVector3& vPosition, const CMatrix3& mOrientation,
                         const CVector3& vExtents) override
    {
        // Looked up on each call and not kept, because ReplaceProcessor deletes the old processor
        // whenever stages are freed.
        if (CLightmapProcessor* pProcessor = g_LightmapsStorage.GetProcessor())
            pProcessor->MarkCasterDirty(vPosition, mOrientation, vExtents);
    }
    void ForgetCaster(const CThing* pThing) override
    {
        if (CShadowCache* pCache = g_LightmapsStorage.GetShadowCache())
            pCache->Remove(pThing);
    }
    void ChangeMovingCasterCount(int nDelta) override
    {
        if (CLightmapProcessor* pProcessor = g_LightmapsStorage.GetProcessor())
            pProcessor->ChangeMovingCasterCount(nDelta);
    }
};

CStorageShadowCasters s_ShadowCasters;

// The door is filled before main, so the first thing made already reports to the storage.
struct SShadowDoorFill
{
    SShadowDoorFill() { g_pShadowCasterSink = &s_ShadowCasters; }
} s_ShadowDoorFill;
} // namespace

// The storage starts without a processor or cache. The -1 values mark settings not given yet; for
// the two stage indices a negative value means no stage and no fade.
LightmapsStorage::LightmapsStorage()
    : m_pProcessor(nullptr), m_pShadowCache(nullptr), m_nTileSide(-1), m_nTiles(-1), m_nFormat(-1),
      m_nSubsampling(-1), m_fShadowDistance(-1.0f), m_nAmbient(-1), m_fSkyAmbientFactor(-1.0f),
      m_fSkyColorFactor(-1.0f), m_fBlur(-1.0f), m_fBlurMinDifference(-1.0f), m_dBlendRemaining(-1.0),
      m_nCurrentStage(-1), m_nBlendTarget(-1), m_fBlendTime(-1.0f), m_nQualityCap(-1), m_apStages(10),
      m_pSettings(nullptr), m_pDevice(nullptr), m_dLastDayTime(0.0)
{
}

// Reset(true) makes a fresh shadow cache, and a fresh processor if there was one, so both must be
// deleted after it and not before.
LightmapsStorage::~LightmapsStorage()
{
    Reset(true);
    delete m_pProcessor;
    delete m_pShadowCache;
    m_ChangedColor.Clear();
}

// The settings pointer is kept but not owned, and it must be set before ReadShadowQuality uses it.
// A null pointer gives a blend time of 30. A second call replaces the processor and cache.
void LightmapsStorage::Init(CSettings* pSettings)
{
    m_pSettings = pSettings;
    ReplaceProcessor();
    m_fBlendTime =
        pSettings != nullptr ? pSettings->GetFloat("Graphics/Lighting/LightmapBlendTime", 30.0f) : 30.0f;
    ReadShadowQuality();
    delete m_pShadowCache;
    m_pShadowCache = new CShadowCache;
}

// Applies the setting and returns it plus one, so the default of 0 comes back as 1.
int LightmapsStorage::ReadShadowQuality()
{
    const int nValue =
        m_pSettings != nullptr ? m_pSettings->GetInt("Options/Video/StaticShadowsQuality", 0) : 0;
    SetShadowQuality(nValue);
    return nValue + 1;
}

void LightmapsStorage::SetDevice(IDirect3DDevice9* pDevice)
{
    if (pDevice == m_pDevice)
        return;
    m_pDevice = pDevice;
    const int32_t R = GetLightmapResolution();
    // Textures belong to the device that made them. Each stage gives its own up and has its whole
    // area, 0 to R both ways, queued as pending again.
    for (CLightmapStage* pStage : m_apStages)
    {
        pStage->ReleaseTextures();
        pStage->AddPending({0, 0, R, R});
    }
}

// Sets the same seven values that ReadAreaKey reads. Call it first, or it overwrites what came
// from the area's key.
void LightmapsStorage::SetDefaultAreaParameters()
{
    m_nSubsampling = 3;
    m_fShadowDistance = 40.0f;
    m_nAmbient = 30;
    m_fSkyAmbientFactor = 0.1f;
    m_fSkyColorFactor = 0.2f;
    m_fBlur = 0.6f;
    m_fBlurMinDifference = 50.0f;
}

void LightmapsStorage::ReadAreaKey(const CParamFile& file)
{
    file.GetInt("Subsampling", m_nSubsampling);
    file.GetFloat("ShadowDistance", m_fShadowDistance);
    file.GetInt("Ambient", m_nAmbient);
    file.GetFloat("SkyAmbientFactor", m_fSkyAmbientFactor);
    file.GetFloat("SkyColorFactor", m_fSkyColorFactor);
    file.GetFloat("Blur", m_fBlur);
    file.GetFloat("BlurMinDifference", m_fBlurMinDifference);
}

void LightmapsStorage::ReplaceProcessor()
{
    // The moving casters are counted by the world's things, which outlive a processor: the new one
    // keeps their count.
    const int32_t nMoving = m_pProcessor != nullptr ? m_pProcessor->GetMovingCasterCount() : 0;
    // Pointers obtained earlier from GetProcessor are dead after this.
    delete m_pProcessor;
    m_pProcessor = new CLightmapProcessor(this);
    m_pProcessor->ChangeMovingCasterCount(nMoving);
}

// The tree's level depends on the resolution, so call this once the stages and tile sizes are in
// place; before that it would be sized for DEFAULT_RESOLUTION.
void LightmapsStorage::ResetChangedColor()
{
    m_ChangedColor.Clear();
    const int32_t R = GetLightmapResolution();
    m_ChangedColor.SetLevelIndex(CRectTree::GetLevelIndexForExtent(R));
}

// With false it merely returns the present cache. With true it drops the stages, file and base
// image and returns a new, empty cache; the area parameters, settings, device and blend time stay.
CShadowCache* LightmapsStorage::Reset(bool bFull)
{
    if (!bFull)
        return m_pShadowCache;
    m_strFileName = "";
    FreeStages();
    m_pBaseImage.reset();
    delete m_pShadowCache;
    m_pShadowCache = new CShadowCache;
    return m_pShadowCache;
}

void LightmapsStorage::FreeStages()
{
    for (int i = m_apStages.GetSize() - 1; i >= 0; --i)
        delete m_apStages[i];
    m_apStages.RemoveAll();
    m_dBlendRemaining = -1.0;
    m_nTileSide = 0;
    m_nTiles = 0;
    m_nFormat = 0;
    m_nCurrentStage = -1;
    m_nBlendTarget = -1;
    // A storage that was never given a processor stays without one. A present one is exchanged, so
    // that nothing it held about the freed stages lives on.
    if (m_pProcessor != nullptr)
        ReplaceProcessor();
    m_ChangedColor.Clear();
    m_pMappedFile.reset();
    m_Layout = SLightFileLayout();
}

// Moves the contents to the other storage, whose own are freed first, and leaves this one empty
// but usable. Passing the storage itself would free the stages that were to be moved.
void LightmapsStorage::TransferTo(LightmapsStorage& other)
{
    other.Reset(true);
    other.m_apStages = std::move(m_apStages);
    // A new, empty array makes sure that the Reset at the end does not delete stages the other
    // storage now owns.
    m_apStages = CDynArray<CLightmapStage*>(10);
    for (CLightmapStage* pStage : other.m_apStages)
        pStage->SetOwner(&other);
    other.m_nTileSide = m_nTileSide;
    other.m_nTiles = m_nTiles;
    other.m_nFormat = m_nFormat;
    other.m_dBlendRemaining = m_dBlendRemaining;
    other.m_nCurrentStage = m_nCurrentStage;
    other.m_nBlendTarget = m_nBlendTarget;
    other.m_fBlendTime = m_fBlendTime;
    other.m_nSubsampling = m_nSubsampling;
    other.m_fShadowDistance = m_fShadowDistance;
    other.m_nAmbient = m_nAmbient;
    other.m_fSkyAmbientFactor = m_fSkyAmbientFactor;
    other.m_fSkyColorFactor = m_fSkyColorFactor;
    other.m_fBlur = m_fBlur;
    other.m_fBlurMinDifference = m_fBlurMinDifference;
    // Swapping leaves each storage with a processor if both had one. The owner pointers must
    // follow, or a processor would work on the wrong storage.
    std::swap(other.m_pProcessor, m_pProcessor);
    if (other.m_pProcessor != nullptr)
        other.m_pProcessor->SetOwner(&other);
    if (m_pProcessor != nullptr)
        m_pProcessor->SetOwner(this);
    std::swap(other.m_pShadowCache, m_pShadowCache);
    other.m_pMappedFile = std::move(m_pMappedFile);
    other.m_Layout = std::move(m_Layout);
    m_Layout = SLightFileLayout();
    // The changed colours describe the base image, so they travel with it. Without an image the
    // other's tree stays empty from its Reset. The test must come before the image is moved away.
    if (m_pBaseImage != nullptr)
    {
        other.m_ChangedColor.Clear();
        other.m_ChangedColor.Swap(m_ChangedColor);
    }
    other.m_pBaseImage = std::move(m_pBaseImage);
    other.m_strFileName = m_strFileName;
    other.m_pDevice = m_pDevice;
    other.m_pSettings = m_pSettings;
    Reset(true);
}

int32_t LightmapsStorage::GetLightmapResolution() const
{
    // Without stages or a usable tile side there is no real size. Otherwise a side of 34 with 4
    // tiles gives 32 x 4 = 128.
    if (m_apStages.GetSize() == 0 || m_nTileSide <= 2)
        return DEFAULT_RESOLUTION;
    return (m_nTileSide - 2) * m_nTiles;
}

// Wraps round midnight: with display times 6, 12 and 20, hour 13 gives the stage of 20 and hour 21
// the stage of 6. Returns -1 when there are no stages.
int LightmapsStorage::FindNextAfter(double dTime) const
{
    // The smallest display time greater than dTime, else the smallest of all; ties keep the first.
    int nBest = -1;
    int nSmallest = -1;
    for (int i = 0; i < m_apStages.GetSize(); ++i)
    {
        const double t = m_apStages[i]->GetDisplayTime();
        if (t > dTime && (nBest < 0 || t < m_apStages[nBest]->GetDisplayTime()))
            nBest = i;
        if (nSmallest < 0 || t < m_apStages[nSmallest]->GetDisplayTime())
            nSmallest = i;
    }
    return nBest >= 0 ? nBest : nSmallest;
}

// The search is strictly later than the stage's own time, so stages sharing that time are passed
// over, and a single stage is its own successor.
int LightmapsStorage::GetNextStage(int nStage) const
{
    if (nStage < 0 || nStage >= m_apStages.GetSize())
        return -1;
    return FindNextAfter(m_apStages[nStage]->GetDisplayTime());
}

// Mirrors FindNextAfter: the largest time before the stage's own, else the largest of all. With 6,
// 12 and 20, the stage of 6 leads back to 20.
int LightmapsStorage::GetPreviousStage(int nStage) const
{
    if (nStage < 0 || nStage >= m_apStages.GetSize())
        return -1;
    const double dOwn = m_apStages[nStage]->GetDisplayTime();
    int nBest = -1;
    int nLargest = -1;
    for (int i = 0; i < m_apStages.GetSize(); ++i)
    {
        const double t = m_apStages[i]->GetDisplayTime();
        if (t < dOwn && (nBest < 0 || t > m_apStages[nBest]->GetDisplayTime()))
            nBest = i;
        if (nLargest < 0 || t > m_apStages[nLargest]->GetDisplayTime())
            nLargest = i;
    }
    return nBest >= 0 ? nBest : nLargest;
}

void LightmapsStorage::FindStagesAroundTime(double dHour, int* pNext, int* pPrevious) const
{
    // With fewer than two stages *pPrevious is not written, so a caller that wants it must set it
    // beforehand.
    if (m_apStages.GetSize() <= 1)
    {
        *pNext = m_apStages.GetSize() == 1 ? 0 : -1;
        return;
    }
    *pNext = FindNextAfter(dHour);
    if (pPrevious != nullptr)
        *pPrevious = GetPreviousStage(*pNext);
}

// Shows the stage whose display time comes next after the hour. One stage is returned in A alone;
// during a fade A is the old stage, B the new one and the factor B's share.
void LightmapsStorage::GetStagesForTime(double dFrameTime, double dDayTime, int* pStageA, int* pStageB,
                                        uint32_t* pBlendColor, float* pBlendFactor)
{
    m_dLastDayTime = dDayTime;
    *pStageA = -1;
    *pStageB = -1;
    *pBlendColor = 0;
    *pBlendFactor = 0.0f;
    const int nStages = m_apStages.GetSize();
    if (nStages == 0)
        return;
    if (nStages == 1)
    {
        *pStageA = 0;
        return;
    }
    // The first pass may end an old fade and start a new one; the second then takes the new fade's
    // first step, so no frame is lost between them.
    for (int nPass = 0; nPass < 2; ++nPass)
    {
        if (m_nBlendTarget >= 0)
        {
            // The fade runs on the real frame time: it lasts the blend time also while the game
            // runs faster or is paused.
            m_dBlendRemaining -= dFrameTime;
            // Runs from 0 to 1: with a blend time of 30 and 22.5 remaining it is 0.25. A blend
            // time of 0 counts as finished and avoids the division.
            const double f = m_fBlendTime > 0.0f ? 1.0 - m_dBlendRemaining / m_fBlendTime : 1.0;
            if (m_dBlendRemaining > 0.0 && f < 1.0)
            {
                *pStageA = m_nCurrentStage;
                *pStageB = m_nBlendTarget;
                *pBlendFactor = float(f);
                // Rounds the factor to a byte and repeats it in all four channels: 0.25 x 255 +
                // 0.5 = 64.25 gives 0x40 and the colour 0x40404040.
                const uint32_t nByte = uint32_t(std::floor(f * 255.0 + 0.5)) & 0xFF;
                *pBlendColor = nByte * 0x01010101u;
                return;
            }
            // A fade runs to its target even if the hour has moved on meanwhile; the hour is
            // looked at again only from here.
            m_nCurrentStage = m_nBlendTarget;
            m_nBlendTarget = -1;
            m_dBlendRemaining = -1.0;
        }
        // Seconds to an hour within the day: 360000 s are 100 hours, 4 whole days and hour 4.
        // floor also brings negative times into range, -3600 s giving hour 23.
        const double dDays = std::floor(dDayTime / 3600.0 / 24.0);
        const double dHour = dDayTime / 3600.0 - 24.0 * dDays;
        int nShown = -1;
        FindStagesAroundTime(dHour, &nShown, nullptr);
        // The first stage after loading appears at once, as there is nothing to fade from.
        if (m_nCurrentStage < 0 || m_nCurrentStage == nShown)
        {
            m_nCurrentStage = nShown;
            *pStageA = nShown;
            return;
        }
        if (nPass == 1)
            break;
        // A new stage: start a fade and take its first step in this same frame.
        m_nBlendTarget = nShown;
        m_dBlendRemaining = m_fBlendTime;
    }
    // A fade of no length ends at once.
    *pStageA = m_nCurrentStage;
}

// Empties the cache but keeps the object, so pointers to it stay valid, unlike after Reset(true).
void LightmapsStorage::ClearShadowCache()
{
    if (m_pShadowCache != nullptr)
        m_pShadowCache->Clear();
}
