#pragma once

#include "audio/WaveFormat.h"
#include "core/CStr.h"

#include <cstdint>

namespace Platform
{
class CAudioDevice;
}

// One entry of the sound manager's WAV cache: the file's format and its samples, read on first
// use, and the device buffer made from them. The samples are freed once the device holds them;
// the device buffer goes 120 s after its last use while no sound uses the file, and is made again
// from the file when wanted. The header stays for the program's life. Counts the sounds that use
// it.
class CWaveStream
{
public:
    // Reads "Data\Sounds\" + the name. A missing or unusable file leaves the entry without
    // samples (GetDuration 0) and logs why once.
    explicit CWaveStream(const CStr& strName);
    ~CWaveStream();
    CWaveStream(const CWaveStream&) = delete;
    CWaveStream& operator=(const CWaveStream&) = delete;

    const CStr& GetName() const { return m_strName; }
    bool IsUsable() const { return m_nDataSize > 0; }
    // Seconds of sound; 0 without a usable file.
    float GetDuration() const;
    uint32_t GetDataSize() const { return m_nDataSize; }
    const WaveFormat::SWaveFormatChunk& GetFormat() const { return m_Data.m_Format; }
    // The format record as kept (18 bytes + the extra of a compressed format).
    size_t GetFormatRecordSize() const { return m_Data.GetFormatRecordSize(); }
    bool HasBuffer() const { return m_nBuffer != 0; }
    // Seconds before an unused buffer is dropped.
    double GetLifetime() const { return m_dLifetime; }
    // Counts the lifetime down by dt; an unused buffer whose lifetime ran out goes.
    void Age(double dt, Platform::CAudioDevice* pDevice);
    // The device buffer of the samples, made on first use; 0 when there is none.
    uint32_t GetBuffer(Platform::CAudioDevice* pDevice);
    // The device goes away: its buffer with it. The samples must be read again for a new one.
    void ReleaseBuffer(Platform::CAudioDevice* pDevice);

    void AddUser();
    void RemoveUser() { --m_nUsers; }
    int GetUsers() const { return m_nUsers; }
    int GetMostUsers() const { return m_nMostUsers; }

private:
    bool Load();

    CStr m_strName;
    WaveFormat::SWaveData m_Data;
    uint32_t m_nDataSize;
    uint32_t m_nBuffer;
    int32_t m_nUsers;
    int32_t m_nMostUsers;
    double m_dLifetime;
    bool m_bLoaded; // the samples are in m_Data (or were handed to the buffer)
};
