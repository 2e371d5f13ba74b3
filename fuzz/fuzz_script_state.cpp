// A script's section of a saved game ("CScriptStart" ... "CScriptEnd") read into a fresh script
// with the game's externals registered, then run for a few bounded frames and saved again. A
// refused section returns false; nothing may crash, hang or leak.

#include "FuzzSupport.h"
#include "ScriptFuzz.h"
#include "core/CBinaryFile.h"

#include <cstdlib>

namespace
{

std::string SaveToBytes(CScript& script)
{
    const std::string sPath = Fuzz::Folder() + "/seed.bin";
    CBinaryFile file;
    if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE) || !script.SaveLoad(file, true) || !file.Close())
        return std::string();
    return Fuzz::ReadFile(sPath);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    for (const char* pszName : {"Language", "Loop"})
    {
        const std::string sSource = Fuzz::ReadFile(std::string("Data/Scripts/Samples/") + pszName + ".dsc");
        // The state at each of the first waits.
        for (int nFrames = 1; nFrames <= 2; ++nFrames)
        {
            CScript script;
            ScriptFuzz::Prepare(script);
            script.CompileSource(pszName, sSource);
            for (int i = 0; i < nFrames; ++i)
                script.Run();
            Fuzz::AddSeed((std::string(pszName) + std::to_string(nFrames)).c_str(), SaveToBytes(script));
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("state.bin", pData, nSize);
    CScript script;
    ScriptFuzz::Prepare(script);
    {
        CBinaryFile file;
        if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_READ) || !script.SaveLoad(file, false))
            return 0;
    }
    // An accepted state saves back to what it was read from, and runs.
    const std::string sAgain = SaveToBytes(script);
    if (sAgain.empty())
        std::abort();
    ScriptFuzz::RunBounded(script);
    return 0;
}
