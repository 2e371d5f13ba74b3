// The command input's placement driven by random frames in the running sample game. The input is a
// 4-byte little-endian length, a command-input section of a saved game of that many bytes (put in its
// place in a whole save of the running game, which holds workers and knights, and loaded; after a
// refused section the frames run in the sample game as saved), then at most 30 frames: a byte of
// frame time (0 to 0.5 s), a byte that counts the frame's events (0 to 7), and three bytes for each
// event:
//   op % 8 = 0 starts the placement of a building, a wall line, a gate or a tower;
//            1 moves the cursor by two signed steps; 2 puts it at a fraction of the screen;
//            3 presses or releases the select button; 4 the order button;
//            5 sets the modifiers; 6 cancels, picks a formation or the rally command;
//            7 selects the workers, the knights, both or nothing, or saves and loads the whole game.
// After the events each frame runs CAIInputManager::Update and lets every preview thing live a frame,
// as the world would. Neither may draw from the game's generator, and afterwards every preview, marker
// and the preview's angle must be finite, or the process aborts.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "support/CommandInputTestHost.h"
#include "support/WorldLinksRelay.h"
#include "things/CThingRegistry.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
// The whole save cut around the command input's section, and the whole save itself: what a refused
// section goes back to, so that every input starts from the same game.
std::string g_sBefore, g_sAfter, g_sWhole;

constexpr int MAX_FRAMES = 30;
// At most this many whole saves and loads an input asks for: each costs a whole game.
constexpr int MAX_SAVE_LOADS = 1;
// The spot the camera looks down on, where the units stand.
const CVector3 SPOT(512.0f, 512.0f, 0.0f);
const char* const PLACED_TYPES[] = {"Aldor_House",    "Aldor_Workshop",   "Aldor_Wall",
                                    "Aldor_KeepGate", "Aldor_LightTower", "Aldor_Farm"};
constexpr int PLACED_TYPE_COUNT = static_cast<int>(sizeof(PLACED_TYPES) / sizeof(PLACED_TYPES[0]));

// The cursor the frames move, and the frame time they give, in place of the window's and the
// application clock's.
float g_fCursorX = 0.0f, g_fCursorY = 0.0f;
double g_dFrameTime = 0.0;
// The game's clock with the run's frame time.
struct SFrameTimeClock : CWorldLinksRelay
{
    void ReadClock(SWorldClock& clock) override
    {
        CWorldLinksRelay::ReadClock(clock);
        clock.dAppFrameTime = g_dFrameTime;
    }
};

CEntity* Spawn(const char* pszType, int nPlayer, float x, float y)
{
    return SpawnEntityByName(pszType, nPlayer, CEntity::OnGround(CVector3(x, y, 0.0f)), CMatrix3(), false,
                             false, true, false, false);
}

CAIInputManager* Input()
{
    CApp* pApp = Fuzz::Game();
    if (pApp->m_pWorld == nullptr || pApp->m_pWorld->m_pAIRivalManager == nullptr)
        return nullptr;
    return GetInputManager(pApp->m_pWorld->m_pAIRivalManager);
}

bool IsFinite(const CVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void Fail(int nFrame, const char* pszWhat)
{
    std::fprintf(stderr, "fuzz: in frame %d %s\n", nFrame, pszWhat);
    std::abort();
}

// Every thing a placement or a formation drag shows.
std::vector<CThing*> PreviewThings(const CAIInputManager& input)
{
    std::vector<CThing*> a;
    for (CThing* pThing :
         {static_cast<CThing*>(input.m_pBuildingPreview), static_cast<CThing*>(input.m_pPlaceEffect),
          static_cast<CThing*>(input.m_pCurrentRallyMarker), static_cast<CThing*>(input.m_pRallyPointMarker),
          static_cast<CThing*>(input.m_pFormationDirectionMarker)})
        if (pThing != nullptr)
            a.push_back(pThing);
    for (const CDynArray<CFire*>* pList : {&input.m_aObstacleMarkers, &input.m_aGridNodeMarkers,
                                           &input.m_aFormationMarkersGood, &input.m_aFormationMarkersBad})
        for (int i = 0; i < pList->GetSize(); ++i)
            a.push_back((*pList)[i]);
    for (const CEntityVector* pList : {&input.m_WallPiecePreviews, &input.m_DirectionMarkers})
        for (int i = 0; i < pList->GetSize(); ++i)
            a.push_back(pList->GetAt(i));
    if (input.m_apWalkMarkers != nullptr)
        for (int i = 0; i < CAIInputManager::WALK_MARKERS; ++i)
            if (input.m_apWalkMarkers[i] != nullptr)
                a.push_back(input.m_apWalkMarkers[i]);
    return a;
}

void CheckFinite(const CAIInputManager& input, int nFrame)
{
    if (!std::isfinite(input.m_fPreviewAngle))
        Fail(nFrame, "the preview's angle is not finite");
    for (const CThing* pThing : PreviewThings(input))
    {
        if (!IsFinite(pThing->m_vPosition))
            Fail(nFrame, "a preview or marker stands at a point that is not finite");
        for (int i = 0; i < 3; ++i)
            if (!IsFinite(pThing->m_mOrientation.GetRow(i)))
                Fail(nFrame, "a preview or marker is turned by a matrix that is not finite");
    }
}

// The units of the sample game, by thing id: a load makes them anew under the same ids.
std::vector<uint32_t> g_aWorkers, g_aKnights;

void SelectByIds(CAIInputManager& input, const std::vector<uint32_t>& aIds)
{
    const CThingRegistry* pRegistry = Fuzz::Game()->m_pThingRegistry;
    for (uint32_t dwId : aIds)
        if (CThing* pThing = pRegistry != nullptr ? pRegistry->FindEntity(dwId) : nullptr)
            if (!pThing->IsRemoved())
                input.Select(static_cast<CEntity*>(pThing));
}

bool LoadWhole(const std::string& sFile)
{
    const std::string sPath =
        Fuzz::WriteFile("input.sav", reinterpret_cast<const uint8_t*>(sFile.data()), sFile.size());
    return Fuzz::Game()->SaveLoadGame(sPath.c_str(), false);
}

std::string SaveWhole()
{
    const std::string sPath = Fuzz::Folder() + "/whole.sav";
    return Fuzz::Game()->SaveLoadGame(sPath.c_str(), true) ? Fuzz::ReadFile(sPath) : std::string();
}

std::string MakeInput(const std::string& sSection, const std::string& sFrames)
{
    const uint32_t nLength = static_cast<uint32_t>(sSection.size());
    return std::string(reinterpret_cast<const char*>(&nLength), 4) + sSection + sFrames;
}

std::string CutSection(const std::string& sWhole)
{
    const size_t nStart = Fuzz::FindSectionMarker(sWhole, "CAIInputManagerStart", 0);
    const size_t nEnd =
        nStart == std::string::npos ? nStart : Fuzz::FindSectionMarker(sWhole, "CAIInputManagerEnd", nStart);
    if (nEnd == std::string::npos)
        return std::string();
    return sWhole.substr(nStart, nEnd + 4 - nStart);
}

struct SFrameWriter
{
    std::string s;
    void Frame(uint8_t byTime, std::initializer_list<uint8_t> events)
    {
        s += static_cast<char>(byTime);
        s += static_cast<char>(events.size() / 3);
        for (uint8_t by : events)
            s += static_cast<char>(by);
    }
};

// A house moved over the knights, turned with the button held and placed.
std::string HouseFrames()
{
    SFrameWriter w;
    w.Frame(25, {7, 0, 0, 0, 0, 0, 2, 128, 128}); // the workers, the house, the cursor in the middle
    w.Frame(25, {1, 10, 0});
    w.Frame(25, {1, 246, 20});
    w.Frame(25, {3, 1, 0}); // pressed: it turns with the cursor
    w.Frame(25, {1, 40, 0});
    w.Frame(25, {1, 40, 10});
    w.Frame(25, {3, 0, 0}); // released: placed where it may stand
    w.Frame(25, {6, 0, 0});
    return w.s;
}

// A wall line dragged slantwise, then a gate and a tower near it.
std::string WallFrames()
{
    SFrameWriter w;
    w.Frame(25, {7, 0, 0, 0, 2, 0, 2, 100, 140});
    w.Frame(25, {3, 1, 0});
    for (int i = 0; i < 6; ++i)
        w.Frame(25, {1, 12, 248});
    w.Frame(25, {3, 0, 0});
    w.Frame(25, {0, 3, 0, 2, 110, 135});
    w.Frame(25, {1, 3, 254});
    w.Frame(25, {6, 0, 0, 0, 4, 0, 2, 128, 128});
    w.Frame(25, {1, 2, 2});
    return w.s;
}

// The knights in a wedge dragged with the order button, with the toggle modifier for a frame.
std::string FormationFrames()
{
    SFrameWriter w;
    w.Frame(25, {7, 1, 0, 6, 1, 3, 2, 90, 150});
    w.Frame(25, {4, 1, 0});
    w.Frame(25, {1, 30, 0});
    w.Frame(25, {1, 30, 240});
    w.Frame(25, {5, 2, 0});
    w.Frame(25, {5, 0, 0, 1, 0, 30});
    w.Frame(25, {4, 0, 0});
    w.Frame(0, {4, 1, 0, 4, 0, 0}); // a click of no length and no time
    return w.s;
}

// The camera looking down on the spot from the south-west, as a player would hold it.
void LookDownAt(CApp& app, const CVector3& vTarget)
{
    CCamera& camera = *app.m_pCamera;
    camera.BindToThing(nullptr, false);
    camera.m_bHeightBoundaries = 0;
    camera.m_bVisibleBoundaries = 0;
    camera.LookAt(vTarget + CVector3(-60.0f, -40.0f, 80.0f), vTarget, CVector3(0.0f, 0.0f, 1.0f), true);
}

void RunFrames(const uint8_t* p, const uint8_t* pEnd)
{
    CApp* pApp = Fuzz::Game();
    if (pApp->m_pD3DWrapper == nullptr)
        return;
    const float fWidth = static_cast<float>(pApp->m_pD3DWrapper->m_nWidth);
    const float fHeight = static_cast<float>(pApp->m_pD3DWrapper->m_nHeight);
    g_fCursorX = 0.5f * fWidth;
    g_fCursorY = 0.5f * fHeight;
    g_dFrameTime = 0.0;

    CCommandInputTestHost host;
    host.m_Cursor = [](float& fX, float& fY)
    {
        fX = g_fCursorX;
        fY = g_fCursorY;
        return true;
    };
    std::optional<SFrameTimeClock> clock;
    clock.emplace();

    int nSaveLoads = 0;
    for (int nFrame = 0; nFrame < MAX_FRAMES && pEnd - p >= 2; ++nFrame)
    {
        CAIInputManager* pInput = Input();
        if (pInput == nullptr)
            break;
        g_dFrameTime = static_cast<double>(p[0]) / 510.0;
        int nEvents = p[1] & 7;
        p += 2;
        for (; nEvents > 0 && pEnd - p >= 3; --nEvents, p += 3)
        {
            pInput = Input();
            if (pInput == nullptr)
                break;
            CAIInputManager& input = *pInput;
            const SPoint2D cursor{g_fCursorX, g_fCursorY};
            switch (p[0] % 8)
            {
            case 0:
                input.StartBuildingPlacement(
                    g_GameTables.m_pUnitDescriptions->GetIndexByName(PLACED_TYPES[p[1] % PLACED_TYPE_COUNT]));
                break;
            case 1:
                // The cursor may leave the screen a little, as a pointer past the window's edge reads.
                g_fCursorX = std::clamp(g_fCursorX + 4.0f * static_cast<float>(static_cast<int8_t>(p[1])),
                                        -64.0f, fWidth + 64.0f);
                g_fCursorY = std::clamp(g_fCursorY + 4.0f * static_cast<float>(static_cast<int8_t>(p[2])),
                                        -64.0f, fHeight + 64.0f);
                break;
            case 2:
                g_fCursorX = fWidth * static_cast<float>(p[1]) / 255.0f;
                g_fCursorY = fHeight * static_cast<float>(p[2]) / 255.0f;
                break;
            case 3:
                input.OnSelectButton(cursor, (p[1] & 1) != 0, (p[2] & 1) != 0);
                break;
            case 4:
                input.OnOrderButton(cursor, (p[1] & 1) != 0, nullptr);
                break;
            case 5:
                input.SetAddModifier((p[1] & 1) != 0);
                input.SetToggleModifier((p[1] & 2) != 0);
                input.SetFreeLassoModifier((p[1] & 4) != 0);
                break;
            case 6:
                if (p[1] % 3 == 0)
                    input.CancelPlacement();
                else if (p[1] % 3 == 1)
                    input.SetFormation(p[2] % CAIInputManager::FORMATION_COUNT);
                else
                    input.ExecuteCommand(CAIInputManager::COMMAND_RALLY_POINT);
                break;
            default:
                if (p[1] % 5 == 4)
                {
                    if (nSaveLoads++ >= MAX_SAVE_LOADS)
                        break;
                    // What the game saves mid-placement it loads again.
                    const std::string sSaved = SaveWhole();
                    if (sSaved.empty() || !LoadWhole(sSaved))
                        Fail(nFrame, "a game saved mid-placement did not load");
                    break;
                }
                input.DeselectAll();
                if (p[1] % 5 == 0 || p[1] % 5 == 2)
                    SelectByIds(input, g_aWorkers);
                if (p[1] % 5 == 1 || p[1] % 5 == 2)
                    SelectByIds(input, g_aKnights);
                break;
            }
        }
        pInput = Input();
        if (pInput == nullptr)
            break;
        // The frame's update and its previews' lives are the player's drawing: they leave the game's
        // generator where the events left it.
        const uint32_t nSeed = GetRandomSeed();
        pInput->Update();
        const float fDt = static_cast<float>(g_dFrameTime);
        for (CThing* pThing : PreviewThings(*pInput))
            if (!pThing->IsRemoved())
                pThing->Update(fDt, fDt);
        if (GetRandomSeed() != nSeed)
            Fail(nFrame, "the update or a preview drew from the game's generator");
        CheckFinite(*pInput, nFrame);
    }

    clock.reset();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pApp = Fuzz::Game();
    Fuzz::RunGameFor(0.5);
    CAIInputManager* pInput = Input();
    if (pInput == nullptr || pApp->m_pCamera == nullptr || pApp->m_pConsole == nullptr)
        return 0;
    LookDownAt(*pApp, SPOT);
    for (const char* pszLine : {"Debug 1", "QuickBuild 1", "AllUpgrades 0", "AddAllResources 500"})
        pApp->m_pConsole->Execute(pszLine);
    const int nPlayer = pInput->m_nPlayer;
    for (int i = 0; i < 3; ++i)
        if (CEntity* pWorker =
                Spawn("Aldor_Worker", nPlayer, SPOT.x - 30.0f + 4.0f * static_cast<float>(i), SPOT.y - 20.0f))
            g_aWorkers.push_back(pWorker->m_dwId);
    for (int i = 0; i < 10; ++i)
        if (CEntity* pKnight = Spawn("Aldor_Knight", nPlayer, SPOT.x + 3.0f * static_cast<float>(i % 5),
                                     SPOT.y + 10.0f + 3.0f * static_cast<float>(i / 5)))
            g_aKnights.push_back(pKnight->m_dwId);
    Fuzz::RunGameFor(0.3);

    g_sWhole = SaveWhole();
    const std::string sSection = CutSection(g_sWhole);
    if (sSection.empty())
        return 0;
    const size_t nStart = g_sWhole.find(sSection);
    g_sBefore = g_sWhole.substr(0, nStart);
    g_sAfter = g_sWhole.substr(nStart + sSection.size());
    Fuzz::AddSeed("house", MakeInput(sSection, HouseFrames()));
    Fuzz::AddSeed("wall", MakeInput(sSection, WallFrames()));
    Fuzz::AddSeed("formation", MakeInput(sSection, FormationFrames()));

    // Sections that hold a placement under way: a house preview, and a wall line held mid-drag.
    const std::string sWall = WallFrames();
    for (int nCase = 0; nCase < 2; ++nCase)
    {
        LoadWhole(g_sWhole);
        const std::string sFrames = nCase == 0 ? HouseFrames().substr(0, 2 + 9 + 2 + 3 + 2 + 3)
                                               : sWall.substr(0, 2 + 9 + 2 + 3 + 3 * (2 + 3));
        RunFrames(reinterpret_cast<const uint8_t*>(sFrames.data()),
                  reinterpret_cast<const uint8_t*>(sFrames.data()) + sFrames.size());
        const std::string sHeld = CutSection(SaveWhole());
        // The rest of the save is the same game: only the section travels in an input.
        if (!sHeld.empty())
            Fuzz::AddSeed(nCase == 0 ? "house-preview" : "wall-mid-drag",
                          MakeInput(sHeld, nCase == 0 ? HouseFrames().substr(sFrames.size())
                                                      : sWall.substr(sFrames.size())));
    }
    LoadWhole(g_sWhole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (g_sBefore.empty() || nSize < 4)
        return 0;
    uint32_t nSection = 0;
    std::memcpy(&nSection, pData, 4);
    const size_t nRest = nSize - 4;
    const size_t nSectionBytes = nSection < nRest ? nSection : nRest;
    std::string sFile = g_sBefore;
    sFile.append(reinterpret_cast<const char*>(pData) + 4, nSectionBytes);
    sFile += g_sAfter;
    // A refused section leaves the game as the last input left it: start from the sample game then.
    if (!LoadWhole(sFile))
        LoadWhole(g_sWhole);
    Fuzz::RunGameFor(0.1);
    RunFrames(pData + 4 + nSectionBytes, pData + nSize);
    return 0;
}
