/*
 * Loads a WAV file into memory and turns its samples into a device buffer on demand. The
 * constructor reads the file at once; GetBuffer gives the samples to the device and frees them
 * here, so a buffer wanted after ReleaseBuffer costs another read. The byte count and the format
 * stay behind, which keeps the duration available without samples. Age and the user count together
 * decide when the buffer goes.
 */
#include "audio/CWaveStream.h"

#include "platform/AudioDevice.h"
#include "platform/FileSystem.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Names come from effect definitions and saved games: they stay inside "Data\Sounds\".
bool IsSafeName(const CStr& strName)
{
    const std::string name = strName.GetString();
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos)
        return false;
    // Compares whole path components: "a\..\b" is refused, while "a..b" passes because no
    // component equals "..".
    size_t nStart = 0;
    while (nStart <= name.size())
    {
        size_t nEnd = name.find_first_of("\\/", nStart);
        if (nEnd == std::string::npos)
            nEnd = name.size();
        if (name.compare(nStart, nEnd - nStart, "..") == 0)
            return false;
        nStart = nEnd + 1;
    }
    return true;
}

bool ReadWholeFile(const std::string& strPath, std::vector<uint8_t>& aBytes)
{
    FILE* pFile = Platform::OpenFile(strPath, "rb");
    if (pFile == nullptr)
        return false;
    // The reader refuses anything beyond its data bound anyway; reading stops a little past it.
    constexpr size_t MAX_FILE = WaveFormat::MAX_DATA_BYTES + 4096;
    uint8_t aChunk[65536];
    size_t nRead = 0;
    // The size is tested after the read, so the result ends at most one chunk past MAX_FILE and
    // the chunk read beyond that is dropped.
    while ((nRead = std::fread(aChunk, 1, sizeof(aChunk), pFile)) > 0 && aBytes.size() <= MAX_FILE)
        aBytes.insert(aBytes.end(), aChunk, aChunk + nRead);
    std::fclose(pFile);
    return true;
}
} // namespace

CWaveStream::CWaveStream(const CStr& strName)
    : m_strName(strName), m_nDataSize(0), m_nBuffer(0), m_nUsers(0), m_nMostUsers(0), m_dLifetime(0.0),
      m_bLoaded(false)
{
    Load();
}

CWaveStream::~CWaveStream() = default;

bool CWaveStream::Load()
{
    m_bLoaded = false;
    m_Data = WaveFormat::SWaveData();
    if (!IsSafeName(m_strName))
    {
        std::fprintf(stderr, "Sound: refused the file name \"%s\": it must stay inside Data\\Sounds\n",
                     m_strName.GetString());
        // A size of 0 is final: GetBuffer returns before it would call Load again, so a refused
        // file is neither retried nor logged twice.
        m_nDataSize = 0;
        return false;
    }
    const std::string strPath = std::string("Data\\Sounds\\") + m_strName.GetString();
    std::vector<uint8_t> aBytes;
    if (!ReadWholeFile(strPath, aBytes))
    {
        std::fprintf(stderr, "Sound: cannot open \"%s\"\n", strPath.c_str());
        m_nDataSize = 0;
        return false;
    }
    std::string strError;
    if (!WaveFormat::ReadWave(aBytes.data(), aBytes.size(), m_Data, strError))
    {
        std::fprintf(stderr, "Sound: \"%s\" is not played: %s\n", strPath.c_str(), strError.c_str());
        m_nDataSize = 0;
        return false;
    }
    // Kept apart from the vector, which GetBuffer empties.
    m_nDataSize = static_cast<uint32_t>(m_Data.m_aSamples.size());
    m_bLoaded = true;
    return true;
}

float CWaveStream::GetDuration() const
{
    // Also guards the division. For example, 176400 bytes at 88200 bytes per second last 2
    // seconds.
    if (m_nDataSize == 0 || m_Data.m_Format.m_nAvgBytesPerSec == 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(m_nDataSize) / m_Data.m_Format.m_nAvgBytesPerSec);
}

uint32_t CWaveStream::GetBuffer(Platform::CAudioDevice* pDevice)
{
    // Asking for an existing buffer counts as a use and restarts its 120 seconds.
    if (m_nBuffer != 0 || pDevice == nullptr || m_nDataSize == 0)
    {
        if (m_nBuffer != 0)
            m_dLifetime = 120.0;
        return m_nBuffer;
    }
    // The samples were handed to an earlier device and freed: read them again.
    if (!m_bLoaded && !Load())
        return 0;
    Platform::SAudioFormat format{m_Data.m_Format.m_nSamplesPerSec, m_Data.m_Format.m_nChannels,
                                  m_Data.m_Format.m_nBitsPerSample};
    format.m_nFormatTag = m_Data.m_Format.m_nFormatTag;
    // ADPCM's first extra word is the sample frames of a block.
    if (m_Data.m_aExtra.size() >= 2)
        format.m_nSamplesPerBlock = static_cast<uint16_t>(m_Data.m_aExtra[0] | m_Data.m_aExtra[1] << 8);
    m_dLifetime = 120.0;
    m_nBuffer = pDevice->CreateBuffer(format, m_Data.m_aSamples.data(), m_Data.m_aSamples.size());
    if (m_nBuffer != 0)
    {
        // The device keeps its own copy: ours would only double the memory.
        std::vector<uint8_t>().swap(m_Data.m_aSamples);
        // Makes the next GetBuffer after a release read the file again. When the device gives no
        // buffer, samples and flag stay, and the next call tries again without reading.
        m_bLoaded = false;
    }
    return m_nBuffer;
}

void CWaveStream::ReleaseBuffer(Platform::CAudioDevice* pDevice)
{
    if (m_nBuffer != 0 && pDevice != nullptr)
        pDevice->DeleteBuffer(m_nBuffer);
    // Forgotten even without a device, so a later device gets a buffer of its own.
    m_nBuffer = 0;
}

void CWaveStream::Age(double dt, Platform::CAudioDevice* pDevice)
{
    if (m_nBuffer == 0)
        return;
    m_dLifetime -= dt;
    if (m_dLifetime > 0.0)
        return;
    // Held at 0 while sounds use the file, so the buffer goes at the first Age after the last user
    // leaves, unless GetBuffer renewed the time.
    m_dLifetime = 0.0;
    // A sound that uses the file may be playing it: the buffer stays while any does.
    if (m_nUsers <= 0)
        ReleaseBuffer(pDevice);
}

void CWaveStream::AddUser()
{
    ++m_nUsers;
    if (m_nUsers > m_nMostUsers)
        m_nMostUsers = m_nUsers;
}
