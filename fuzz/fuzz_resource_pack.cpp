// Resource packs (".res"): the index read from the mapped file, every entry found again by its
// name and its bytes read to the end.

#include "FuzzSupport.h"
#include "core/CResourcePack.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input.res", pData, nSize);
    CResourcePack pack;
    if (!pack.Open(sPath.c_str(), "", nullptr))
        return 0;
    volatile uint8_t nSum = 0;
    for (int i = 0; i < pack.GetEntryCount(); ++i)
    {
        const SPackEntry* pEntry = pack.GetEntry(i);
        const uint8_t* pEntryData = nullptr;
        uint32_t nEntrySize = 0;
        if (pEntry == nullptr || !pack.FindEntry(pEntry->m_strName.GetString(), pEntryData, nEntrySize))
            continue;
        for (uint32_t n = 0; n < nEntrySize; ++n)
            nSum = nSum + pEntryData[n];
        std::unique_ptr<SResourceData> pResource = pack.OpenResource(pEntry->m_strName.GetString());
        if (pResource && pResource->m_nSize > 0)
            nSum = nSum + pResource->m_pData[pResource->m_nSize - 1];
    }
    return 0;
}
