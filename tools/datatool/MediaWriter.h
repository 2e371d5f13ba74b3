#pragma once

// The sample music and videos, synthesised and encoded by the platform's encoders: no recording
// from anywhere else.
//
//     Music
//     {
//         Target = "Sounds/Music/MenuMusic.mp3"
//         Shape = "Chords"     # Chords (a slow progression of triads over the root) or Wind (noise
//                              # that swells and ebbs)
//         Seconds = 24
//         Frequency = 220      # the root of the chords, the centre of the wind's band
//     }
//
//     Video
//     {
//         Target = "Video/English/Intro.avi"
//         Seconds = 3
//         Frequency = 440      # the note under the title card
//         Red = 32  Green = 48  Blue = 96   # the card's background
//     }
//
// A Video is 320 x 240 at 25 pictures a second, Motion JPEG with 16-bit stereo sound at 44.1 kHz.

#include <cstdint>
#include <string>
#include <vector>

class CTextTreeNode;

namespace DataTool
{
// Interleaved 16-bit stereo at 44.1 kHz; false for an unknown shape or a length out of range.
bool MakeMusicSamples(const std::string& sShape, float fSeconds, float fFrequency,
                      std::vector<int16_t>& aStereo, std::string& sError);
bool MakeMusicFile(const CTextTreeNode& step, const std::string& sTarget, std::string& sError);
bool MakeVideoFile(const CTextTreeNode& step, const std::string& sTarget, std::string& sError);
} // namespace DataTool
