// castelon-script: compiles and runs mission scripts outside the game, for script writers.
//
//   castelon-script compile <file.dsc>...
//       loads each script as the game would (its ".csc" cache written or used); exit code 1 when
//       any entry was written to "Error.log".
//   castelon-script run <file.dsc> [--frames N] [--save F] [--resume F] [--budget N]
//       runs to the first wait, then resumes once a frame, for N frames (until main returns when
//       no count is given). --save writes the script's state after the last frame; --resume starts
//       from such a state instead of the source. --budget ends a run that goes N operators
//       without a wait (exit code 3).
//
// The game's callbacks are stubs here: each prints "name(arg, arg)" and returns "". They are
// registered under the game's names in the game's order, so the caches are the game's.

#include "core/CBinaryFile.h"
#include "script/CScript.h"
#include "script/ScriptCallbackNames.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

std::string StubCallback(CScript&, void* pUser, std::vector<std::string>& aArguments)
{
    std::string sLine = static_cast<const char*>(pUser);
    sLine += "(";
    for (size_t i = 0; i < aArguments.size(); ++i)
    {
        if (i > 0)
            sLine += ", ";
        sLine += aArguments[i];
    }
    sLine += ")\n";
    std::fwrite(sLine.data(), 1, sLine.size(), stdout);
    return std::string();
}

void PrintTrace(void*, const std::string& sLine)
{
    std::fwrite(sLine.data(), 1, sLine.size(), stdout);
}

void PrepareScript(CScript& script)
{
    for (const char* pszName : SCRIPT_CALLBACK_NAMES)
        script.RegisterExternal(pszName, StubCallback, const_cast<char*>(pszName));
    script.SetTraceSink(PrintTrace, nullptr);
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: castelon-script compile <file.dsc>...\n"
                 "       castelon-script run <file.dsc> [--frames N] [--save F] [--resume F] [--budget N]\n");
    return 2;
}

bool ReadNumber(const char* pszText, long long& nValue)
{
    char* pEnd = nullptr;
    nValue = std::strtoll(pszText, &pEnd, 10);
    return pEnd != pszText && *pEnd == '\0' && nValue >= 0;
}

int Compile(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    int nResult = 0;
    for (int i = 2; i < argc; ++i)
    {
        CScript script;
        PrepareScript(script);
        if (!script.Load(argv[i]))
        {
            std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
            nResult = 2;
            continue;
        }
        if (script.GetReportCount() > 0)
        {
            std::fprintf(stderr, "%s: %d entries written to Error.log\n", argv[i], script.GetReportCount());
            if (nResult == 0)
                nResult = 1;
        }
    }
    return nResult;
}

int RunScript(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const char* pszSource = argv[2];
    long long nFrames = -1;
    long long nBudget = -1;
    const char* pszSave = nullptr;
    const char* pszResume = nullptr;
    for (int i = 3; i < argc; ++i)
    {
        if (i + 1 >= argc)
            return Usage();
        if (std::strcmp(argv[i], "--frames") == 0)
        {
            if (!ReadNumber(argv[++i], nFrames))
                return Usage();
        }
        else if (std::strcmp(argv[i], "--budget") == 0)
        {
            if (!ReadNumber(argv[++i], nBudget))
                return Usage();
        }
        else if (std::strcmp(argv[i], "--save") == 0)
            pszSave = argv[++i];
        else if (std::strcmp(argv[i], "--resume") == 0)
            pszResume = argv[++i];
        else
            return Usage();
    }

    CScript script;
    PrepareScript(script);
    if (pszResume != nullptr)
    {
        CBinaryFile file;
        if (!file.Open(pszResume, CBinaryFile::OPEN_READ) || !script.SaveLoad(file, false))
        {
            std::fprintf(stderr, "%s: not a saved script\n", pszResume);
            return 2;
        }
    }
    else if (!script.Load(pszSource))
    {
        std::fprintf(stderr, "%s: cannot be read\n", pszSource);
        return 2;
    }

    int nResult = 0;
    for (long long nFrame = 0; nFrames < 0 || nFrame < nFrames; ++nFrame)
    {
        bool bOutOfBudget = false;
        const int nNext = nBudget >= 0 ? script.Run(nBudget, bOutOfBudget) : script.Run();
        std::fflush(stdout);
        if (bOutOfBudget)
        {
            std::fprintf(stderr, "%s: %lld operators without a wait\n", pszSource, nBudget);
            nResult = 3;
            break;
        }
        if (nNext == 0)
            break;
    }
    if (pszSave != nullptr)
    {
        CBinaryFile file;
        if (!file.Open(pszSave, CBinaryFile::OPEN_WRITE) || !script.SaveLoad(file, true) || !file.Close())
        {
            std::fprintf(stderr, "%s: cannot be written\n", pszSave);
            return 2;
        }
    }
    return nResult;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "compile") == 0)
        return Compile(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0)
        return RunScript(argc, argv);
    return Usage();
}
