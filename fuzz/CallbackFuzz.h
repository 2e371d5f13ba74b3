#pragma once

// What the callback fuzz targets share: a mission script spelt from the input (each byte pair picks
// a callback and its argument count, the following bytes pick each argument from a dictionary),
// run once through a manager's full callback table on an operator budget.

#include "FuzzSupport.h"
#include "script/CMissionScriptManager.h"
#include "script/CScript.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace CallbackFuzz
{

inline void Drop(void*, const std::string&) {}

// One call a line, at most 24 calls; an argument word is one of aWords, then of aMoreWords.
inline std::string MakeScript(const uint8_t* pData, size_t nSize, std::span<const char* const> aCallbacks,
                              std::span<const char* const> aWords, const std::vector<std::string>& aMoreWords)
{
    const size_t nWords = aWords.size() + aMoreWords.size();
    std::string strSource = "main()\n{\n";
    size_t i = 0;
    for (int nCall = 0; nCall < 24 && i + 1 < nSize; ++nCall)
    {
        strSource += "r = ";
        strSource += aCallbacks[pData[i] % aCallbacks.size()];
        strSource += '(';
        const int nArguments = pData[i + 1] % 12;
        i += 2;
        for (int a = 0; a < nArguments && i < nSize; ++a, ++i)
        {
            const size_t nWord = pData[i] % nWords;
            if (a > 0)
                strSource += ", ";
            strSource +=
                nWord < aWords.size() ? std::string(aWords[nWord]) : aMoreWords[nWord - aWords.size()];
        }
        strSource += ");\n";
    }
    return strSource + "}\n";
}

// Runs the script once through the manager's callbacks; the ids of the entities it made.
inline std::vector<int32_t> Run(CMissionScriptManager& manager, const std::string& strSource)
{
    SScriptData data;
    data.m_pManager = &manager;
    data.m_pScript = std::make_unique<CScript>();
    data.m_pScript->SetReportSink(Drop, nullptr);
    data.m_pScript->SetTraceSink(Drop, nullptr);
    manager.RegisterCallbacks(&data);
    data.m_pScript->CompileSource("Fuzz.dsc", strSource);
    bool bOutOfBudget = false;
    data.m_pScript->Run(20000, bOutOfBudget);
    return data.m_vecEntities;
}

// Seeds of calls: each callback once, with the given argument bytes after its index, a seed every
// few calls so that no seed grows long.
inline void AddCallSeeds(size_t nCallbacks, std::initializer_list<uint8_t> aArguments)
{
    std::vector<uint8_t> aSeed;
    for (size_t i = 0; i < nCallbacks; ++i)
    {
        aSeed.push_back(uint8_t(i));
        aSeed.insert(aSeed.end(), aArguments);
        if (aSeed.size() > 160)
        {
            Fuzz::AddSeed(("calls-" + std::to_string(i)).c_str(), aSeed.data(), aSeed.size());
            aSeed.clear();
        }
    }
    Fuzz::AddSeed("calls-last", aSeed.data(), aSeed.size());
}

} // namespace CallbackFuzz
