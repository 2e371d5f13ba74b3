#pragma once

// What every fuzz target shares: a private folder for the process (the settings store and the files
// the readers are handed live there, and it goes at exit), no display, the null graphics device,
// and the build folder as the current folder, so that "Data\..." names the sample data.

#include <cstddef>
#include <cstdint>
#include <string>

class CLandscape;

class CApp;
class CModel;

namespace Fuzz
{

// Sets the process up once; every other call here does it first.
void Init();
// The same from LLVMFuzzerInitialize: the corpus folders and inputs named on the command line are
// made absolute first, since the set-up changes the current folder before libFuzzer reads them.
void Init(int* pArgc, char*** pArgv);

// The private folder, without a '/' at its end.
const std::string& Folder();

// Writes bytes to a file of the private folder (replacing it) and gives the file's path.
std::string WriteFile(const char* pszName, const uint8_t* pData, size_t nSize);

// Seeds made by the code that writes the form (a saved model, a binary scenery file), so that they
// follow the form as it changes: written into the folder named by CASTELON_FUZZ_SEEDS (the run's
// corpus, which scripts/fuzz.sh sets) from LLVMFuzzerInitialize, before the corpus is read; nothing
// when the variable is not set.
void AddSeed(const char* pszName, const uint8_t* pData, size_t nSize);
void AddSeed(const char* pszName, const std::string& sData);

// Every entry of a sample pack ("Data\\Textures.res") whose name ends with pszEnding (".dds"), as
// seeds.
void AddPackSeeds(const char* pszPack, const char* pszEnding);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& sPath);

// The application object with its settings store open in the private folder; made on first use
// and kept for the life of the process.
CApp* App();

// The same with a model manager on the sample geometry pack and bounds, and the sample unit table.
CApp* AppWithModels();

// A model of the sample unit type's first variant, owned by a thing standing still at (10, 20, 0);
// the caller destroys it. Aborts when the type or its model is missing.
CModel* MakeSampleModel(const char* pszType);

// The game started as the README's run command starts it (past the menu, in the sample area with
// its scenery) on the null device; made on first use and deleted when the process exits. A target
// uses either this or App(); what it keeps counted of the game's things for the whole run it keeps
// pointers to as well, or the leak check at exit reports them.
CApp* Game();

// The running game saved as a seed under the name; nothing when the save fails.
void AddGameSeed(const char* pszName);

// Runs the game for about dSeconds of game time in frames of a tenth of a second. From the first
// call on, the game's clock moves only here, so that what a seed holds does not depend on the
// machine's speed; the frames run elsewhere are then the shortest the game takes.
void RunGameFor(double dSeconds);

// The input read as a saved game into the running game, which then runs a frame either way. A
// refused file must leave the running game as it was: saved before and after the load, it gives
// the same bytes, or the process aborts and names the first byte that differs.
void LoadGameAndRun(const uint8_t* pData, size_t nSize);

// Where the section marker of the name first stands in a saved game's bytes at or after nFrom
// (std::string::npos when nowhere).
size_t FindSectionMarker(const std::string& sBytes, const char* pszName, size_t nFrom);

// The small sample area "TestHills" as a landscape object with its file names set and nothing
// loaded; made on first use and kept.
CLandscape& TestHillsLandscape();

} // namespace Fuzz
