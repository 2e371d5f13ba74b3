#pragma once

class CBinaryFile;

// The water of the loaded area; created by the first area load and kept.
class CNeptune
{
public:
    CNeptune();
    ~CNeptune();

    void Init();
    // Re-reads the area's water bodies.
    void LoadWater();
    // Each does nothing unless the world's water switch is on.
    void Update(bool bDrawWater);
    void Render(bool bDrawWater);
    void OnDeviceLost();
    void OnDeviceReset();

    // Its section of a saved game: the water comes from the area; nothing is stored yet.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
