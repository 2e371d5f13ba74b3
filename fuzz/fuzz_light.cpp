// An area's lightmap file: the reader on the null device (tile textures, base colour, stage
// stores), then every stage's texels rewritten from its store and its whole lighting read back.

#include "FuzzSupport.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightFileWriter.h"
#include "lightmaps/LightmapsStorage.h"
#include "platform/d3d9/D3D9.h"
#include "support/NullDevice.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

IDirect3DDevice9* GetDevice()
{
    static IDirect3DDevice9* s_pDevice = []
    {
        IDirect3D9* pD3D = nullptr;
        IDirect3DDevice9* pDevice = nullptr;
        Support::CreateNullDevice(64, 64, &pD3D, &pDevice);
        return pDevice;
    }();
    return s_pDevice;
}

void AddSeed(const char* pszName, SLightFileContent content)
{
    std::vector<uint8_t> aBytes;
    std::string sError;
    if (EncodeLightFile(content, aBytes, sError))
        Fuzz::AddSeed(pszName, aBytes.data(), aBytes.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    SLightFileContent content;
    content.m_nTileSide = 10;
    content.m_nTiles = 2;
    content.m_aStages = {{6.0, 6.0}, {18.0, 18.0}};
    const int32_t R = content.GetResolution();
    for (int s = 0; s < 2; ++s)
    {
        std::vector<uint8_t> aLight(size_t(R) * R * 3);
        for (size_t i = 0; i < aLight.size(); ++i)
            aLight[i] = uint8_t(50 + s * 60 + i % 37);
        content.m_aaLighting.push_back(aLight);
    }
    content.m_aBase.assign(size_t(R) * R * 3, 128);
    AddSeed("made-two-tiles", content);
    content.m_nBlockWidth = 8;
    content.m_nBlockHeight = 5;
    content.m_nTileSubsampling = 1;
    content.m_nBaseSubsampling = 2;
    content.m_nFormat = 23;
    AddSeed("made-blocks-565", content);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    // Lightmaps of a size a real area has are fine; the fuzzer's memory limit is not meant for
    // files that claim hundreds of megabytes of textures from a few bytes.
    SLightFileLayout layout;
    if (ParseLightFile(pData, nSize, layout, nullptr) && int64_t{layout.m_nTileSide} * layout.m_nTileSide *
                                                                 layout.m_nTiles * layout.m_nTiles *
                                                                 (layout.GetStageCount() + 1) >
                                                             (int64_t{1} << 22))
        return 0;
    const std::string path = Fuzz::WriteFile("fuzz.light", pData, nSize);
    LightmapsStorage storage;
    storage.SetDevice(GetDevice());
    if (storage.LoadFile(path.c_str()))
    {
        const int32_t R = storage.GetLightmapResolution();
        for (int s = 0; s < storage.GetStageCount(); ++s)
        {
            storage.SetRectPending({0, 0, R, R}, s);
            storage.FlushStageChanges(s);
            uint8_t* pLight = nullptr;
            int32_t nPitch = 0;
            bool bOwned = false;
            if (storage.GetStage(s)->GetRaster().ReadRect({0, 0, R, R}, &pLight, &nPitch, &bOwned) && bOwned)
                std::free(pLight);
        }
        int nA = -1, nB = -1;
        uint32_t nColor = 0;
        float fFactor = 0.0f;
        storage.GetStagesForTime(0.02, 43200.0, &nA, &nB, &nColor, &fFactor);
    }
    storage.Reset(true);
    return 0;
}
