#pragma once

class CBinaryFile;

// The sound manager. This form holds no sound buffers.
class CSoundManager
{
public:
    CSoundManager();
    ~CSoundManager();

    // Reads the debug settings and registers the console entries.
    void RegisterDebugVariables();
    // Per frame in every state.
    void Update();

    // Its section of a saved game: stores nothing.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
