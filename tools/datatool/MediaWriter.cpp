/*
 * Synthesises sample music and short title-card videos from a few parameters and hands them to the
 * platform's encoders. For music, MakeMusicFile has MakeMusicSamples compute the whole piece in
 * memory, then creates the target and encodes it in one call. MakeVideoFile instead works frame by
 * frame, passing each picture to the open encoder with its own slice of sound. Both check their
 * numbers before they touch the target, and nothing is shared between calls.
 */
#include "datatool/MediaWriter.h"

#include "core/CTextTreeNode.h"
#include "datatool/SoundSynthesis.h"
#include "datatool/ToolFiles.h"
#include "platform/Mp3Writer.h"
#include "platform/VideoEncoder.h"

#include <algorithm>
#include <cmath>

namespace DataTool
{
namespace
{
constexpr double PI = 3.14159265358979323846;
constexpr int RATE = 44100;
constexpr int VIDEO_WIDTH = 320;
constexpr int VIDEO_HEIGHT = 240;
constexpr int VIDEO_FPS = 25;

// Fades of half a second at both ends keep a loop's seam soft.
double EndFade(size_t i, size_t nCount)
{
    // 22050 samples. The factor is 0 at sample 0, 0.5 at sample 11025 and 1 between the fades. i
    // must stay below nCount, since the subtraction is unsigned. At the shortest music length, 1
    // s, the two fades just meet.
    const double dFade = 0.5 * RATE;
    return std::min({1.0, i / dFade, (nCount - i) / dFade});
}

bool PrepareTarget(const std::string& sTarget, std::string& sError)
{
    // Creates the folders; the encoder then writes the file over it.
    return WriteWholeFile(sTarget, "", 0, sError);
}
} // namespace

bool MakeMusicSamples(const std::string& sShape, float fSeconds, float fFrequency,
                      std::vector<int16_t>& aStereo, std::string& sError)
{
    // Written as negated in-range tests so that NaN, which fails every comparison, is refused too.
    if (!(fSeconds >= 1.0f && fSeconds <= 60.0f) || !(fFrequency >= 40.0f && fFrequency <= 2000.0f))
    {
        sError = "Music: Seconds must be 1 to 60 and Frequency 40 to 2000";
        return false;
    }
    const size_t nCount = static_cast<size_t>(std::lround(static_cast<double>(fSeconds) * RATE));
    // Two values per moment, left then right: 20 s gives 882000 pairs. The buffer is replaced
    // before the shape is known, so after an unknown shape it holds silence, not its former
    // content.
    aStereo.assign(nCount * 2, 0);
    if (sShape == "Chords")
    {
        // I - vi - IV - V in just intonation, 2.5 s a chord, each note with a soft swell.
        static const double CHORDS[4][3] = {{1.0, 5.0 / 4.0, 3.0 / 2.0},
                                            {5.0 / 6.0, 1.0, 5.0 / 4.0},
                                            {2.0 / 3.0, 5.0 / 6.0, 1.0},
                                            {3.0 / 4.0, 15.0 / 16.0, 9.0 / 8.0}};
        const double dChord = 2.5;
        for (size_t i = 0; i < nCount; ++i)
        {
            const double t = static_cast<double>(i) / RATE;
            // The progression repeats every 10 s: at t = 11 s, 11 / 2.5 truncates to 4, which is
            // chord 0 again.
            const int nChord = static_cast<int>(t / dChord) % 4;
            const double dIn = std::fmod(t, dChord) / dChord;
            const double dSwell = std::sin(PI * dIn);
            double dLeft = 0.0, dRight = 0.0;
            for (int n = 0; n < 3; ++n)
            {
                const double f = fFrequency * CHORDS[nChord][n];
                const double v = std::sin(2.0 * PI * f * t) + 0.3 * std::sin(4.0 * PI * f * t);
                // The notes spread across the stereo field.
                dLeft += v * (1.0 - 0.3 * n);
                // Left weighs the three notes 1.0, 0.7, 0.4 and right 0.4, 0.7, 1.0, so both sides
                // total 2.1 and stay balanced.
                dRight += v * (0.4 + 0.3 * n);
            }
            // Half the frequency of the chord's first note, an octave lower: 110 Hz under a 220 Hz
            // root. It is added outside the swell, so it holds steady while the triad rises and
            // falls.
            const double dBass = std::sin(PI * fFrequency * CHORDS[nChord][0] * t);
            // The 0.4 floor keeps the triad audible where the swell reaches zero at a chord
            // change. With the bass, the sum stays within about 0.48 in magnitude.
            const double dGain = 0.12 * (0.4 + 0.6 * dSwell) * EndFade(i, nCount);
            aStereo[2 * i] = ToSample(dGain * dLeft + 0.15 * dBass * EndFade(i, nCount));
            aStereo[2 * i + 1] = ToSample(dGain * dRight + 0.15 * dBass * EndFade(i, nCount));
        }
        return true;
    }
    if (sShape == "Wind")
    {
        CNoise left(0x57a11d01u), right(0x57a11d02u);
        double dLeft = 0.0, dRight = 0.0;
        // A one-pole low pass whose corner follows the band's centre, opening and closing slowly.
        for (size_t i = 0; i < nCount; ++i)
        {
            const double t = static_cast<double>(i) / RATE;
            const double dGust = 0.6 + 0.4 * std::sin(2.0 * PI * t / 7.0) * std::sin(2.0 * PI * t / 3.1);
            // The share of the gap to the new noise value closed per sample; a larger share lets
            // higher frequencies through. dGust runs from 0.2 to 1, so accepted frequencies give
            // about 0.0011 to 0.285 and the clamp matters only if their range is widened.
            const double a = std::clamp(2.0 * PI * fFrequency * dGust / RATE, 0.001, 0.5);
            dLeft += (left.Next() - dLeft) * a;
            dRight += (right.Next() - dRight) * a;
            // The same gust drives loudness and filter, so the wind gets brighter as it gets
            // louder.
            const double dGain = 2.0 * dGust * EndFade(i, nCount);
            aStereo[2 * i] = ToSample(dGain * dLeft);
            aStereo[2 * i + 1] = ToSample(dGain * dRight);
        }
        return true;
    }
    sError = "Music: Shape must be Chords or Wind";
    return false;
}

bool MakeMusicFile(const CTextTreeNode& step, const std::string& sTarget, std::string& sError)
{
    std::vector<int16_t> aStereo;
    // The samples come first: a bad shape or range returns before PrepareTarget empties an
    // existing file.
    if (!MakeMusicSamples(step.GetString("Shape", 0, "Chords"), step.GetFloat("Seconds", 0, 20.0f),
                          step.GetFloat("Frequency", 0, 220.0f), aStereo, sError) ||
        !PrepareTarget(sTarget, sError))
        return false;
    // The length is passed in stereo pairs, hence half the vector's size.
    if (!Platform::WriteMp3File(sTarget, aStereo.data(), aStereo.size() / 2, RATE, 96000, sError))
    {
        sError = "Music: " + sError;
        return false;
    }
    return true;
}

bool MakeVideoFile(const CTextTreeNode& step, const std::string& sTarget, std::string& sError)
{
    const float fSeconds = step.GetFloat("Seconds", 0, 3.0f);
    const float fFrequency = step.GetFloat("Frequency", 0, 440.0f);
    if (!(fSeconds >= 0.5f && fSeconds <= 30.0f) || !(fFrequency >= 40.0f && fFrequency <= 4000.0f))
    {
        sError = "Video: Seconds must be 0.5 to 30 and Frequency 40 to 4000";
        return false;
    }
    if (!PrepareTarget(sTarget, sError))
        return false;
    Platform::CVideoEncoder encoder;
    if (!encoder.Open(sTarget, VIDEO_WIDTH, VIDEO_HEIGHT, VIDEO_FPS, "MJPG", 8000, RATE))
    {
        sError = "Video: " + encoder.GetError();
        return false;
    }
    // Rounded to whole pictures: 3 s gives 75, and the shortest length, 0.5 s, gives 13, so the
    // bar's division by nFrames is never by zero.
    const int nFrames = static_cast<int>(std::lround(fSeconds * VIDEO_FPS));
    // Exactly 1764. A picture rate that does not divide RATE would truncate here and let the sound
    // run short of the picture.
    const int nSamplesPerFrame = RATE / VIDEO_FPS;
    std::vector<uint8_t> aPicture(static_cast<size_t>(VIDEO_WIDTH) * VIDEO_HEIGHT * 3);
    std::vector<int16_t> aSound(static_cast<size_t>(nSamplesPerFrame) * 2);
    const double r = std::clamp(step.GetInt("Red", 0, 32), 0, 255);
    const double g = std::clamp(step.GetInt("Green", 0, 48), 0, 255);
    const double b = std::clamp(step.GetInt("Blue", 0, 96), 0, 255);
    for (int nFrame = 0; nFrame < nFrames; ++nFrame)
    {
        // The card fades in over the first half second and out over the last.
        const double t = static_cast<double>(nFrame) / VIDEO_FPS;
        // Also scales the sound below. Clips shorter than 1 s never reach full light, because the
        // fades overlap.
        const double dLight = std::clamp(std::min(t / 0.5, (fSeconds - t) / 0.5), 0.0, 1.0);
        for (int y = 0; y < VIDEO_HEIGHT; ++y)
            for (int x = 0; x < VIDEO_WIDTH; ++x)
            {
                // Rows go from the bottom up. A golden keep with two towers stands on the card and a
                // bar under it grows with the time.
                const int yTop = VIDEO_HEIGHT - 1 - y;
                const bool bKeep = (x >= 130 && x < 190 && yTop >= 80 && yTop < 160) ||
                                   (x >= 110 && x < 130 && yTop >= 60 && yTop < 160) ||
                                   (x >= 190 && x < 210 && yTop >= 60 && yTop < 160);
                // Counting from nFrame + 1 makes the bar reach its full 240 pixels on the last
                // picture; the first of 75 shows 3.
                const bool bBar = yTop >= 190 && yTop < 200 && x >= 40 &&
                                  x < 40 + static_cast<int>(240.0 * (nFrame + 1) / nFrames);
                double cr = r, cg = g, cb = b;
                if (bKeep || bBar)
                {
                    cr = 230;
                    cg = 190;
                    cb = 60;
                }
                uint8_t* p = &aPicture[(static_cast<size_t>(y) * VIDEO_WIDTH + x) * 3];
                // Bytes go blue, green, red. The colours were clamped to 255 and dLight is at most
                // 1, so the casts cannot overflow.
                p[0] = static_cast<uint8_t>(cb * dLight);
                p[1] = static_cast<uint8_t>(cg * dLight);
                p[2] = static_cast<uint8_t>(cr * dLight);
            }
        for (int i = 0; i < nSamplesPerFrame; ++i)
        {
            // Time runs on from the clip's start, not the frame's, so the tones continue without a
            // phase jump between frames. The second tone is 1.5 times the first, 660 Hz over 440.
            const double ts = t + static_cast<double>(i) / RATE;
            const double v =
                0.4 * dLight *
                (std::sin(2.0 * PI * fFrequency * ts) + 0.5 * std::sin(3.0 * PI * fFrequency * ts));
            aSound[2 * i] = aSound[2 * i + 1] = ToSample(v);
        }
        if (!encoder.WriteFrame(aPicture.data(), aSound.data(), static_cast<size_t>(nSamplesPerFrame)))
        {
            sError = "Video: " + encoder.GetError();
            return false;
        }
    }
    // Closing can fail as well, so the step succeeds only once it has returned true.
    if (!encoder.Close())
    {
        sError = "Video: " + encoder.GetError();
        return false;
    }
    return true;
}
} // namespace DataTool
