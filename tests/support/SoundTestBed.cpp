/*
 * Runs the sound manager on a loopback audio device, so that tests can measure the mixed output as
 * numbers. A test puts wave files in a private folder, opens the device, renders a stretch of time
 * in short slices and measures the loudness or pitch of the interleaved stereo result. Without a
 * device, rendering returns an empty list, for which both measures give 0.
 */
#include "support/SoundTestBed.h"

#include "audio/CSound.h"
#include "audio/CSoundManager.h"
#include "audio/WaveFormat.h"
#include "platform/AudioDevice.h"
#include "platform/FileSystem.h"

#include <cmath>

std::vector<int16_t> MakeToneSamples(float fSeconds, uint32_t nRate, float fFrequency, float fAmplitude)
{
    // The fraction of a sample is dropped: 0.5 s at 22050 Hz gives 11025 samples.
    const size_t nCount = static_cast<size_t>(fSeconds * static_cast<float>(nRate));
    std::vector<int16_t> aSamples(nCount);
    // An amplitude of 1 peaks at 32000, inside the 16-bit limit of 32767; from about 1.03 on the
    // cast would go out of range.
    for (size_t i = 0; i < nCount; ++i)
        aSamples[i] = static_cast<int16_t>(
            32000.0 * fAmplitude *
            std::sin(2.0 * 3.14159265358979 * fFrequency * static_cast<double>(i) / nRate));
    return aSamples;
}

CSoundTestBed::CSoundTestBed() : m_Run(m_Folder.Path()), m_pManager(std::make_unique<CSoundManager>())
{
    // Tests count their own sounds: the silent one is asked for where it is tested.
    m_pManager->SetSilenceWanted(false);
}

CSoundTestBed::~CSoundTestBed()
{
    // The sounds to update are forgotten before the manager goes. The host global is cleared last,
    // and only if it still points at this bed's host, so that one installed by someone else stays.
    m_apUpdated.clear();
    m_pManager.reset();
    if (m_bHostInstalled && g_pAppHost == &m_Host)
        g_pAppHost = nullptr;
}

void CSoundTestBed::WriteWave(const std::string& sName, const std::vector<int16_t>& aSamples,
                              uint32_t nRate) const
{
    const std::vector<uint8_t> file = WaveFormat::WriteWave(
        WaveFormat::MakePcmFormat(nRate, 1, 16), aSamples.data(), aSamples.size() * sizeof(int16_t));
    WriteFile(sName, std::string(file.begin(), file.end()));
}

void CSoundTestBed::WriteFile(const std::string& sName, const std::string& sBytes) const
{
    m_Folder.Write("Data/Sounds/" + sName, sBytes);
    // Cached path lookups are dropped so that a file written after an earlier lookup can be found.
    Platform::FlushPathCache();
}

bool CSoundTestBed::OpenDevice(int nMonoSources)
{
    std::unique_ptr<Platform::CAudioDevice> pDevice =
        Platform::CAudioDevice::OpenLoopback(MIX_RATE, nMonoSources);
    if (pDevice == nullptr)
        return false;
    // A host that is already installed is kept; the bed lends its own only when there is none.
    if (g_pAppHost == nullptr)
    {
        g_pAppHost = &m_Host;
        m_bHostInstalled = true;
    }
    m_pManager->UseDevice(std::move(pDevice));
    return m_pManager->IsSoundOn();
}

bool CSoundTestBed::IsReady() const
{
    return m_pManager->IsSoundOn();
}

std::vector<int16_t> CSoundTestBed::Render(float fSeconds)
{
    constexpr float SLICE = 0.02f;
    std::vector<int16_t> aFrames;
    Platform::CAudioDevice* pDevice = m_pManager->GetDevice();
    if (pDevice == nullptr)
        return aFrames;
    // Rounded to whole slices, so the length may differ a little from the request: 1 s gives 50
    // slices, 0.05 s gives 2 or 3, and 0.005 s gives none.
    const int nSlices = static_cast<int>(std::lround(fSeconds / SLICE));
    const size_t nSliceFrames = static_cast<size_t>(SLICE * MIX_RATE);
    for (int i = 0; i < nSlices; ++i)
    {
        const size_t nOld = aFrames.size();
        aFrames.resize(nOld + nSliceFrames * 2);
        // The slice is mixed before the sounds and the manager move on, so what their updates
        // change is heard from the next slice.
        pDevice->Render(aFrames.data() + nOld, nSliceFrames);
        for (CSound* pSound : m_apUpdated)
            pSound->Update(SLICE);
        m_pManager->Advance(SLICE);
    }
    return aFrames;
}

double CSoundTestBed::Rms(const std::vector<int16_t>& aFrames, int nChannel)
{
    double dSum = 0.0;
    size_t nCount = 0;
    for (size_t i = 0; i < aFrames.size(); ++i)
    {
        // Even samples belong to channel 0 and odd ones to channel 1; a negative nChannel measures
        // both together.
        if (nChannel >= 0 && static_cast<int>(i % 2) != nChannel)
            continue;
        // Summed as double: two samples of -32768 squared would already overflow a 32-bit integer.
        dSum += static_cast<double>(aFrames[i]) * aFrames[i];
        ++nCount;
    }
    return nCount > 0 ? std::sqrt(dSum / static_cast<double>(nCount)) : 0.0;
}

double CSoundTestBed::CrossingsPerSecond(const std::vector<int16_t>& aFrames)
{
    // With a margin around zero, so that the mixer's dither in silence counts for nothing.
    constexpr int MARGIN = 64;
    int nCrossings = 0;
    bool bBelow = false;
    // Reads channel 0 only and counts a rise from below -64 to above 64, so a steady tone counts
    // once per period and the result is near its frequency in Hz. The samples -100, 10, 100 count
    // one; -100, 10, -100 count none.
    for (size_t i = 0; i < aFrames.size(); i += 2)
    {
        if (aFrames[i] < -MARGIN)
            bBelow = true;
        else if (bBelow && aFrames[i] > MARGIN)
        {
            ++nCrossings;
            bBelow = false;
        }
    }
    const double dSeconds = static_cast<double>(aFrames.size() / 2) / MIX_RATE;
    return dSeconds > 0.0 ? nCrossings / dSeconds : 0.0;
}
