// A mission script's source text, compiled, linked and run for a few bounded frames. Nothing may
// crash, hang or leak, however broken the text.

#include "FuzzSupport.h"
#include "ScriptFuzz.h"

#include <string_view>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    // The seeds are the sample scripts (scripts/fuzz.sh).
    Fuzz::Init(pArgc, pArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CScript script;
    ScriptFuzz::Prepare(script);
    script.CompileSource("Fuzz.dsc", std::string_view(reinterpret_cast<const char*>(pData), nSize));
    ScriptFuzz::RunBounded(script);
    return 0;
}
