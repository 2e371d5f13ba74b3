#pragma once

#include <cstdint>

class CBinaryFile;

class CThing;

// The dynamic lights and light spots of the world; created last by the world's initialisation and
// kept. This form knows only the four sky lights: every thing gets the ambient light level.
class CLightManager
{
public:
    static constexpr int SKY_LIGHTS = 4;

    CLightManager();
    ~CLightManager();

    void Init();
    // Light spots and the lights' debug display.
    void Render();
    // After a new terrain is loaded; Clear removes every light (world clear).
    void ResetForTerrain(int nFlags);
    void Clear(int nFlags);
    void OnDeviceLost();
    void OnDeviceReset();

    // The main grid's frame: start, light selection for each drawn thing, the lights applied
    // before a thing draws itself, the visible lights gathered once the ground is drawn, end
    // (releases the frame's light slots).
    void BeginFrame();
    void SelectLightsForThing(CThing* pThing);
    void ApplyLights(CThing* pThing);
    void CollectVisibleLights(float fRange);
    void EndFrame();
    // The thing's light level into its m_fLight.
    void UpdateThingLighting(CThing* pThing);

    // Light sources, the four sky lights included, and those visible in this frame.
    int GetLightCount() const { return SKY_LIGHTS; }
    int GetVisibleLightCount() const { return m_nVisibleLights; }

    // Its section of a saved game: the sky lights come from the area; nothing is stored yet.
    bool SaveLoad(CBinaryFile& file, bool bSave);

private:
    int32_t m_nSlots;
    int32_t m_nVisibleLights;
    float m_fAmbientLevel;
};
