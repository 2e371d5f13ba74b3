#include "datatool/WaveWriter.h"

#include "audio/WaveFormat.h"
#include "core/CTextTreeNode.h"
#include "datatool/SoundSynthesis.h"

#include <algorithm>
#include <cmath>

namespace DataTool
{
namespace
{
constexpr double PI = 3.14159265358979323846;
} // namespace

bool MakeWaveSamples(const std::string& sShape, float fSeconds, int nRate, float fFrequency,
                     std::vector<int16_t>& aSamples, std::string& sError)
{
    if (!(fSeconds > 0.0f && fSeconds <= 60.0f) || nRate < 8000 || nRate > 96000 ||
        !(fFrequency > 0.0f && fFrequency < nRate * 0.5f))
    {
        sError =
            "Wave: Seconds must be above 0 and at most 60, Rate 8000 to 96000, Frequency below half the rate";
        return false;
    }
    const size_t nCount = static_cast<size_t>(std::lround(static_cast<double>(fSeconds) * nRate));
    aSamples.assign(nCount, 0);
    CNoise noise(0x5eed1234u);
    // The muted sound that keeps a voice busy: nothing to hear.
    if (sShape == "Silence")
        return true;
    if (sShape == "Tone")
    {
        // Short fades at both ends keep the note from clicking.
        const double dFade = std::min(0.01 * nRate, nCount / 4.0);
        for (size_t i = 0; i < nCount; ++i)
        {
            const double dEnvelope = std::min({1.0, i / dFade, (nCount - i) / dFade});
            aSamples[i] = ToSample(0.6 * dEnvelope * std::sin(2.0 * PI * fFrequency * i / nRate));
        }
        return true;
    }
    if (sShape == "Boom")
    {
        double dLow = 0.0;
        for (size_t i = 0; i < nCount; ++i)
        {
            const double t = static_cast<double>(i) / nRate;
            const double dAttack = std::min(1.0, t / 0.005);
            const double dDecay = std::exp(-t * 4.0 / fSeconds);
            // Noise through a one-pole low pass: the rumble; a falling sine under it: the body.
            dLow += (noise.Next() - dLow) * 0.08;
            const double dBody = std::sin(2.0 * PI * fFrequency * t * (1.0 - 0.3 * t / fSeconds));
            aSamples[i] = ToSample(dAttack * dDecay * (2.5 * dLow + 0.5 * dBody));
        }
        return true;
    }
    if (sShape == "Crackle")
    {
        // Soft hiss with short decaying clicks; every click ends inside the clip, so the clip
        // loops without a seam.
        for (size_t i = 0; i < nCount; ++i)
            aSamples[i] = ToSample(0.03 * noise.Next());
        const size_t nClickLength = static_cast<size_t>(nRate / 100);
        for (size_t nStart = nRate / 50; nStart + nClickLength < nCount;
             nStart += static_cast<size_t>(nRate * (0.04 + 0.08 * (noise.Next() + 1.0))))
        {
            const double dLoudness = 0.3 + 0.3 * (noise.Next() + 1.0);
            for (size_t k = 0; k < nClickLength; ++k)
            {
                const double dValue = aSamples[nStart + k] / 32000.0 +
                                      dLoudness * std::exp(-8.0 * k / nClickLength) * noise.Next();
                aSamples[nStart + k] = ToSample(dValue);
            }
        }
        return true;
    }
    if (sShape == "Click")
    {
        // An interface click: a note that starts at once and dies away fast, with a touch of noise
        // on its attack; its pitch tells the clicks apart.
        for (size_t i = 0; i < nCount; ++i)
        {
            const double t = static_cast<double>(i) / nRate;
            const double dAttack = std::min(1.0, t / 0.001);
            const double dDecay = std::exp(-t * 6.0 / fSeconds);
            const double dNoise = 0.3 * std::exp(-t / 0.004) * noise.Next();
            aSamples[i] = ToSample(0.7 * dAttack * dDecay * (std::sin(2.0 * PI * fFrequency * t) + dNoise));
        }
        return true;
    }
    sError = "Wave: Shape must be Boom, Click, Crackle, Silence or Tone";
    return false;
}

bool MakeWaveFile(const CTextTreeNode& step, std::vector<uint8_t>& aFile, std::string& sError)
{
    const int nRate = step.GetInt("Rate", 0, 22050);
    std::vector<int16_t> aSamples;
    if (!MakeWaveSamples(step.GetString("Shape", 0, ""), step.GetFloat("Seconds", 0, 1.0f), nRate,
                         step.GetFloat("Frequency", 0, 440.0f), aSamples, sError))
        return false;
    aFile = WaveFormat::WriteWave(WaveFormat::MakePcmFormat(static_cast<uint32_t>(nRate), 1, 16),
                                  aSamples.data(), aSamples.size() * sizeof(int16_t));
    return true;
}

} // namespace DataTool
