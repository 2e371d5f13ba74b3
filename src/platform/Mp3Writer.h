#pragma once

// Writes interleaved 16-bit stereo samples as an MP3 file with the system's MP3 encoder (the data
// tool's sample music). False with the reason in sError when there is no encoder or a write fails.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform
{
bool WriteMp3File(const std::string& sPath, const int16_t* pStereo, size_t nFrames, int nSampleRate,
                  int nBitRate, std::string& sError);
} // namespace Platform
