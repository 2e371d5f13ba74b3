// The review manager's section of a saved game, read into a fresh manager against a scene of four
// entities, then used (updated, rebuilt, asked for the nearest enemy, saved again and cleared) so
// that whatever a damaged file gave is exercised. Every entity must end with exactly the
// reference the scene holds.

#include "EntityScene.h"
#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "players/CAIReviewManager.h"
#include "things/AgentTestHarness.h"

#include <string>
#include <vector>

namespace
{

constexpr int PLAYER = 2;

bool WriteGroup(CBinaryFile& file, const std::vector<CEntity*>& apMembers, int32_t nPlayer, int32_t nCursor)
{
    uint8_t bNew = 1;
    int32_t nStep = 2;
    SRect2D rcArea{4.0f, -1.0f, -1.0f, 4.0f};
    float fMinZ = 0.0f;
    float fMaxZ = 1.0f;
    CEntityVector vecMembers;
    for (CEntity* pMember : apMembers)
        vecMembers.Add(pMember);
    return file.SaveLoadValue(bNew, true) && file.SaveLoadInt(nCursor, true) &&
           file.SaveLoadInt(nStep, true) && file.SaveLoadValue(rcArea, true) &&
           file.SaveLoadValue(fMinZ, true) && file.SaveLoadValue(fMaxZ, true) &&
           file.SaveLoadInt(nPlayer, true) && vecMembers.SaveLoad(file, true);
}

std::string MakeSeed()
{
    const std::string sPath = Fuzz::Folder() + "/seed_review.sav";
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(PLAYER);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        CEntityVector watched;
        for (CEntity* pEntity : apScene)
            watched.Add(pEntity);
        float fTimer = 0.4f;
        int32_t nReserved = 0;
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        file.WriteMarker("CAIReviewManager");
        file.SaveLoadValue(fTimer, true);
        file.SaveLoadInt(nReserved, true);
        watched.SaveLoad(file, true);
        file.WriteInt(2);
        WriteGroup(file, {apScene[0], apScene[1]}, PLAYER, 0);
        WriteGroup(file, {apScene[3]}, PLAYER + 1, 1);
        file.WriteMarker("CAIReviewManager");
        file.Close();
    }
    Fuzz::ReleaseEntityScene(apScene);
    return Fuzz::ReadFile(sPath);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("review", MakeSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input_review.sav", pData, nSize);
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(PLAYER);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        CAIReviewManager review;
        bool bLoaded = false;
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
            bLoaded = review.SaveLoad(file, false);
        }
        // Whatever was read, the manager must work with it.
        review.NearestEnemyDistanceSquared(PLAYER, CVector3(1.0f, 0.0f, 0.0f));
        review.Update(0.0f);
        review.Update(0.7f);
        review.Update(2.0f);
        review.NearestEnemyDistanceSquared(PLAYER + 1, CVector3(1.0f, 0.0f, 0.0f));
        if (bLoaded)
        {
            const std::string sOut = Fuzz::Folder() + "/output_review.sav";
            CBinaryFile file(sOut.c_str(), CBinaryFile::OPEN_WRITE);
            review.SaveLoad(file, true);
            file.Close();
        }
        review.Clear();
    }
    Fuzz::ReleaseEntityScene(apScene);
    return 0;
}
