// The in-game panel's section of a saved game: the bytes read as the section a load reads. A wrong
// marker, flag, count or number fails the read and leaves the running panel as it was; nothing may
// crash, hang or leak.

#include "FuzzSupport.h"
#include "GuiFuzz.h"
#include "core/CBinaryFile.h"
#include "hud/COverhead.h"

#include <cstdlib>
#include <string>

namespace
{
COverhead& Panel()
{
    static COverhead* s_pPanel = nullptr;
    if (s_pPanel == nullptr)
    {
        Fuzz::GuiManager();
        s_pPanel = new COverhead;
        s_pPanel->BuildLayout();
    }
    return *s_pPanel;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    COverhead& panel = Panel();
    panel.m_strMissionDescription = u"Hold the ford";
    panel.m_strCounterText = u"Knights";
    panel.m_nMapRight = 256;
    panel.TogglePause();
    const std::string sPath = Fuzz::Folder() + "/seed.bin";
    {
        CBinaryFile file;
        if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE) || !panel.SaveLoad(file, true))
            std::abort();
    }
    Fuzz::AddSeed("section", Fuzz::ReadFile(sPath));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    COverhead& panel = Panel();
    const std::string sPath = Fuzz::WriteFile("section.bin", pData, nSize);
    CBinaryFile file;
    if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_READ))
        return 0;
    const float fSpeed = panel.GetChosenSpeed();
    if (!panel.SaveLoad(file, false) && panel.GetChosenSpeed() != fSpeed)
        std::abort(); // a refused section changed the running panel
    if (!(panel.GetChosenSpeed() >= 0.0f && panel.GetChosenSpeed() <= 2.0f))
        std::abort();
    return 0;
}
