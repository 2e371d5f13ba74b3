#pragma once

// A game folder of effect files for one test: "Data\Misc\Fires.dat" and the ".fir" files under
// "Data\Fires\", written by the test, with the folder the working folder for the fixture's life;
// and an application object that holds the effect library, as the running effects reach it.

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "effects/CFireSettings.h"
#include "effects/CTorch.h"
#include "platform/TempFolder.h"
#include "support/TestSettings.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

class CEffectsFolder
{
public:
    CEffectsFolder() : m_Run(m_Folder.Path()) {}

    // The list file naming these files, in order.
    void WriteList(const std::vector<std::string>& names) const
    {
        std::string sText = "Fire = ";
        for (size_t i = 0; i < names.size(); ++i)
            sText += (i > 0 ? ", \"" : "\"") + names[i] + "\"";
        m_Folder.Write("Data/Misc/Fires.dat", names.empty() ? "" : sText + "\n");
    }
    // An effect file below "Data/Fires/" ('/' separators).
    void WriteFire(const std::string& name, const std::string& sText) const
    {
        m_Folder.Write("Data/Fires/" + name, sText);
    }
    // Moves the file's write time by seconds, as an editor saving it later would.
    void Touch(const std::string& name, int nSeconds) const
    {
        const std::filesystem::path path = m_Folder / ("Data/Fires/" + name);
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                                   std::chrono::seconds(nSeconds));
    }
    void Remove(const std::string& name) const { std::filesystem::remove(m_Folder / ("Data/Fires/" + name)); }

private:
    CTempFolder m_Folder;
    CRunFromGameFolder m_Run;
};

// The application object that the torch asks for the library; it owns the library.
class CEffectsApp
{
public:
    CEffectsApp() { m_App.m_pFireSettings = new CFireSettings; }
    CFireSettings& Library() { return *m_App.m_pFireSettings; }

private:
    CApp m_App;
};

// A file's bytes.
inline std::string ReadFileBytes(const char* pPath)
{
    std::ifstream in(pPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The torch's record written to a file.
inline bool SaveTorchTo(CTorch& torch, const char* pPath)
{
    CBinaryFile file(pPath, CBinaryFile::OPEN_WRITE);
    return torch.SaveLoad(file, true) && file.Close();
}

// A torch's record read from a file, every byte of it.
inline bool LoadTorchFrom(CTorch& torch, const char* pPath)
{
    CBinaryFile file(pPath, CBinaryFile::OPEN_READ);
    return torch.SaveLoad(file, false) && file.GetRemaining() == 0;
}
