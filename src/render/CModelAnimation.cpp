#include "render/CModelAnimation.h"

#include "core/CResourcePack.h"
#include "core/Math.h"
#include "render/CModelManager.h"
#include "render/RenderServices.h"

#include <cmath>

using namespace GeometryFormat;

namespace
{

// Name, kept int, layer and key count: the least a track takes.
constexpr uint32_t TRACK_FIXED_BYTES = 16;

} // namespace

CModelAnimation::CModelAnimation() : m_dwVersion(0), m_nEntrySize(0), m_fLength(0.0f), m_nRefCount(1) {}

CModelAnimation::~CModelAnimation()
{
    if (g_pModelManager != nullptr)
        g_pModelManager->RemoveAnimation(this);
}

void CModelAnimation::Release()
{
    if (m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool CModelAnimation::Load(const CResourcePack& pack, const char* pName)
{
    m_strName = pName;
    m_strName.MakeLower();
    bool bMissing = false;
    if (ReadPackEntry(*this, pack, pName, m_strName, bMissing))
        return true;
    return bMissing ? Fail("no such entry") : false;
}

bool CModelAnimation::Fail(const char* pReason)
{
    m_strError = pReason;
    m_aTracks.clear();
    m_fLength = 0.0f;
    return false;
}

bool CModelAnimation::ReadEntry(const uint8_t* pData, uint32_t nSize)
{
    m_aTracks.clear();
    m_strError.Empty();
    m_nEntrySize = nSize;
    SGeometryCursor cursor(pData, nSize);
    uint32_t nTracks = 0;
    if (!cursor.ReadU32(m_dwVersion))
        return Fail("entry too short for the version");
    if (m_dwVersion != ANIMATION_VERSION)
        return Fail("not an animation entry");
    if (!cursor.ReadFloat(m_fLength) || !cursor.ReadU32(nTracks))
        return Fail("entry too short for the length and the track count");
    // Time is divided by the length and wrapped by whole lengths: 0 (a static pose) or a normal
    // positive number, never a length whose quotients overflow.
    if (m_fLength != 0.0f && !(std::isnormal(m_fLength) && m_fLength > 0.0f))
        return Fail("length is neither 0 nor a normal positive number");
    if (!cursor.Fits(nTracks, TRACK_FIXED_BYTES))
        return Fail("track count runs past the end of the entry");
    m_aTracks.resize(nTracks);
    for (SAnimationTrack& track : m_aTracks)
    {
        track.m_strName = MakeStr(cursor.ReadPackedString());
        int32_t nLayer = 0;
        int32_t nKeys = 0;
        if (!cursor.ReadI32(track.m_nUnused) || !cursor.ReadI32(nLayer) || !cursor.ReadI32(nKeys))
            return Fail("track runs past the end of the entry");
        // The layer indexes the blend sums of the instance.
        if (nLayer < 0 || nLayer > MAX_BLEND_LAYER)
            return Fail("track blend layer outside 0..3");
        // A key is looked up for every time; a keyless track has none to give.
        if (nKeys <= 0)
            return Fail("track without keys");
        if (!cursor.Fits(uint32_t(nKeys), ANIMATION_KEY_BYTES))
            return Fail("track keys run past the end of the entry");
        track.m_nLayer = nLayer;
        track.m_aKeys.resize(size_t(nKeys));
        cursor.ReadBytes(track.m_aKeys.data(), uint64_t(nKeys) * ANIMATION_KEY_BYTES);
    }
    return true;
}

int CModelAnimation::FindTrack(const char* pName) const
{
    return FindByName(m_aTracks, &SAnimationTrack::m_strName, pName);
}

int CModelAnimation::GetKeyIndex(const SAnimationTrack& track, float fLength, float fTime)
{
    const int nKeys = int(track.m_aKeys.size());
    if (nKeys <= 1 || !(fLength > 0.0f))
        return 0;
    return FloorToIndex(fTime / fLength * float(nKeys), 0, nKeys - 1);
}
