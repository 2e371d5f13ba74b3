// The saved forms of requirement records and lab products (a building's AI links keep them): the
// input is read as a type list of a saved game, then as an explosive product, a ladder product and
// a requirement record in turn; whatever loads is saved and loaded again and must give the same
// bytes.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Saves a record, loads the bytes into a fresh one and saves that: the two saves must match.
template <typename TRecord, typename TFn>
void CheckRoundTrip(TRecord& record, TFn fn)
{
    const std::string sFirst = Fuzz::Folder() + "/first.bin";
    const std::string sSecond = Fuzz::Folder() + "/second.bin";
    {
        CBinaryFile file(sFirst.c_str(), CBinaryFile::OPEN_WRITE);
        if (!fn(record, file, true))
            std::abort();
    }
    TRecord loaded;
    {
        CBinaryFile file(sFirst.c_str(), CBinaryFile::OPEN_READ);
        if (!fn(loaded, file, false))
            std::abort();
    }
    {
        CBinaryFile file(sSecond.c_str(), CBinaryFile::OPEN_WRITE);
        if (!fn(loaded, file, true))
            std::abort();
    }
    if (Fuzz::ReadFile(sFirst) != Fuzz::ReadFile(sSecond))
        std::abort();
}

// The sample unit table with a saved type list that names every type once, so that saved type
// indices map to themselves.
CUnitDescriptionManager& Types()
{
    static CUnitDescriptionManager* s_pTypes = nullptr;
    if (s_pTypes == nullptr)
    {
        s_pTypes = new CUnitDescriptionManager;
        s_pTypes->SetReport(nullptr);
        s_pTypes->LoadUnitDescriptions("Data\\Misc\\UnitDescription.dat", nullptr, nullptr);
        const std::string sList = Fuzz::Folder() + "/types.bin";
        {
            CBinaryFile file(sList.c_str(), CBinaryFile::OPEN_WRITE);
            s_pTypes->SaveLoad(file, true);
        }
        CBinaryFile file(sList.c_str(), CBinaryFile::OPEN_READ);
        if (!s_pTypes->SaveLoad(file, false))
            std::abort();
    }
    return *s_pTypes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::App();
    const CUnitDescriptionManager& types = Types();
    const std::string sPath = Fuzz::WriteFile("requirements.bin", pData, nSize);
    auto explosiveFn = [&types](SExplosiveProduct& p, CBinaryFile& file, bool bSave)
    { return p.SaveLoad(file, bSave, types); };
    auto ladderFn = [&types](SLadderProduct& p, CBinaryFile& file, bool bSave)
    { return p.SaveLoad(file, bSave, types); };
    auto requirementsFn = [](SRequirements& r, CBinaryFile& file, bool bSave)
    { return r.SaveLoad(file, bSave); };

    // One stream read three ways from its start.
    SExplosiveProduct explosive;
    SLadderProduct ladder;
    SRequirements requirements;
    bool abLoaded[3] = {};
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        abLoaded[0] = explosiveFn(explosive, file, false);
    }
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        abLoaded[1] = ladderFn(ladder, file, false);
    }
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        abLoaded[2] = requirementsFn(requirements, file, false);
    }
    if (abLoaded[0])
        CheckRoundTrip(explosive, explosiveFn);
    if (abLoaded[1])
        CheckRoundTrip(ladder, ladderFn);
    if (abLoaded[2])
        CheckRoundTrip(requirements, requirementsFn);
    return 0;
}
