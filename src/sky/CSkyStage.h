#pragma once

#include "core/CDynArray.h"
#include "core/CStr.h"

#include <cstdint>

class CVector3;
class IDirect3DTexture9;

// One stage of the day for the sky dome or a celestial body. A stage is shown alone until
// EndTime - SubstitutionTime / 2 and then blends into the next one until EndTime +
// SubstitutionTime / 2; the last stage blends into the first across midnight.
struct SSkyStage
{
    SSkyStage() = default;
    ~SSkyStage();
    SSkyStage(const SSkyStage&) = delete;
    SSkyStage& operator=(const SSkyStage&) = delete;

    // Takes the name and loads "Sky\" + name; an empty name keeps no texture. The name must be a
    // plain file name: anything with a folder in it is refused (no texture, name emptied), since
    // area files are outside input and the loose texture folder is a real folder.
    void SetTexture(const char* pszName);
    void ReleaseTexture();

    CStr m_strTexture;
    IDirect3DTexture9* m_pTexture = nullptr;
    // A stage that never gets a "Color" line is opaque black.
    uint32_t m_dwColor = 0xFF000000u;
    float m_fEndTime = 0.0f;          // hours: the middle of the change into the next stage
    float m_fSubstitutionTime = 0.0f; // hours the change lasts
};

using CSkyStageList = CDynArray<SSkyStage*>;

// Where a stage list stands at one hour.
struct SSkyStageLookup
{
    const SSkyStage* m_pCurrent = nullptr; // null only for an empty list
    const SSkyStage* m_pNext = nullptr;    // null for a list of one stage
    uint32_t m_dwBlend = 0;                // blend byte repeated in all four bytes
    int m_nIndex = 0;

    uint8_t GetBlendByte() const { return static_cast<uint8_t>(m_dwBlend & 0xFF); }
};

// The hour of the day (0 to 24) of a day time in seconds.
float DayTimeToHour(double dDayTime);

// The stage pair of a list at fHour. An empty list gives no stage (lookups on it are black).
SSkyStageLookup FindSkyStages(const CSkyStageList& aStages, float fHour);

// The colour of a lookup as seen in direction vDirection: the current and next colours blended by
// the blend word, then every byte (alpha included) faded out over the last 10 degrees above the
// horizon; transparent black at or below it and for an empty list.
uint32_t MixStageColor(const SSkyStageLookup& lookup, const CVector3& vDirection);

// The two colours blended by the blend word alone, without the horizon fade.
uint32_t BlendStageColors(const SSkyStageLookup& lookup);
