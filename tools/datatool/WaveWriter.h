#pragma once

// The sample sounds: small PCM WAV files made from a manifest step, in the game's own WAV layout
// (audio/WaveFormat.h).
//
//     Wave
//     {
//         Target = "Sounds/FX/Sound/Boom.wav"
//         Shape = "Boom"       # Boom (a falling rumble), Crackle (clicks that loop without a seam)
//                              # Click (a short note dying away fast), Tone (a steady note)
//                              # or Silence
//         Seconds = 1.5
//         Rate = 22050         # samples per second
//         Frequency = 440      # the note of a Tone or Click, the pitch of a Boom's rumble
//     }
//
// The noise comes from a fixed generator of the tool's own, so every build makes the same bytes.

#include <cstdint>
#include <string>
#include <vector>

class CTextTreeNode;

namespace DataTool
{

// 16-bit mono samples of the shape; false for an unknown shape or a length or rate out of range.
bool MakeWaveSamples(const std::string& sShape, float fSeconds, int nRate, float fFrequency,
                     std::vector<int16_t>& aSamples, std::string& sError);

bool MakeWaveFile(const CTextTreeNode& step, std::vector<uint8_t>& aFile, std::string& sError);

} // namespace DataTool
