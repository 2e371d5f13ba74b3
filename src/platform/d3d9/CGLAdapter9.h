#pragma once

// The OpenGL adapter: its description comes from the window system (modes) and from a probe
// context on a hidden window (renderer, limits, formats). Internal; made by Direct3DCreate9GL.

#include "platform/d3d9/CD3D9Adapter.h"

namespace Platform
{

class CGLAdapter9 : public CD3D9Adapter
{
public:
    using CD3D9Adapter::CD3D9Adapter;

    // Probes the driver; null when no usable OpenGL context can be made.
    static CGLAdapter9* Create(const SAdapterRestriction& restriction = SAdapterRestriction());

protected:
    ~CGLAdapter9() override = default;
    CD3D9DeviceBase* NewDevice(void* hFocusWindow, uint32_t dwBehaviorFlags) override;
};

} // namespace Platform
