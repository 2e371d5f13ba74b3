// The lights' part of a saved game: the manager's section (tree depth and registered-light count)
// followed by the effect lights' records, each loaded into a light registered with the manager,
// then one frame of lighting a thing with whatever was read.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "lights/CLightManager.h"
#include "lights/CLightSource.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "world/CWorld.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
// A thing that draws nothing: the lights only read its place, box and light level.
class CLitThing : public CThing
{
public:
    void Render() override {}
};
// A manager with two lights as the game writes them, for the seed.
std::string MakeSeed()
{
    const std::string sPath = Fuzz::Folder() + "/seed-lights.sav";
    {
        CLightManager manager;
        manager.CreateSkyLights(0);
        CLightSource a(&manager), b(&manager);
        a.SetLinearFalloff(1.0f, 8.0f, 0.5f);
        a.Changed(true, true);
        b.m_Light.Position = {4.0f, 2.0f, 1.0f};
        b.SetQuadraticFalloff(1.0f, 2.0f, 12.0f, 0.2f);
        b.Changed(true, true);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        manager.SaveLoad(file, true) && a.SaveLoad(file, true) && b.SaveLoad(file, true);
    }
    return Fuzz::ReadFile(sPath);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("lights.sav", MakeSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    const std::string sPath = Fuzz::WriteFile("lights.sav", pData, nSize);
    CLightManager manager;
    manager.SetMaxLights(2);
    std::vector<std::unique_ptr<CLightSource>> apLights;
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        if (manager.SaveLoad(file, false))
            while (apLights.size() < 64)
            {
                auto pLight = std::make_unique<CLightSource>(&manager);
                if (!pLight->SaveLoad(file, false))
                    break;
                pLight->Changed(false, true);
                apLights.push_back(std::move(pLight));
            }
    }
    // One visible thing in a grid without terrain: every light's query finds it.
    CWorld world;
    CThingGrid grid(&world, GRID_KEY_MAIN);
    grid.SetDepth();
    auto* pThing = new CLitThing; // the grid holds the only reference
    pThing->m_dwFlags = 0;
    grid.Register(pThing);
    grid.AddVisible(pThing);
    manager.PrepareThingLighting();
    manager.UpdateThingLighting(pThing);
    manager.CollectVisibleLights(10.0f, &grid);
    manager.Render();
    manager.SelectLightsForThing(pThing);
    manager.ApplyThingLights(pThing);
    manager.EndFrame();
    apLights.clear();
    return 0;
}
