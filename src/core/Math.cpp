#include "core/Math.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

uint32_t LerpColor(uint32_t dwA, uint32_t dwB, float t)
{
    uint32_t dwResult = 0;
    for (int nShift = 0; nShift < 32; nShift += 8)
    {
        int nA = static_cast<int>((dwA >> nShift) & 0xFF);
        int nB = static_cast<int>((dwB >> nShift) & 0xFF);
        // The product is rounded to single precision first, then to the nearest integer.
        float fStep = static_cast<float>(nB - nA) * t;
        long nStep = std::lrintf(fStep);
        uint32_t dwChannel = static_cast<uint32_t>(nA + nStep) & 0xFF;
        dwResult |= dwChannel << nShift;
    }
    return dwResult;
}

void FormatCount(int64_t nValue, char* pBuffer, size_t nSize)
{
    if (nSize == 0)
        return;
    // The magnitude as unsigned, so that the most negative value has one too.
    uint64_t nMagnitude = static_cast<uint64_t>(nValue);
    const char* pszSign = "";
    if (nValue < 0)
    {
        nMagnitude = 0 - nMagnitude;
        pszSign = "-";
    }
    if (nMagnitude <= 9999)
    {
        std::snprintf(pBuffer, nSize, "%s%5llu", pszSign, static_cast<unsigned long long>(nMagnitude));
        return;
    }
    double fThousands = static_cast<double>(nMagnitude) * 0.001;
    if (fThousands < 99.95)
        std::snprintf(pBuffer, nSize, "%s%4.1fk", pszSign, fThousands);
    else if (fThousands < 9999.5)
        std::snprintf(pBuffer, nSize, "%s%4.0fk", pszSign, fThousands);
    else
    {
        double fMillions = static_cast<double>(nMagnitude) * 1e-6;
        std::snprintf(pBuffer, nSize, fMillions < 99.95 ? "%s%4.1fM" : "%s%4.0fM", pszSign, fMillions);
    }
}

void DebugTrace(const char* pszFormat, ...)
{
    constexpr size_t cnBufferSize = 100000;
    // Most lines fit a small buffer on the stack; a longer one is formatted again on the heap (debug
    // text may be traced from deep call chains). A heap buffer for every line made each trace a
    // large request, which costs the allocator a merge of its freed blocks.
    constexpr size_t cnSmallSize = 512;
    char aSmall[cnSmallSize];
    va_list args;
    va_start(args, pszFormat);
    va_list again;
    va_copy(again, args);
    const int nLength = std::vsnprintf(aSmall, cnSmallSize, pszFormat, args);
    va_end(args);
    if (nLength >= 0 && static_cast<size_t>(nLength) < cnSmallSize)
        std::fputs(aSmall, stderr);
    else if (nLength >= 0)
    {
        const size_t nSize = std::min(static_cast<size_t>(nLength) + 1, cnBufferSize);
        if (char* pBuffer = static_cast<char*>(std::malloc(nSize)); pBuffer != nullptr)
        {
            std::vsnprintf(pBuffer, nSize, pszFormat, again);
            std::fputs(pBuffer, stderr);
            std::free(pBuffer);
        }
    }
    va_end(again);
    SetFpuMode();
}

void SetFpuMode()
{
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
}

void ResetFpuMode()
{
    SetFpuMode();
}
