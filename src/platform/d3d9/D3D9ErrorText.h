#pragma once

// Texts of device result codes, for the fatal-error box ("Direct3D error: 0x%X\n%s\n%s").

#include "platform/d3d9/ComTypes.h"

namespace Platform
{

// The code's name and a short explanation, or "Unknown error" for a code outside the table.
// Never null; the text is static.
const char* GetD3DErrorText(HRESULT hr);

} // namespace Platform
