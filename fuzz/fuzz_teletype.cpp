// The ticker's section of a saved game read into a running ticker that holds lines of its own. A
// read that fails leaves the running lines exactly as they were; one that succeeds holds at most
// four lines of at most 1000 units, each ending in bounded time, and they place and draw with the
// interface's fonts. Nothing may crash, hang or leak.

#include "FuzzSupport.h"
#include "GuiFuzz.h"
#include "core/CBinaryFile.h"
#include "hud/CTeletype.h"
#include "ui/CGUIManager.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
double s_dNow = 0.0;

double FuzzTime()
{
    return s_dNow;
}

std::string FuzzArea()
{
    return "Ashvale";
}

void Prepare(CTeletype& ticker)
{
    ticker.m_pfnGameTime = FuzzTime;
    ticker.m_pfnCurrentArea = FuzzArea;
}

// The running game's lines: an area's, a chat line, a notice.
void Fill(CTeletype& ticker)
{
    s_dNow = 40.0;
    ticker.AddLine(u"The gates are open.", "Ashvale", 30.0, 1, 2, 3, true);
    s_dNow = 41.5;
    ticker.AddLine(CTeletype::ComposeChatLine("Bob", 0xFF00FF00u, u"hello"), "", 20.0, 0, 0, 0, true);
    ticker.AddLine(u"Server resumed.", "", 20.0, 0, 0, 0, true);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CTeletype ticker;
    Prepare(ticker);
    Fill(ticker);
    s_dNow = 42.0;
    ticker.AddLine(u"A far place speaks.", "Tarnford", 40.0, 0, 0, 0, true);
    const std::string sPath = Fuzz::Folder() + "/seed.bin";
    {
        CBinaryFile file;
        if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE) || !ticker.SaveLoad(file, true))
            std::abort();
    }
    Fuzz::AddSeed("section", Fuzz::ReadFile(sPath));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("section.bin", pData, nSize);
    CBinaryFile file;
    if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_READ))
        return 0;
    CTeletype ticker;
    Prepare(ticker);
    Fill(ticker);
    CTeletype running;
    Prepare(running);
    Fill(running);
    if (!ticker.SaveLoad(file, false))
    {
        bool bSame = ticker.GetLineCount() == running.GetLineCount() &&
                     ticker.m_dwOtherColor == running.m_dwOtherColor &&
                     ticker.m_dwOtherHoverColor == running.m_dwOtherHoverColor;
        for (size_t i = 0; bSame && i < ticker.GetLineCount(); ++i)
            bSame = ticker.GetLine(i).m_strText == running.GetLine(i).m_strText &&
                    ticker.GetLine(i).m_dStart == running.GetLine(i).m_dStart;
        if (!bSame)
            std::abort(); // a refused section changed the running ticker
        return 0;
    }
    if (ticker.GetLineCount() > CTeletype::MAX_LINES)
        std::abort();
    double dLast = s_dNow;
    for (size_t i = 0; i < ticker.GetLineCount(); ++i)
    {
        const CTeletype::SLine& line = ticker.GetLine(i);
        if (line.m_strText.size() > CTeletype::MAX_TEXT ||
            line.m_strSpeaker.size() > static_cast<size_t>(CTeletype::MAX_SAVED_SPEAKER) ||
            !std::isfinite(line.m_dStart + line.m_dDuration))
            std::abort();
        dLast = std::fmax(dLast, line.m_dStart + line.m_dDuration);
    }
    CGUIManager& gui = Fuzz::GuiManager();
    gui.Begin2D();
    ticker.Draw(gui, 10, 20, 15, 25);
    gui.End2D();
    // Every loaded line ends by its own time.
    s_dNow = dLast;
    ticker.Update();
    if (ticker.GetLineCount() != 0)
        std::abort();
    return 0;
}
