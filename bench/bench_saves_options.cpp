// The panel's group column and script counter in the started sample game, and the menus' save
// list, save preview, key list and options screen on the null device.

#include "control/CAIInputManager.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/CBinaryFile.h"
#include "core/SavedGameHeader.h"
#include "hud/COverhead.h"
#include "hud/HudServices.h"
#include "platform/FileSystem.h"
#include "platform/d3d9/D3D9.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "support/GuiTestBed.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIWindow.h"
#include "ui/menus/CControlsScreen.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CSaveLoadScreen.h"
#include "ui/menus/SavePreview.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int PLAYER = 0;

CAIInputManager& Input()
{
    return *GetInputManager(g_pWorld->m_pAIRivalManager);
}

// The started game with the panel shown for the local player.
bool StartPanel(CUnitTestGame& game)
{
    if (!game.Started() || g_pOverhead == nullptr || g_pWorld == nullptr)
        return false;
    game.MakeSinglePlayer();
    Input().m_nPlayer = PLAYER;
    Input().DeselectAll();
    g_pWorld->m_pAIRivalManager->GetOrCreateGeneral(PLAYER, 1);
    g_pOverhead->Activate(true);
    g_pOverhead->m_pMainWindow->SetHidden(false);
    return true;
}

// Ten groups of ten kinds each, 300 units in all: the refresh of a steady panel.
void BM_FormationPanel(benchmark::State& state)
{
    CUnitTestGame game;
    if (!StartPanel(game))
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    static const char* const s_apszKinds[10] = {"Aldor_Knight", "Aldor_Worker", "Rider", "Wolf",
                                                "Walker",       "Aldor_Ram",    "Car",   "TestBox",
                                                "Box",          "Aldor_House"};
    game.ClearArea(100.0f, 100.0f, 60.0f);
    for (int g = 0; g < COverhead::GROUP_COUNT; ++g)
        for (int i = 0; i < 30; ++i)
        {
            CEntity* pUnit = game.Spawn(s_apszKinds[i % 10], PLAYER, 50.0f + 4.0f * static_cast<float>(i),
                                        50.0f + 8.0f * static_cast<float>(g));
            if (pUnit == nullptr)
            {
                state.SkipWithError(s_apszKinds[i % 10]);
                return;
            }
            Input().AddToGroup(pUnit, g + 1);
        }
    g_pOverhead->UpdateFormationPanel();
    for (auto _ : state)
        g_pOverhead->UpdateFormationPanel();
}
BENCHMARK(BM_FormationPanel);

// The units counter over four types with 2,000 units of them.
void BM_UpdateCounters(benchmark::State& state)
{
    CUnitTestGame game;
    if (!StartPanel(game))
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    static const char* const s_apszTypes[4] = {"Aldor_Knight", "Aldor_Worker", "Rider", "Wolf"};
    game.ClearArea(100.0f, 100.0f, 80.0f);
    std::vector<int32_t> aTypes;
    for (const char* pszType : s_apszTypes)
        aTypes.push_back(g_GameTables.m_pUnitDescriptions->GetIndexByName(pszType));
    for (int i = 0; i < 2000; ++i)
        if (game.Spawn(s_apszTypes[i % 4], PLAYER, 30.0f + 3.0f * static_cast<float>(i % 50),
                       30.0f + 3.0f * static_cast<float>(i / 50)) == nullptr)
        {
            state.SkipWithError("a unit could not be made");
            return;
        }
    // The general files the new units by their types.
    g_pWorld->m_pAIRivalManager->Update(0.1f);
    g_pOverhead->SetUnitsCounter(aTypes, PLAYER, "CurrentMissionHeader");
    for (auto _ : state)
        g_pOverhead->UpdateCounters();
}
BENCHMARK(BM_UpdateCounters);

// The menus on the null device with the sample fonts, in a private working folder whose "Saves"
// the save screen lists.
class CMenuBench
{
public:
    CMenuBench()
    {
        m_strOldFolder = Platform::GetWorkingFolder();
        m_Folder =
            std::filesystem::temp_directory_path() / ("castelon-bench-saves-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder / "Saves");
        m_Bed.Settings().SetString("Language", "English");
        m_Bed.Settings().SetBool("Debug/DisableVideoMode", true);
        m_Bed.Manager().Init();
        m_Bed.Manager().SetDrawObserver(nullptr);
        m_pMenus = std::make_unique<CMenuManager>();
    }
    ~CMenuBench()
    {
        m_pMenus.reset();
        Platform::SetWorkingFolder(m_strOldFolder);
        Platform::FlushPathCache();
        std::filesystem::remove_all(m_Folder);
    }
    // Working in the private folder from here on (the menus read their pictures before).
    bool EnterFolder()
    {
        const bool bEntered = Platform::SetWorkingFolder(m_Folder.string());
        Platform::FlushPathCache();
        return bEntered;
    }

    CGuiTestBed m_Bed;
    std::unique_ptr<CMenuManager> m_pMenus;
    std::string m_strOldFolder;
    std::filesystem::path m_Folder;
};

std::vector<uint8_t> MakeHeader(uint32_t nSeed)
{
    std::vector<uint8_t> aHeader(SavedGameHeader::SIZE);
    const uint32_t dwMagic = SavedGameHeader::MAGIC;
    std::memcpy(aHeader.data(), &dwMagic, 4);
    for (size_t i = 4; i < aHeader.size(); ++i)
        aHeader[i] = static_cast<uint8_t>(i * 7 + nSeed);
    return aHeader;
}

// The load screen's list of 100 saved games: headers and thumbnails read again (the files are in
// the system's cache after the first pass).
void BM_SaveListRefresh(benchmark::State& state)
{
    CMenuBench bench;
    const int nSaves = static_cast<int>(state.range(0));
    bench.m_pMenus->ShowSaveLoad(false);
    auto* pScreen = dynamic_cast<CSaveLoadScreen*>(bench.m_pMenus->GetScreen());
    if (pScreen == nullptr || !bench.EnterFolder())
    {
        state.SkipWithError("no load screen");
        return;
    }
    for (int i = 0; i < nSaves; ++i)
    {
        CBinaryFile file;
        const std::string strPath = "Saves\\Save" + std::to_string(i + 1) + ".sav";
        const std::vector<uint8_t> aHeader = MakeHeader(static_cast<uint32_t>(i));
        if (!file.Open(strPath.c_str(), CBinaryFile::OPEN_WRITE_FOLDERS) ||
            !(file.WriteInt(15) && file.WriteMarker("CApp1") && file.Write(aHeader.data(), aHeader.size()) &&
              file.WriteInt(0)) ||
            !file.Close())
        {
            state.SkipWithError("a saved game could not be written");
            return;
        }
    }
    pScreen->RefreshList();
    if (static_cast<int>(pScreen->m_vecEntries.size()) != nSaves)
    {
        state.SkipWithError("the list does not show every saved game");
        return;
    }
    for (auto _ : state)
        pScreen->RefreshList();
}
BENCHMARK(BM_SaveListRefresh)->Arg(100)->Unit(benchmark::kMillisecond);

// The large preview copied into a private texture.
void BM_SavePreview(benchmark::State& state)
{
    CMenuBench bench;
    IDirect3DTexture9* pTexture = nullptr;
    if (FAILED(bench.m_Bed.Wrapper()->m_pDevice->CreateTexture(320, 240, 1, 0, D3DFMT_A8R8G8B8,
                                                               D3DPOOL_MANAGED, &pTexture)) ||
        pTexture == nullptr)
    {
        state.SkipWithError("no texture");
        return;
    }
    const std::vector<uint8_t> aHeader = MakeHeader(1);
    for (auto _ : state)
        CopyPictureToTexture(pTexture, SRect{0, 0, 320, 240}, true, aHeader.data(), aHeader.size());
    pTexture->Release();
}
BENCHMARK(BM_SavePreview);

// The controls screen's key list of n actions put up again (a key was rebound).
void BM_KeyListRebuild(benchmark::State& state)
{
    CMenuBench bench;
    CInput input;
    input.StartBindings();
    std::vector<int32_t> aActions;
    input.GetRebindableActions(aActions);
    // More actions than the game has, unbound, to measure a long list.
    for (int32_t nAction = 2000; static_cast<int64_t>(aActions.size()) < state.range(0); ++nAction)
    {
        CInput::AddBinding(input.m_aGameMap, nAction, Platform::SInputGuid{}, -1, false, "DIA_GAME_MENU");
        input.GetRebindableActions(aActions);
    }
    CInput* pOldInput = g_pInput;
    g_pInput = &input;
    bench.m_pMenus->ShowControls();
    auto* pScreen = dynamic_cast<CControlsScreen*>(bench.m_pMenus->GetScreen());
    if (pScreen == nullptr)
    {
        g_pInput = pOldInput;
        state.SkipWithError("no controls screen");
        return;
    }
    for (auto _ : state)
        pScreen->RebuildKeyList();
    bench.m_pMenus.reset();
    g_pInput = pOldInput;
}
BENCHMARK(BM_KeyListRebuild)->Arg(96);

// The options screen built, with its frame and buttons.
void BM_OptionsScreenBuild(benchmark::State& state)
{
    CMenuBench bench;
    for (auto _ : state)
        bench.m_pMenus->ShowOptions();
}
BENCHMARK(BM_OptionsScreenBuild);
} // namespace
