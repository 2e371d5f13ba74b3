#pragma once

// The null adapter: answers from the description it was given and makes null devices.
// Internal; made by Direct3DCreate9Null.

#include "platform/d3d9/CD3D9Adapter.h"

namespace Platform
{

class CNullAdapter9 : public CD3D9Adapter
{
public:
    using CD3D9Adapter::CD3D9Adapter;

protected:
    ~CNullAdapter9() override = default;
    CD3D9DeviceBase* NewDevice(void* hFocusWindow, uint32_t dwBehaviorFlags) override;
};

} // namespace Platform
