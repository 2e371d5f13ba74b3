#pragma once

#include <cstdint>

class CBinaryFile;

// The sky with sun, moons and clouds; created by the world's initialisation and kept.
class CSky
{
public:
    CSky();
    ~CSky();

    void Init();
    void Update();
    void Render();
    void OnDeviceLost();
    void OnDeviceReset();

    uint32_t m_dwBackgroundColor; // packed ARGB; the frame is cleared with it
    bool m_bUnderground;          // area key "Underground": no wind

    // Its section of a saved game: the sky comes from the area; nothing is stored yet.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
