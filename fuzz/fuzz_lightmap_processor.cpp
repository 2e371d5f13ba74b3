// The lightmap processor's saved sections: a dirty tree ("CDirtyTree") read into a stage of a small
// two-stage lightmap, then the processor's own section ("CLightmapProcessor"). Whatever loads is then
// worked off with steps, counted, and saved again.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightFileWriter.h"
#include "lightmaps/LightmapsStorage.h"

#include <vector>

namespace
{

// Two stages of 24 × 24 lumels.
const std::string& GetLightFile()
{
    // The file is built on the first call; later calls, one for each input, only return its path.
    static const std::string s_Path = []
    {
        SLightFileContent content;
        content.m_nTileSide = 14;
        content.m_nTiles = 2;
        content.m_aStages = {{6.0, 6.0}, {18.0, 18.0}};
        const int32_t R = content.GetResolution();
        // Each stage has one flat value, 70 for the first and 120 for the second, with three bytes
        // to a lumel.
        for (int s = 0; s < 2; ++s)
            content.m_aaLighting.push_back(std::vector<uint8_t>(size_t(R) * R * 3, uint8_t(70 + 50 * s)));
        content.m_aBase.assign(size_t(R) * R * 3, 128);
        std::vector<uint8_t> aBytes;
        std::string sError;
        EncodeLightFile(content, aBytes, sError);
        return Fuzz::WriteFile("processor.light", aBytes.data(), aBytes.size());
    }();
    return s_Path;
}

// True means the storage has a processor, so callers may dereference GetProcessor() without a
// check of their own.
bool Prepare(LightmapsStorage& storage)
{
    // No clock, no world: every step runs until its work is done.
    g_LightmapProcessorLinks = SLightmapProcessorLinks();
    if (!storage.LoadFile(GetLightFile().c_str()))
        return false;
    storage.SetDefaultAreaParameters();
    storage.SetShadowQuality(0);
    storage.Init(nullptr);
    return storage.GetProcessor() != nullptr;
}

// The order is the file's layout: stage 0's tree, then the processor. The fuzz target reads them
// back in the same order. Prepare must have succeeded on the storage.
void SaveBoth(LightmapsStorage& storage, const std::string& path)
{
    CBinaryFile file(path.c_str(), CBinaryFile::OPEN_WRITE);
    storage.GetStage(0)->GetDirtyTree().SaveLoad(file, true);
    storage.GetProcessor()->SaveLoad(file, true);
    file.Close();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    LightmapsStorage storage;
    if (!Prepare(storage))
        return 0;
    const std::string path = Fuzz::Folder() + "/seed-processor.bin";
    SaveBoth(storage, path);
    Fuzz::AddSeed("made-idle", Fuzz::ReadFile(path));
    CLightmapProcessor& processor = *storage.GetProcessor();
    // The second rectangle lies inside the first, so the seed comes from overlapping requests. The
    // idle seed has already been read into memory, so its file can be overwritten below.
    processor.InvalidateRect(0, {0, 0, 24, 24});
    processor.InvalidateRect(0, {3, 5, 9, 20});
    processor.MarkCasterDirty(CVector3(10.0f, 10.0f, 0.0f), CMatrix3(), CVector3(0.1f, 0.1f, 0.1f));
    processor.StartPiece();
    SaveBoth(storage, path);
    Fuzz::AddSeed("made-mid-piece", Fuzz::ReadFile(path));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    // A new storage for each input keeps work left by one input out of the next.
    LightmapsStorage storage;
    if (!Prepare(storage))
        return 0;
    const std::string path = Fuzz::WriteFile("processor.bin", pData, nSize);
    bool bLoaded = false;
    {
        CBinaryFile file(path.c_str(), CBinaryFile::OPEN_READ);
        // The processor's section starts where the tree's ends, so it is read only if the tree
        // loaded.
        bLoaded = storage.GetStage(0)->GetDirtyTree().SaveLoad(file, false) &&
                  storage.GetProcessor()->SaveLoad(file, false);
    }
    // A refused load does not end the run: the calls below must also cope with whatever state it
    // left behind.
    CLightmapProcessor& processor = *storage.GetProcessor();
    int32_t nExpanded = 0;
    storage.GetStage(0)->GetDirtyTree().CountDirty(2, 16, &nExpanded);
    processor.IsReady(12.0 * 3600.0);
    // At most four steps run, fewer if the work runs out, so an input that leaves much work cannot
    // hold up the fuzzer.
    for (int i = 0; i < 4 && processor.HasWork(); ++i)
        processor.Step();
    if (bLoaded)
        SaveBoth(storage, Fuzz::Folder() + "/processor-again.bin");
    return 0;
}
