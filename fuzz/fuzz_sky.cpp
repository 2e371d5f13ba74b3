// The sky's outside inputs in the running game: its section of a saved game ("CSkyStart" ...
// "CSkyEnd") and the sky's lines of an area file ("[SKY]", the stage lists and "CloudsPlanes"),
// each followed by a frame of the sky's update and drawing. The first byte chooses the form.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/CParamFile.h"
#include "render/D3DWrapper.h"
#include "sky/CSky.h"
#include "sky/CSkyBody.h"
#include "world/CWorld.h"

#include <string>

namespace
{
CSky& Sky()
{
    return *Fuzz::Game()->m_pWorld->m_pSky;
}

// The sky's section as the game writes it, for the saved-game form's seed.
std::string MakeSaveSeed()
{
    const std::string sPath = Fuzz::Folder() + "/seed-sky.sav";
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        Sky().SaveLoad(file, true);
    }
    return std::string(1, '\0') + Fuzz::ReadFile(sPath);
}

// Reads the lines as the area reader hands them to the sky: the section line picks the reader.
void ReadAreaLines(CSky& sky, const std::string& sPath)
{
    CParamFile file;
    if (!file.Open(sPath.c_str(), "AREA PARAMETERS", false))
        return;
    sky.ResetArea();
    CSkyStageList* pStages = nullptr;
    bool bSky = false, bClouds = false;
    while (file.NextLine())
    {
        if (file.IsKey("[SKY]") || file.IsKey("CloudsPlanes") || file.IsKey("SkyStages") ||
            file.IsKey("SunStages") || file.IsKey("MoonStages") || file.IsKey("SelenaStages"))
        {
            bSky = file.IsKey("[SKY]");
            bClouds = file.IsKey("CloudsPlanes");
            pStages = file.IsKey("SkyStages")      ? &sky.m_aStages
                      : file.IsKey("SunStages")    ? &sky.m_pSun->m_aStages
                      : file.IsKey("MoonStages")   ? &sky.m_pMoon->m_aStages
                      : file.IsKey("SelenaStages") ? &sky.m_pSelena->m_aStages
                                                   : nullptr;
        }
        else if (bSky)
            sky.ReadAreaParameters(file);
        else if (bClouds)
            sky.m_Clouds.ReadAreaParameters(file);
        else if (pStages != nullptr)
            CSky::ReadStageLine(file, *pStages);
    }
    sky.SetDefaultStages(false, false, false, false, false);
    sky.FinishAreaLoad();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("sky-section", MakeSaveSeed());
    Fuzz::AddSeed("sky-area",
                  std::string(1, '\1') +
                      "AREA PARAMETERS\n[SKY]\nSkyTilt = 30\nSunAltitude = 20\nSkyStages\n"
                      "Texture = Sky-Morning.tga\nEndTime = 12\nSubstitutionTime = 3\nColor = 10; 20; 30\n"
                      "CloudsPlanes\nCloudsPlane1Texture = Sky\\CloudsPlane.tga\nCloudsPlane1Scale = 0.01\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1)
        return 0;
    CSky& sky = Sky();
    const std::string sPath = Fuzz::WriteFile("input", pData + 1, nSize - 1);
    if (pData[0] == 0)
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        sky.SaveLoad(file, false);
    }
    else
        ReadAreaLines(sky, sPath);
    CApp* pApp = Fuzz::Game();
    pApp->GetState()->SetDayTime(static_cast<double>(nSize % 97) * 900.0);
    sky.Update();
    if (pApp->m_pD3DWrapper->BeginFrame())
    {
        sky.Render();
        pApp->m_pD3DWrapper->EndFrame(false);
    }
    return 0;
}
