// Adapters restricted to weaker devices: fewer texture units, no DXT1.

#include "platform/d3d9/D3D9.h"

#include <gtest/gtest.h>

namespace
{

// Restricts the null device's adapter description to two texture units without DXT1 and checks
// that the Direct3D object created from it reports both limits; the restriction has to be applied
// before the object is created.
TEST(D3D9AdapterRestriction, TakesAwayUnitsAndDxt1)
{
    SAdapterDescription desc = Platform::MakeNullAdapterDescription();
    Platform::SAdapterRestriction restriction;
    restriction.m_nMaxTextureUnits = 2;
    restriction.m_bNoDxt1 = true;
    Platform::RestrictAdapterDescription(desc, restriction);
    IDirect3D9* pD3D = Platform::Direct3DCreate9Null(D3D_SDK_VERSION, desc);
    ASSERT_NE(pD3D, nullptr);
    D3DCAPS9 caps;
    ASSERT_EQ(pD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxSimultaneousTextures, 2u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 2u);
    EXPECT_NE(pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
              D3D_OK);
    // DXT5 must still be accepted: the flag takes away one format, not compressed textures
    // altogether.
    EXPECT_EQ(pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5),
              D3D_OK);
    pD3D->Release();
}

} // namespace
