// The cached animation boxes ("Bounds.bin"), from memory and from the file, and the look-up the
// model manager does with each record.

#include "FuzzSupport.h"
#include "render/CBoundsFile.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    std::vector<SBoundsRecord> aFromMemory;
    CStr strError;
    // The reader gets a block of exactly the input's size, so a read past its end is seen.
    const std::vector<uint8_t> aCopy(pData, pData + nSize);
    const bool bMemory = CBoundsFile::ReadFrom(aCopy.data(), uint32_t(aCopy.size()), aFromMemory, strError);
    for (const SBoundsRecord& record : aFromMemory)
        (void)CBoundsFile::Matches(record, record.m_strMesh.GetString(), record.m_strAnimation.GetString(),
                                   uint32_t(record.m_nMeshSize), uint32_t(record.m_nAnimationSize));

    std::vector<SBoundsRecord> aFromFile;
    const bool bFile = CBoundsFile::Read(Fuzz::WriteFile("Bounds.bin", pData, nSize).c_str(), aFromFile);
    // Both ways read the same bytes alike.
    if (nSize > 0 && (bMemory != bFile || aFromMemory.size() != aFromFile.size()))
        std::abort();
    return 0;
}
