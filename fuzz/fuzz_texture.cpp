// A texture made from a whole image file in memory on the null device: decoded by the kind its
// first bytes tell, resized to powers of two, colour-keyed and mip-mapped, as the texture cache
// does with every picture of the texture pack.

#include "FuzzImage.h"
#include "FuzzSupport.h"
#include "app/CApp.h"
#include "render/D3DWrapper.h"
#include "render/ImageDecoder.h"
#include "render/TextureFromMemory.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddPackSeeds("Data\\Textures.res", ".dds");
    Fuzz::AddPackSeeds("Data\\Textures.res", "ramp.tga");
    // A run-length encoded TGA: the logo's first frame, a loose texture.
    const std::string logo = Fuzz::ReadFile("Data/Textures/Overhead/logoAni800/Logo_00000.tga");
    if (!logo.empty())
        Fuzz::AddSeed("logo-frame-rle", logo);
    Fuzz::AddSeed("made-png", MakePngSeed(5, 3));
    Fuzz::AddSeed("made-jpeg", MakeJpegSeed(9, 7, false));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CApp* pApp = Fuzz::App();
    if (pApp->m_pD3DWrapper == nullptr)
    {
        pApp->m_pD3DWrapper = new D3DWrapper;
        if (!pApp->m_pD3DWrapper->CreateDevice(-1, -1))
            std::abort();
    }
    SImageInfo info;
    IDirect3DTexture9* pTexture = nullptr;
    const uint32_t dwColorKey = nSize > 0 && (pData[nSize - 1] & 1) ? 0xFF000000u : 0u;
    if (SUCCEEDED(CreateTextureFromFileInMemory(pApp->m_pD3DWrapper->m_pDevice, pData, nSize, D3DFMT_A8R8G8B8,
                                                dwColorKey, &info, &pTexture)))
        pTexture->Release();
    return 0;
}
