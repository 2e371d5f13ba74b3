#pragma once

#include "lights/CHaloLight.h"

#include <memory>

class CLightManager;
class CLightSource;

// The console's "TestLight": a device light with a halo where the camera looks at the ground,
// for trying the lighting and the halo without an effect file.
class CTestLight : public CHaloLight
{
public:
    CTestLight(CLightManager* pManager, CSunHalo* pHalo, const SHaloDesc* pDesc);
    ~CTestLight();
    CTestLight(const CTestLight&) = delete;
    CTestLight& operator=(const CTestLight&) = delete;

    // Moves the light, sets its colour (0 to 1) and reach, and queues its halo when it shines.
    void Place(const CVector3& vPosition, const CVector3& vColor, float fRange, float fIntensity);
    void Update();

    std::unique_ptr<CLightSource> m_pLight;
};
