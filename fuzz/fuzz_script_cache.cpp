// A compiled script cache (".csc") read by the script loader beside its source, then run for a few
// bounded frames. The input's source time is set to the source's, so that the checks of the
// operators are reached; a refused cache makes the loader compile the source. Nothing may crash,
// hang or leak.

#include "FuzzSupport.h"
#include "ScriptFuzz.h"

#include <cstring>

namespace
{

std::string g_sSource;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    // A small source: every refused input compiles it.
    const std::string sSource = "main() { x = 1; while (x < 3) { x++; wait; } trace(x); }\n";
    g_sSource = Fuzz::WriteFile("Fuzz.dsc", reinterpret_cast<const uint8_t*>(sSource.data()), sSource.size());
    for (const char* pszName : {"Language", "Errors", "Loop"})
    {
        const std::string sSample = Fuzz::ReadFile(std::string("Data/Scripts/Samples/") + pszName + ".dsc");
        const std::string sPath =
            Fuzz::WriteFile((std::string(pszName) + ".dsc").c_str(),
                            reinterpret_cast<const uint8_t*>(sSample.data()), sSample.size());
        CScript script;
        ScriptFuzz::Prepare(script);
        if (script.Load(sPath.c_str()))
            Fuzz::AddSeed(pszName, Fuzz::ReadFile(sPath.substr(0, sPath.size() - 3) + "csc"));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::string sBytes(reinterpret_cast<const char*>(pData), nSize);
    if (sBytes.size() >= 12)
    {
        const int64_t nTime = CScript::GetSourceFileTime(g_sSource.c_str());
        std::memcpy(sBytes.data() + 4, &nTime, 8);
    }
    Fuzz::WriteFile("Fuzz.csc", reinterpret_cast<const uint8_t*>(sBytes.data()), sBytes.size());
    CScript script;
    ScriptFuzz::Prepare(script);
    if (script.Load(g_sSource.c_str()))
        ScriptFuzz::RunBounded(script);
    return 0;
}
