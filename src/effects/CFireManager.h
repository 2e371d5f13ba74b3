#pragma once

#include <cstdint>

class CBinaryFile;

// The running effects of the world; created by the world's initialisation and kept. Fires are
// drawn as things by the main grid's render pass.
class CFireManager
{
public:
    CFireManager();
    ~CFireManager();

    void Init();
    void Update();
    void ReleaseBuffers();
    void OnDeviceReset();

    // Its section of a saved game: this form keeps no settings of its own.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // Multiplies every running effect's level-of-detail factors.
    float m_fDensityFactor = 1.0f;
    // The effects quality: 0, 1 or 2.
    int32_t m_nQuality = 1;
};
