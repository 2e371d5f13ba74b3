#pragma once

#include <cstdint>

class CBinaryFile;

class CLandscape;

// The positional sounds of the loaded area; created by each area load.
class CSoundEmitterRegistry
{
public:
    CSoundEmitterRegistry();
    ~CSoundEmitterRegistry();

    // Sizes its spatial tree for the terrain.
    void SetDepthFromLandscape(const CLandscape* pLandscape);
    void Update();
    // Before its deletion at a world clear.
    void ResetLevel();
    int GetEmitterCount() const { return m_nEmitters; }

    int32_t m_nDepth;
    int32_t m_nEmitters;

    // Its section of a saved game: this form holds no emitters.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
