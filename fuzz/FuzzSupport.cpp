/*
 * Builds, on demand, the one process-wide environment that fuzz targets run in, and moves bytes
 * between them and the disk. Init comes first, giving private settings and the game's folder; on
 * top of it stands a single application object, made either bare by App or as a started game by
 * Game, whichever is called first. Models, saved-game loads and stepped frames all work on that
 * shared object, so state carries over from one input to the next. A set-up step that fails aborts
 * the process, while a seed that cannot be made is skipped.
 */
#include "FuzzSupport.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/CResourcePack.h"
#include "core/CSettings.h"
#include "landscape/CLandscape.h"
#include "platform/Timer.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "render/CModelOwner.h"
#include "support/TestGame.h"
#include "support/TestSettings.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/WorldTerrainLayers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

namespace
{

// Made on first use; its destructor removes the folder when the process ends normally. A crash
// leaves it behind, which is why scripts/fuzz.sh points TMPDIR at a folder of its own.
CTestSettingsFolder& PrivateSettings()
{
    static CTestSettingsFolder settings;
    return settings;
}

bool s_bReady = false;
CApp* s_pApp = nullptr; // the game's own, gone with it at exit
// Deleted at exit, before the pools that hold its world's records; its settings folder goes with
// the fuzz script's TMPDIR.
CTestGame* s_pGame = nullptr;

// The game's clock once RunGameFor has taken it over.
int64_t s_nSteppedCounter = 0;
// Stands in for the machine's counter, so time stands still between the steps RunGameFor adds.
int64_t ReadSteppedCounter()
{
    return s_nSteppedCounter;
}

} // namespace

// Later calls return at once. Since both failures abort, a return from here means that the
// settings folder exists and the game folder has been entered.
void Fuzz::Init()
{
    if (s_bReady)
        return;
    s_bReady = true;
    // Never the user's own settings, never a window, never a box waiting for an answer.
    if (PrivateSettings().Path().empty())
    {
        std::fprintf(stderr, "fuzz: no private temporary folder could be made\n");
        std::abort();
    }
    static CRunFromGameFolder s_GameFolder;
    if (!s_GameFolder.IsEntered())
    {
        std::fprintf(stderr, "fuzz: cannot enter %s\n", GetGameFolder().c_str());
        std::abort();
    }
}

// Works only before the first set-up, while relative paths still resolve against the folder the
// process was started in: "corpus" given in /tmp/run becomes "/tmp/run/corpus". Arguments starting
// with '-' are libFuzzer's options and those with '/' are absolute already; a path that cannot be
// resolved stays as given.
void Fuzz::Init(int* pArgc, char*** pArgv)
{
    if (!s_bReady && pArgc != nullptr && pArgv != nullptr)
        for (int i = 1; i < *pArgc; ++i)
        {
            const char* pszArg = (*pArgv)[i];
            if (pszArg[0] == '-' || pszArg[0] == '/')
                continue;
            std::error_code ec;
            const std::string sAbsolute = std::filesystem::absolute(pszArg, ec).string();
            if (!ec)
                (*pArgv)[i] = strdup(sAbsolute.c_str()); // kept for the life of the process
        }
    Init();
}

const std::string& Fuzz::Folder()
{
    Init();
    return PrivateSettings().Path();
}

// The name may hold subfolders, which are made as needed. With nSize 0 the data is not read and
// the file is left empty. A short write aborts, so a target does not go on with a truncated input.
std::string Fuzz::WriteFile(const char* pszName, const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Folder() + "/" + pszName;
    std::filesystem::create_directories(std::filesystem::path(sPath).parent_path());
    FILE* pFile = std::fopen(sPath.c_str(), "wb");
    if (pFile == nullptr || (nSize > 0 && std::fwrite(pData, 1, nSize, pFile) != nSize))
    {
        std::fprintf(stderr, "fuzz: cannot write %s\n", sPath.c_str());
        std::abort();
    }
    std::fclose(pFile);
    return sPath;
}

void Fuzz::AddSeed(const char* pszName, const uint8_t* pData, size_t nSize)
{
    const char* pszFolder = std::getenv("CASTELON_FUZZ_SEEDS");
    if (pszFolder == nullptr || pszFolder[0] == '\0')
        return;
    const std::string sPath = std::string(pszFolder) + "/" + pszName;
    // fopen makes no folders, so the seed folder must exist already; a name that cannot be opened
    // is passed over.
    FILE* pFile = std::fopen(sPath.c_str(), "wb");
    if (pFile == nullptr)
        return;
    std::fwrite(pData, 1, nSize, pFile);
    std::fclose(pFile);
}

void Fuzz::AddSeed(const char* pszName, const std::string& sData)
{
    AddSeed(pszName, reinterpret_cast<const uint8_t*>(sData.data()), sData.size());
}

void Fuzz::AddPackSeeds(const char* pszPack, const char* pszEnding)
{
    Init();
    if (std::getenv("CASTELON_FUZZ_SEEDS") == nullptr)
        return;
    CResourcePack pack;
    if (!pack.Open(pszPack, "", nullptr))
        return;
    const std::string_view ending(pszEnding);
    for (int i = 0; i < pack.GetEntryCount(); ++i)
    {
        const SPackEntry* pEntry = pack.GetEntry(i);
        const std::string_view name = pEntry->m_strName.GetView();
        const uint8_t* pData = nullptr;
        uint32_t nSize = 0;
        // The length test comes first: for a name shorter than the ending the subtraction would
        // wrap round and substr would throw. The comparison is case-sensitive.
        if (name.size() < ending.size() || name.substr(name.size() - ending.size()) != ending ||
            !pack.FindEntry(pEntry->m_strName.GetString(), pData, nSize))
            continue;
        std::string sSeed = "pack-" + std::string(name);
        // Separators would point into subfolders of the corpus, so "Walls\Gate.dds" becomes
        // "pack-Walls_Gate.dds".
        for (char& c : sSeed)
            if (c == '\\' || c == '/')
                c = '_';
        AddSeed(sSeed.c_str(), pData, nSize);
    }
}

std::string Fuzz::ReadFile(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Shares s_pApp with Game: once either has made the object, both return it.
CApp* Fuzz::App()
{
    Init();
    if (s_pApp == nullptr)
    {
        s_pApp = new CApp;
        s_pApp->m_Settings.Open("Software\\Tarvel\\Castelon");
        s_pApp->m_Settings.SetBool("Graphics/Windowed", true);
        s_pApp->m_bWindowed = true;
    }
    return s_pApp;
}

CApp* Fuzz::AppWithModels()
{
    CApp* pApp = App();
    // The model manager's pointer marks the whole set as made, so the bounds and the unit table
    // are loaded in this same block and only once.
    if (pApp->m_pModelManager == nullptr)
    {
        pApp->m_pModelManager = new CModelManager;
        if (!pApp->m_pModelManager->OpenGeometryPack("Data\\Geometry.res", "Data\\Geometry", nullptr))
        {
            std::fprintf(stderr, "fuzz: the sample geometry pack did not open\n");
            std::abort();
        }
        pApp->m_pModelManager->ReadBoundsFile("Data\\Misc\\Bounds.bin");
        pApp->m_pUnitDescriptions = new CUnitDescriptionManager;
        pApp->m_pUnitDescriptions->Load();
    }
    return pApp;
}

namespace
{

// The owner of the sample models the targets make: standing still at one place.
class CStillOwner : public CModelOwner
{
public:
    void GetModelPlacement(CMatrix3& mRotation, CVector3& vPosition) const override
    {
        mRotation = CMatrix3();
        vPosition = CVector3(10.0f, 20.0f, 0.0f);
    }
};

// Static, so that the pointer handed to CreateModel stays good however long a model lives.
CStillOwner s_StillOwner;

} // namespace

CModel* Fuzz::MakeSampleModel(const char* pszType)
{
    CApp* pApp = AppWithModels();
    const SUnitDescription* pType = pApp->m_pUnitDescriptions->FindDescription(pszType);
    // Variant 0 is taken below, so an empty list has to be caught here along with a missing type.
    if (pType == nullptr || pType->m_Model.m_aVariants.empty())
    {
        std::fprintf(stderr, "fuzz: the sample unit table has no type \"%s\"\n", pszType);
        std::abort();
    }
    CModel* pModel =
        pApp->m_pModelManager->CreateModel(&pType->m_Model, &pType->m_Model.m_aVariants[0], &s_StillOwner);
    if (pModel == nullptr)
        std::abort();
    return pModel;
}

CApp* Fuzz::Game()
{
    Init();
    if (s_pApp == nullptr)
    {
        s_pGame = new CTestGame;
        // Both settings are written before Start, so that they are in place when the game comes
        // up.
        s_pGame->m_Settings.SetBool("Debug/SkipMenu", true);
        s_pGame->m_Settings.SetBool("Graphics/Windowed", true);
        if (!s_pGame->Start())
        {
            std::fprintf(stderr, "fuzz: the game did not start\n");
            std::abort();
        }
        s_pApp = s_pGame->m_pApp;
        // The game runs until the process ends. Left to the end, it would outlive the global pools
        // that hold its world's scheduler and grid records, and an effect that only the world holds
        // (the dust a landing waggon raises) would be reported as leaked.
        DeleteTestGameAtExit(s_pGame);
    }
    return s_pApp;
}

CLandscape& Fuzz::TestHillsLandscape()
{
    // The lambda runs once, on the first call. What is static is a pointer, so the landscape
    // itself is not destroyed at exit.
    static CLandscape* s_pLandscape = []
    {
        Init();
        InstallTerrainLayers();
        CLandscape* pLandscape = new CLandscape;
        pLandscape->m_strLandFile = "Data/Areas/TestHills/TestHills.land";
        pLandscape->m_strHeightMapFile = "Data/Areas/TestHills/TestHills-HM.tga";
        return pLandscape;
    }();
    return *s_pLandscape;
}

void Fuzz::AddGameSeed(const char* pszName)
{
    const std::string sPath = Folder() + "/seed.sav";
    // The second argument of SaveLoadGame picks the direction: true saves, false loads.
    if (Game()->SaveLoadGame(sPath.c_str(), true))
        AddSeed(pszName, ReadFile(sPath));
}

void Fuzz::RunGameFor(double dSeconds)
{
    CApp* pApp = Game();
    if (pApp->m_pfnReadCounter != &ReadSteppedCounter)
    {
        // Taken over where the machine's clock stands: the next frame is not a jump.
        s_nSteppedCounter = Platform::GetCounter();
        pApp->m_pfnReadCounter = &ReadSteppedCounter;
    }
    const int64_t nStep = Platform::GetCounterFrequency() / 10;
    // Whole frames only, rounded up: 0.25 seconds runs frames at 0, 0.1 and 0.2, which moves the
    // clock by 0.3. Zero or less runs none, though the clock has still been taken over.
    for (double dRun = 0.0; dRun < dSeconds; dRun += 0.1)
    {
        s_nSteppedCounter += nStep;
        pApp->RunOnePass();
    }
}

// The order matters: the save before must precede the load, and the save after must precede the
// next frame, which could itself change the game. The comparison is made only when the load is
// refused and the first save succeeded.
void Fuzz::LoadGameAndRun(const uint8_t* pData, size_t nSize)
{
    CApp* pApp = Game();
    const std::string sBeforePath = Folder() + "/before.sav";
    const bool bSavedBefore = pApp->SaveLoadGame(sBeforePath.c_str(), true);
    const std::string sPath = WriteFile("input.sav", pData, nSize);
    if (!pApp->SaveLoadGame(sPath.c_str(), false) && bSavedBefore)
    {
        const std::string sAfterPath = Folder() + "/after.sav";
        const bool bSavedAfter = pApp->SaveLoadGame(sAfterPath.c_str(), true);
        const std::string sBefore = ReadFile(sBeforePath);
        // A failed second save counts as empty, so it differs from any first save that holds bytes
        // and is reported as "failed".
        const std::string sAfter = bSavedAfter ? ReadFile(sAfterPath) : std::string();
        if (sAfter != sBefore)
        {
            size_t nAt = 0;
            // Stops at the first difference, or at the shorter save's length when it is a prefix
            // of the other: "ABCD" against "ABXD" gives 2.
            while (nAt < sBefore.size() && nAt < sAfter.size() && sBefore[nAt] == sAfter[nAt])
                ++nAt;
            std::fprintf(stderr,
                         "fuzz: a refused saved game changed the running game: its save %s at byte %zu "
                         "(%zu bytes before, %zu after)\n",
                         bSavedAfter ? "differs" : "failed", nAt, sBefore.size(), sAfter.size());
            std::abort();
        }
    }
    pApp->RunOnePass();
}

size_t Fuzz::FindSectionMarker(const std::string& sBytes, const char* pszName, size_t nFrom)
{
    const uint32_t dwMarker = SectionMarker(pszName);
    // The marker is searched for as its four bytes in this machine's order, at any offset. The
    // explicit length keeps zero bytes in the pattern.
    return sBytes.find(std::string(reinterpret_cast<const char*>(&dwMarker), 4), nFrom);
}
