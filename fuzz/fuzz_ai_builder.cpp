// The build chief's section of a saved game ("CAIBuilder", with its "SFortressSide" and
// "SWallElementInfo" sections) and the fortress plan's own section, each input read both ways into
// fresh objects against a scene of four entities (sites, repairs, units and pieces are saved
// references), then walked, queried, updated, saved again and let go, so that whatever a damaged
// file gave is exercised. Every entity must end with exactly the reference the scene holds.

#include "EntityScene.h"
#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "players/CFortressPlan.h"
#include "things/AgentTestHarness.h"

#include <string>
#include <vector>

namespace
{

// Both seeds are written by the same SaveLoad calls that later read the inputs, one through a bare
// fortress plan and one through a whole build chief. Each input is saved to one file, and each of
// two passes opens that file from its start. The passes build their own world and objects but
// share one entity scene, so a reference kept by the plan pass would carry over into the chief
// pass. Worlds, plans and generals therefore live in inner blocks that close before the scene is
// released.
constexpr int PLAYER = 1;

// Each side is a row of four elements laid end to end along x, 15 units long, with the second row
// at y 15: element 2 of side 1 runs from (30, 15) to (45, 15). The scene must hold at least two
// entities, as side 0 takes the first for its piece and side 1 the second.
std::vector<SFortressSide> SeedSides(const std::vector<CEntity*>& apScene)
{
    std::vector<SFortressSide> aSides(2);
    for (int nSide = 0; nSide < 2; ++nSide)
        for (int i = 0; i < 4; ++i)
        {
            // The reference lasts only until the vector grows again, so the element is filled
            // within this turn of the loop.
            SWallElementInfo& element = aSides[size_t(nSide)].aElements.emplace_back();
            element.ptStart = {15.0f * float(i), 15.0f * float(nSide)};
            element.ptEnd = {15.0f * float(i + 1), 15.0f * float(nSide)};
            element.bWall = i == 1 ? 0 : 1;
            element.bGate = i == 2 ? 1 : 0;
            if (i == 1)
                element.aNodes = {7, 8};
            if (i == 0)
                element.pPiece = apScene[size_t(nSide)];
        }
    return aSides;
}

std::string MakeChiefSeed()
{
    const std::string sPath = Fuzz::Folder() + "/seed_ai_builder_chief.sav";
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(PLAYER);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        world.m_nLoadedVersion = 1;
        CAIGeneral general(PLAYER, 1);
        general.SetAIOff(true);
        CAIBuilder& chief = general.GetBuildChief();
        // The qualified name calls the base class's version directly, passing by any override in
        // the builder.
        chief.CAICommander::AddUnit(apScene[1]);
        SBuildOrder order;
        order.m_nType = 0;
        chief.AddBuildOrder(order);
        // The first order went in with only its type set; this one also carries a count, position
        // and priority.
        order.m_nType = 11;
        order.m_nCount = 1;
        order.m_fX = 30.0f;
        order.m_fY = 40.0f;
        order.m_fZ = 90.0f;
        order.m_nPriority = 0;
        chief.AddBuildOrder(order);
        chief.AddRepairTarget(apScene[2]);
        chief.GetFortress().SetSides(SeedSides(apScene));
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        chief.SaveLoad(&general, file, true);
        file.Close();
        // The general is cleared while the world and the scene still exist.
        general.Clear();
    }
    Fuzz::ReleaseEntityScene(apScene);
    return Fuzz::ReadFile(sPath);
}

std::string MakeSeed()
{
    const std::string sPath = Fuzz::Folder() + "/seed_ai_builder.sav";
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(PLAYER);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        world.m_nLoadedVersion = 1;
        CFortressPlan plan;
        plan.SetSides(SeedSides(apScene));
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        plan.SaveLoad(file, true);
        file.Close();
    }
    Fuzz::ReleaseEntityScene(apScene);
    return Fuzz::ReadFile(sPath);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    // Init comes before the seeds, which are made by real writes under Fuzz::Folder() and read
    // back as bytes.
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("ai_builder", MakeSeed());
    Fuzz::AddSeed("ai_builder_chief", MakeChiefSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input_ai_builder.sav", pData, nSize);
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(PLAYER);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        world.m_nLoadedVersion = 1;
        CFortressPlan plan;
        bool bLoaded = false;
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
            bLoaded = plan.SaveLoad(file, false);
        }
        // Whatever was read, the walk ends and every query answers.
        SWallElementIndex index = plan.NextElement({-1, -1});
        // The walk ends at a default index, on coming back to {0, 0}, or at the step cap if it
        // circles without meeting either. The {0, 0} test follows the step, so a walk that begins
        // there is not cut short.
        for (int nStep = 0; nStep < 100000 && !(index == SWallElementIndex{}); ++nStep)
        {
            plan.IsPlainWall(index);
            plan.GetElementPoint(index, nStep % 2 == 0);
            index = plan.NextElement(index);
            if (index == SWallElementIndex{0, 0})
                break;
        }
        plan.IsFortressComplete();
        plan.FindWallElement(0);
        plan.FindWallElement(1);
        std::vector<SPoint2D> aOpenings;
        plan.GetFortressOpenings(aOpenings);
        // The queries above run even after a failed load; only saving again needs a complete one.
        if (bLoaded)
        {
            const std::string sOut = Fuzz::Folder() + "/output_ai_builder.sav";
            CBinaryFile file(sOut.c_str(), CBinaryFile::OPEN_WRITE);
            plan.SaveLoad(file, true);
            file.Close();
        }
        plan.ReleasePieces();
    }
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        world.m_nLoadedVersion = 1;
        CAIGeneral general(PLAYER, 1);
        CAIBuilder& chief = general.GetBuildChief();
        bool bLoaded = false;
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
            bLoaded = chief.SaveLoad(&general, file, false);
        }
        // Whatever was read, the chief must work with it.
        chief.GetWorkState();
        chief.GetTownRadius();
        chief.NeedsBuilders();
        chief.GetMissingBuilders();
        for (int i = 0; i < chief.GetOrderCount(); ++i)
            chief.CountBuildersAt(chief.GetOrderSite(i));
        CEntityVector vecTaken;
        chief.CollectBuilders(true, vecTaken);
        // Emptied here rather than at the end of the block, so the list holds no entities while
        // jobs are sought and the chief updates.
        vecTaken.RemoveAll();
        for (CEntity* pEntity : apScene)
            chief.FindJob(pEntity);
        chief.Update();
        if (bLoaded)
        {
            const std::string sOut = Fuzz::Folder() + "/output_ai_builder_chief.sav";
            CBinaryFile file(sOut.c_str(), CBinaryFile::OPEN_WRITE);
            chief.SaveLoad(&general, file, true);
            file.Close();
        }
        general.Clear();
    }
    // Both passes have ended, so their objects are gone before the scene is let go.
    Fuzz::ReleaseEntityScene(apScene);
    return 0;
}
