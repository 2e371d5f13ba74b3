// The mission scripts: compiling, loading from the compiled cache, the machine's loops against
// Lua 5.4 doing the same, the evaluator among many variables, arrays, and a save and resume.

#include "BenchTempFolder.h"
#include "core/CBinaryFile.h"
#include "script/CScript.h"
#include "script/ScriptCallbackNames.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

std::string NoOp(CScript&, void*, std::vector<std::string>&)
{
    return std::string();
}

void DropText(void*, const std::string&) {}

void Prepare(CScript& script)
{
    for (const char* pszName : SCRIPT_CALLBACK_NAMES)
        script.RegisterExternal(pszName, NoOp, nullptr);
    script.SetTraceSink(DropText, nullptr);
    script.SetReportSink(DropText, nullptr);
}

// About nLines lines of functions with loops, calls, arrays and labels.
std::string GenerateSource(int nLines)
{
    std::string sSource;
    int nFunctions = 0;
    for (int nLine = 0; nLine < nLines; nLine += 12, ++nFunctions)
    {
        const std::string sIndex = std::to_string(nFunctions);
        sSource += "Work" + sIndex + "(count, out)\n{\n";
        sSource += "    total = 0;\n";
        sSource += "    for (i = 0; i < count; i++)\n    {\n";
        sSource += "        values[i] = i * " + sIndex + " + (i % 3 == 0 ? 1 : 2);\n";
        sSource += "        total = total + values[i];\n    }\n";
        sSource += "    while (total > 100) total = total / 2;\n";
        sSource += "again" + sIndex + ":\n";
        sSource +=
            "    if (total < 5) { total++; goto again" + sIndex + "; } else out = StrAdd(\"t\", total);\n";
        sSource += "    return total;\n}\n";
    }
    sSource += "main()\n{\n";
    for (int i = 0; i < nFunctions; ++i)
        sSource += "    r = Work" + std::to_string(i) + "(10, o);\n";
    sSource += "}\n";
    return sSource;
}

void BM_CompileScript(benchmark::State& state)
{
    const std::string sSource = GenerateSource(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        CScript script;
        Prepare(script);
        script.CompileSource("Bench.dsc", sSource);
        benchmark::DoNotOptimize(script.GetOperators().size());
    }
}
BENCHMARK(BM_CompileScript)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_LoadCache(benchmark::State& state)
{
    CBenchTempFolder folder("castelon-bench-script");
    folder.Write("Bench.dsc", GenerateSource(static_cast<int>(state.range(0))));
    const std::string sPath = folder.Path("Bench.dsc");
    {
        CScript script;
        Prepare(script);
        script.Load(sPath.c_str());
    }
    for (auto _ : state)
    {
        CScript script;
        Prepare(script);
        script.Load(sPath.c_str());
        benchmark::DoNotOptimize(script.GetOperators().size());
    }
    std::remove(folder.Path("Bench.csc").c_str());
}
BENCHMARK(BM_LoadCache)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The loops of the two machines do the same million additions of the same values, and each
// result is checked against the sum: nothing can be optimised away unseen. The script's integers
// are 32 bits wide and wrap; Lua's are 64: the script's sum is the low 32 bits of Lua's. Both read
// and write named variables (the script's live in its variable table, Lua's globals in _ENV); each
// iteration also makes the machine and compiles its loop, which are small beside the loop.
constexpr int64_t LOOP_SUM = 999999LL * 1000000LL / 2;

void BM_ScriptLoop(benchmark::State& state)
{
    std::string sSum, sCount;
    for (auto _ : state)
    {
        CScript script;
        Prepare(script);
        script.CompileSource("Loop.dsc", "main() { s = 0; for (i = 0; i < 1000000; i++) s = s + i; }");
        script.Run();
        sSum = script.GetVariable("s");
        sCount = script.GetVariable("i");
        benchmark::DoNotOptimize(sSum);
    }
    if (sSum != std::to_string(static_cast<int32_t>(static_cast<uint32_t>(LOOP_SUM))) || sCount != "1000000")
        state.SkipWithError(("the script's loop ended with s = " + sSum + ", i = " + sCount).c_str());
}
BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond);

void BM_LuaLoop(benchmark::State& state)
{
    lua_Integer nSum = 0, nCount = 0;
    for (auto _ : state)
    {
        lua_State* pLua = luaL_newstate();
        luaL_openlibs(pLua);
        // Globals, as the script's variables are.
        luaL_dostring(pLua, "s = 0 i = 0 while i < 1000000 do s = s + i i = i + 1 end");
        lua_getglobal(pLua, "s");
        nSum = lua_tointeger(pLua, -1);
        lua_getglobal(pLua, "i");
        nCount = lua_tointeger(pLua, -1);
        benchmark::DoNotOptimize(nSum);
        lua_close(pLua);
    }
    if (nSum != LOOP_SUM || nCount != 1000000)
        state.SkipWithError("Lua's loop ended with another sum or count");
}
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond);

void BM_Evaluate(benchmark::State& state)
{
    CScript script;
    Prepare(script);
    script.CompileSource("Evaluate.dsc", "main() { wait; }");
    for (int i = 0; i < 1000; ++i)
        script.SetVariable(("v" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    script.SetVariable("a", "12");
    script.SetVariable("b", "-7");
    script.SetVariable("c", "9");
    for (auto _ : state)
        benchmark::DoNotOptimize(script.Evaluate("a * 3 + b - (c > 4 ? 1 : 0)"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Evaluate);

void BM_ArrayLoop(benchmark::State& state)
{
    const std::string sCount = std::to_string(state.range(0));
    const std::string sSource = "main() { for (i = 0; i < " + sCount +
                                "; i++) a[i] = i; s = 0; for (i = 0; i < " + sCount +
                                "; i++) s = s + a[i]; }";
    for (auto _ : state)
    {
        CScript script;
        Prepare(script);
        script.CompileSource("Array.dsc", sSource);
        script.Run();
        benchmark::DoNotOptimize(script.GetVariable("s"));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ArrayLoop)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SaveResume(benchmark::State& state)
{
    CBenchTempFolder folder("castelon-bench-script");
    const std::string sPath = folder.Path("State.bin");
    CScript script;
    Prepare(script);
    script.CompileSource(
        "Resume.dsc", "Pause(n) { wait; n = n + 1; wait; }\n"
                      "main() { for (i = 0; i < 1000; i++) v[i] = StrAdd(\"value \", i); k = 1; Pause(k); }");
    script.Run();
    for (auto _ : state)
    {
        {
            CBinaryFile file;
            file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE);
            script.SaveLoad(file, true);
            file.Close();
        }
        CScript resumed;
        Prepare(resumed);
        CBinaryFile file;
        file.Open(sPath.c_str(), CBinaryFile::OPEN_READ);
        resumed.SaveLoad(file, false);
        benchmark::DoNotOptimize(resumed.Run());
    }
    std::remove(sPath.c_str());
}
BENCHMARK(BM_SaveResume)->Unit(benchmark::kMicrosecond);

} // namespace
