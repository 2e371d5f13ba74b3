#pragma once

// The water level where there is no water.
constexpr float NO_WATER_LEVEL = -1.0e30f;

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
    // The water surface's height at the position's x and y; far below any ground where there is no
    // water (this form loads no water bodies).
    float GetWaterLevel(float fX, float fY) const;

    // Its section of a saved game: the water comes from the area; nothing is stored yet.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
