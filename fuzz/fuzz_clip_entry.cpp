// Animation clip entries of the geometry pack: the parse, then the key look-up of every track over
// times before, inside and past the clip, as the models sample it.

#include "FuzzSupport.h"
#include "render/CModelAnimation.h"

#include <cstdlib>
#include <limits>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddPackSeeds("Data\\Geometry.res", ".anm");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    const std::vector<uint8_t> aEntry(pData, pData + nSize);
    CModelAnimation clip;
    if (!clip.ReadEntry(aEntry.data(), uint32_t(aEntry.size())))
        return 0;
    const float fLength = clip.GetLength();
    const float afTimes[] = {-1.0f,
                             0.0f,
                             fLength * 0.5f,
                             fLength,
                             fLength * 3.0f,
                             1e30f,
                             std::numeric_limits<float>::denorm_min()};
    for (const SAnimationTrack& track : clip.GetTracks())
        for (float fTime : afTimes)
        {
            const int nKey = CModelAnimation::GetKeyIndex(track, fLength, fTime);
            if (!track.m_aKeys.empty() && (nKey < 0 || nKey >= int(track.m_aKeys.size())))
                std::abort();
        }
    (void)clip.FindTrack("Bip01");
    return 0;
}
