// Scenery files of an area, binary (".scbn": the type-name table, then 32-byte placements) and
// text (".scen": Scenery blocks), loaded into the running game's world as its area loads. The same
// bytes serve as both: the text file is read when the binary one placed nothing, as in the game.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "world/CWorld.h"

#include <string>

namespace
{

// A binary file in the form the loader reads: known, unknown and filtered type names, and records
// that use each of them, one with an index outside the table.
std::string MakeBinarySeed()
{
    const std::string sPath = Fuzz::Folder() + "/seed.scbn";
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        const char* const apNames[] = {"TestBox", "NoSuchType", "Tree_LeafWillow", "Walker"};
        file.WriteInt(4);
        for (const char* pszName : apNames)
            file.WriteString(pszName);
        file.WriteInt(5);
        for (int32_t i = 0; i < 5; ++i)
        {
            const float afRecord[7] = {40.0f + float(i), 50.0f, 0.0f, 0.0f, 0.0f, 0.38f, 0.92f};
            file.WriteInt(i == 4 ? 9 : i);
            file.Write(afRecord, sizeof(afRecord));
        }
    }
    return Fuzz::ReadFile(sPath);
}

const char s_szTextSeed[] = "Scenery\n{\n    Unit = TestBox\n    X = 11.22\n    Y = 78.82\n    Alt = 0\n"
                            "    Head = 2.724\n    Norm = 0\n    Phi = 0\n    Psi = 0\n}\n"
                            "Scenery\n{\n    Unit = Barracks\n    X = 60\n    Y = 40\n    Alt = 1.5\n"
                            "    Head = 1\n    Norm = 1\n    Phi = 0.1\n    Psi = -0.2\n}\n"
                            "Scenery\n{\n    Unit = Tree_LeafWillow\n    X = 30\n    Y = 30\n}\n"
                            "Scenery\n{\n    Unit = Nothing\n}\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::Game();
    Fuzz::AddSeed("binary-seed", MakeBinarySeed());
    Fuzz::AddSeed("text-seed", s_szTextSeed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CWorld* pWorld = Fuzz::Game()->m_pWorld;
    Fuzz::WriteFile("Fuzz.scbn", pData, nSize);
    pWorld->m_strSceneryFile = Fuzz::WriteFile("Fuzz.scen", pData, nSize).c_str();
    pWorld->LoadScenery();
    return 0;
}
