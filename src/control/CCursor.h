#pragma once

class CBinaryFile;

// The game cursor. This form draws nothing and picks nothing.
class CCursor
{
public:
    CCursor();
    ~CCursor();

    // Reads the cursor settings and loads the cursor kinds.
    void Init();
    void Update();
    void Render();
    // Called at the end of every state frame.
    void ClearPickCache();
    // Switches at once to the wait cursor (before long work, and before a saved game's picture).
    void ShowWait();
    // The hardware cursor's surface, released before a device reset and made again after it.
    void ReleaseDeviceResources();
    void CreateDeviceResources();

    // Its section of a saved game: this form has no state to keep.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
