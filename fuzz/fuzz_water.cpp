// The water's outside inputs: an area's water description and the water's section of a saved game.
// The first byte chooses the form; after either, every body is updated and asked for its levels.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "water/CNeptune.h"

#include <string>
#include <vector>

namespace
{

// The object is made and prepared on the first call and kept until the process ends, so the seeds
// and every later input work on the same instance.
CNeptune& Neptune()
{
    static CNeptune* s_pNeptune = []
    {
        CNeptune* pNeptune = new CNeptune;
        pNeptune->Prepare();
        return pNeptune;
    }();
    return *s_pNeptune;
}

// The first block spreads its keys over several lines and gives Rect eight numbers; the second
// sits on one line and sets BaseLevel alone.
const char* const DESCRIPTION_SEED = "Water\r\n{\r\n    BaseLevel = -7.75\r\n    WaveAmplitude = 0.4\r\n"
                                     "    SurfaceTexture = \"WaterSurface.tga\"\r\n    MaxOpacity = 0.9\r\n"
                                     "    Rect = 0, 0, 400, 300, 200, 100, 600, 400\r\n"
                                     "    ExcludeRect = 50, 50, 60, 60\r\n}\r\nWater { BaseLevel = 2 }\r\n";

void Exercise(CNeptune& neptune)
{
    neptune.SetView(12.5, 100.0f, 100.0f, 1.0f / 1500.0f);
    for (int i = 0; i < neptune.GetBodyCount(); ++i)
        neptune.GetBody(i)->Update(12.5);
    float fTop = 0.0f;
    // The three queries take different points from each x: 55 asks for the level at (55, 27.5),
    // the wave top at (55, 55), which falls inside the seed's ExcludeRect, and the highest wave at
    // (55, -55).
    for (float x : {-6000.0f, 0.0f, 55.0f, 250.0f, 4999.5f})
    {
        neptune.GetWaterLevel(x, x * 0.5f);
        neptune.IsUnderWaveTop(x, x, 0.0f, &fTop);
        neptune.GetMaxWaveLevel(x, -x, &fTop);
    }
    // The projected grid over whatever the input set, seen from above the sample lake.
    SWaterCamera camera;
    camera.vPosition = CVector3(100.0f, 100.0f, 60.0f);
    // The three axes are unit length and at right angles. From height 60 the view drops 0.6 per
    // unit, so its centre meets height 0 after 100 units, at (180, 100).
    camera.vForward = CVector3(0.8f, 0.0f, -0.6f);
    camera.vRight = CVector3(0.0f, -1.0f, 0.0f);
    camera.vUp = CVector3(0.6f, 0.0f, 0.8f);
    camera.fHalfWidth = 320.0f;
    camera.fHalfHeight = 240.0f;
    camera.fPixelTanX = camera.fPixelTanY = 1.0f / 320.0f;
    camera.fFar = 1500.0f;
    // One buffer serves every body and every input; each BuildGrid call may overwrite the last
    // one's vertices, which nothing here reads.
    static std::vector<SWaterVertex> s_aGrid(WATER_GRID_VERTICES);
    for (int i = 0; i < neptune.GetBodyCount(); ++i)
        neptune.GetBody(i)->BuildGrid(camera, neptune.GetView(), nullptr, s_aGrid.data());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    // The lead byte is built by count because a literal "\0" would convert to an empty string.
    Fuzz::AddSeed("description", std::string(1, '\0') + DESCRIPTION_SEED);
    CNeptune& neptune = Neptune();
    CStr sError;
    const std::string sPath =
        Fuzz::WriteFile("seed.water", reinterpret_cast<const uint8_t*>(DESCRIPTION_SEED),
                        std::char_traits<char>::length(DESCRIPTION_SEED));
    if (neptune.LoadWaterFile(sPath.c_str(), sError) && neptune.GetBodyCount() > 0)
    {
        neptune.GetBody(0)->m_aRipples.Add({100.0f, 100.0f, 20.0f, 0, 3.0, 10.0});
        const std::string sSave = Fuzz::Folder() + "/seed-water.sav";
        {
            // The inner scope ends the file object's life before ReadFile opens the same path.
            CBinaryFile file(sSave.c_str(), CBinaryFile::OPEN_WRITE);
            neptune.SaveLoad(file, true);
        }
        Fuzz::AddSeed("section", std::string(1, '\1') + Fuzz::ReadFile(sSave));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    // The form byte must exist before pData[0] is read, and nSize - 1 would wrap round at zero.
    if (nSize == 0)
        return 0;
    CNeptune& neptune = Neptune();
    if (pData[0] == 0)
    {
        const std::string sPath = Fuzz::WriteFile("fuzz.water", pData + 1, nSize - 1);
        CStr sError;
        neptune.LoadWaterFile(sPath.c_str(), sError);
    }
    else
    {
        const std::string sPath = Fuzz::WriteFile("fuzz.sav", pData + 1, nSize - 1);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        neptune.SaveLoad(file, false);
    }
    // Neither load's result is checked, so a refused input is exercised too, on whatever state it
    // left.
    Exercise(neptune);
    return 0;
}
