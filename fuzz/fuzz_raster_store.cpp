// A compressed raster store's saved form, loaded into a store over a small set of tiles, then read
// whole and saved again (which commits every complete block).

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "lightmaps/CRasterStore.h"
#include "lightmaps/JpegCodec.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{

// With these sizes the picture is 2 by 2 tiles, and the right and bottom ones are cut short:
// 32x32, 16x32, 32x8 and 16x8.
constexpr int W = 48;
constexpr int H = 40;
constexpr int TILE = 32;

// The tiles' streams, made once.
const std::vector<std::vector<uint8_t>>& GetTileStreams()
{
    // Kept for the whole process, because InitStore hands out raw pointers into these vectors.
    static const std::vector<std::vector<uint8_t>> s_aStreams = []
    {
        std::vector<std::vector<uint8_t>> aStreams;
        std::vector<uint8_t> aPixels(size_t(W) * H * 3);
        // A row is 144 bytes and 144 * 7 % 251 is 4, so each row is the one above shifted by 4
        // (modulo 251) and no tile is flat.
        for (size_t i = 0; i < aPixels.size(); ++i)
            aPixels[i] = uint8_t(i * 7 % 251);
        for (int ty = 0; ty * TILE < H; ++ty)
            for (int tx = 0; tx * TILE < W; ++tx)
            {
                const int w = std::min(TILE, W - tx * TILE);
                const int h = std::min(TILE, H - ty * TILE);
                std::vector<uint8_t> aStream(size_t(w) * h * 4 + 2000);
                size_t nWritten = 0;
                // The source is the tile's top-left pixel inside the whole picture, so the pitch
                // stays that of a full row. Tile (1, 1) starts at byte (32 * 48 + 32) * 3 = 4704.
                JpegEncode(w, h, &aPixels[(size_t(ty) * TILE * W + size_t(tx) * TILE) * 3], W * 3, nullptr,
                           aStream.data(), aStream.size(), &nWritten, true, 0, 85);
                // InitStore passes size() as the stream's length, so the spare room must go.
                aStream.resize(nWritten);
                aStreams.push_back(aStream);
            }
        return aStreams;
    }();
    return s_aStreams;
}

// Seeds and inputs both go through here, so a saved seed is loaded into a store of the same size
// and tiles.
bool InitStore(CRasterStore& store)
{
    std::vector<SRasterTile> aTiles;
    for (const std::vector<uint8_t>& stream : GetTileStreams())
        aTiles.push_back({stream.data(), int32_t(stream.size())});
    return store.Init(W, H, 0, 85, TILE, TILE, aTiles.data());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CRasterStore store;
    if (!InitStore(store))
        return 0;
    // Whole blocks, a partial block and a region over the right edge.
    std::vector<uint8_t> aPixels(size_t(W) * H * 3, 90);
    store.WriteRect({0, 0, 32, 16}, aPixels.data(), W * 3, false);
    store.WriteRect({20, 20, 26, 31}, aPixels.data(), W * 3, false);
    store.WriteRect({40, 30, 48, 40}, aPixels.data(), W * 3, false);
    const std::string path = Fuzz::Folder() + "/seed-store.bin";
    {
        CBinaryFile file(path.c_str(), CBinaryFile::OPEN_WRITE);
        store.SaveLoad(file, true);
        file.Close();
    }
    Fuzz::AddSeed("made-store", Fuzz::ReadFile(path));
    // Written after the first save and across the tile border at x = 32, so the second seed holds
    // changes made on top of an already saved state.
    store.WriteRect({16, 16, 40, 24}, aPixels.data(), W * 3, false);
    {
        CBinaryFile file(path.c_str(), CBinaryFile::OPEN_WRITE);
        store.SaveLoad(file, true);
        file.Close();
    }
    Fuzz::AddSeed("made-store-twice", Fuzz::ReadFile(path));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    CRasterStore store;
    if (!InitStore(store))
        return 0;
    const std::string path = Fuzz::WriteFile("store.bin", pData, nSize);
    bool bLoaded = false;
    {
        CBinaryFile file(path.c_str(), CBinaryFile::OPEN_READ);
        bLoaded = store.SaveLoad(file, false);
    }
    // The read runs even when the load was refused. The pixels are freed here only if the store
    // reports them as handed over.
    uint8_t* pPixels = nullptr;
    int32_t nPitch = 0;
    bool bOwned = false;
    if (store.ReadRect({0, 0, W, H}, &pPixels, &nPitch, &bOwned) && bOwned)
        std::free(pPixels);
    if (bLoaded)
    {
        // A separate name keeps the input file as it was.
        CBinaryFile file((Fuzz::Folder() + "/store-again.bin").c_str(), CBinaryFile::OPEN_WRITE);
        store.SaveLoad(file, true);
        file.Close();
    }
    return 0;
}
