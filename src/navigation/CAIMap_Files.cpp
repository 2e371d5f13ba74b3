#include "navigation/CAIMap.h"

#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/Math.h"
#include "core/PlainName.h"
#include "navigation/CGraphSearch.h"
#include "navigation/CNodeStore.h"
#include "navigation/CObstacleMap.h"
#include "navigation/CVectorMap.h"
#include "platform/FileSystem.h"
#include "platform/Timer.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// The area's two navigation files are kept beside its landscape file, named after it. A file is
// used only when it is not older than the landscape file and fits the landscape (the readers check
// the square and the grid); otherwise the map is built again, said once in the log, and written.
// Writing goes through a temporary file renamed over the old one, so a crash never leaves half a
// file; where the landscape's folder cannot be written (an installed game), the files go to the
// user's cache folder, and are looked for there too.

namespace
{
// Seconds since the epoch of the file's last change; -1 when it is not there.
int64_t GetLastWrite(const std::string& sPath)
{
    const std::vector<Platform::SFoundFile> files = Platform::FindFiles(sPath);
    return files.size() == 1 && !files[0].m_bFolder ? files[0].m_nLastWrite : -1;
}

// The name after the last separator of either kind.
std::string FileName(const std::string& sPath)
{
    const size_t nSlash = sPath.find_last_of("/\\");
    return nSlash == std::string::npos ? sPath : sPath.substr(nSlash + 1);
}

bool WriteWhole(const std::string& sPath, const uint8_t* pData, size_t nSize)
{
    FILE* pFile = Platform::OpenFile(sPath, "wb");
    if (pFile == nullptr)
        return false;
    const bool bWritten = std::fwrite(pData, 1, nSize, pFile) == nSize;
    return std::fclose(pFile) == 0 && bWritten;
}

// Writes through a temporary beside the target, then renames it over the target.
bool WriteReplacing(const std::string& sPath, const uint8_t* pData, size_t nSize)
{
    const std::string sTemporary = sPath + "." + std::to_string(Platform::GetCounter()) + ".tmp";
    if (!WriteWhole(sTemporary, pData, nSize))
    {
        Platform::DeleteFile(sTemporary);
        return false;
    }
    if (Platform::MoveFile(sTemporary, sPath))
        return true;
    Platform::DeleteFile(sTemporary);
    return false;
}
} // namespace

std::string CAIMap::GetCacheFolder(const std::string& sArea)
{
    const char* pszCache = std::getenv("XDG_CACHE_HOME");
    const char* pszHome = std::getenv("HOME");
    std::string sRoot;
    if (pszCache != nullptr && pszCache[0] == '/')
        sRoot = pszCache;
    else if (pszHome != nullptr && pszHome[0] == '/')
        sRoot = std::string(pszHome) + "/.cache";
    // The area name comes from our own landscape path; a name that could climb out of the folder
    // is not used.
    if (sRoot.empty() || !IsPlainName(sArea) || sArea == ".")
        return std::string();
    return sRoot + "/Tarvel/Castelon/Areas/" + sArea + "/";
}

std::string CAIMap::FindCurrentFile(const char* pszExtension) const
{
    if (m_sBase.empty())
        return std::string();
    const int64_t nLand = GetLastWrite(m_sBase + ".land");
    const std::string sTitle = FileName(m_sBase);
    const std::string sCache = GetCacheFolder(sTitle);
    const std::string asCandidates[2] = {m_sBase + pszExtension,
                                         sCache.empty() ? std::string() : sCache + sTitle + pszExtension};
    for (const std::string& sPath : asCandidates)
    {
        if (sPath.empty())
            continue;
        const int64_t nFile = GetLastWrite(sPath);
        if (nFile >= 0 && nFile >= nLand)
            return sPath;
    }
    return std::string();
}

bool CAIMap::WriteMapFile(const char* pszExtension, const uint8_t* pData, size_t nSize)
{
    if (m_sBase.empty() || pData == nullptr || nSize == 0)
        return false;
    std::string& sWritten = pszExtension[1] == 'a' ? m_sObstacleMapFile : m_sVectorMapFile;
    const std::string sBeside = m_sBase + pszExtension;
    if (WriteReplacing(sBeside, pData, nSize))
    {
        sWritten = sBeside;
        return true;
    }
    const std::string sTitle = FileName(m_sBase);
    const std::string sCache = GetCacheFolder(sTitle);
    if (sCache.empty() || !Platform::CreateFolder(sCache) ||
        !WriteReplacing(sCache + sTitle + pszExtension, pData, nSize))
    {
        DebugTrace("Navigation: \"%s\" could not be written\n", sBeside.c_str());
        return false;
    }
    sWritten = sCache + sTitle + pszExtension;
    return true;
}

bool CAIMap::ReadCurrentFile(const char* pszExtension, std::string& sFile,
                             const std::function<bool(const std::string&)>& read) const
{
    sFile = FindCurrentFile(pszExtension);
    if (!sFile.empty() && read(sFile))
        return true;
    if (!m_sBase.empty())
    {
        char acText[512];
        std::snprintf(
            acText, sizeof(acText), "Navigation: building \"%s%s\" (%s)\n", m_sBase.c_str(), pszExtension,
            sFile.empty() ? "no current file" : "the file is damaged or does not fit the landscape");
        DebugTrace("%s", acText);
        if (g_pConsole != nullptr)
            g_pConsole->Print(acText);
    }
    sFile.clear();
    return false;
}

bool CAIMap::LoadObstacleMap()
{
    m_pObstacleMap = new CObstacleMap(SRect2D{m_fSide, 0.0f, 0.0f, m_fSide});
    if (!m_pObstacleMap->CreateRoot())
    {
        delete m_pObstacleMap;
        m_pObstacleMap = nullptr;
        return false;
    }
    m_bObstacleMapRead = ReadCurrentFile(
        ".ai", m_sObstacleMapFile, [this](const std::string& sPath) { return m_pObstacleMap->Read(sPath); });
    if (!m_bObstacleMapRead)
        BuildObstaclesFromSlope();
    return true;
}

bool CAIMap::LoadVectorMap(float fSide)
{
    SVectorMapGrid grid{};
    if (!CVectorMap::GetGridByCellSize(CELL_SIZE, fSide, SPoint2D{0.0f, 0.0f}, grid))
        return false;
    // While it is read or built the map is the landscape map, whether or not the world holds this
    // manager yet: the links answer it.
    s_pBuilding = this;
    CVectorMap::s_bTraceProgress =
        g_pSettings != nullptr && g_pSettings->GetBool("Debug/NavigationTrace", false);
    m_pVectorMap = std::make_unique<CVectorMap>();
    m_pVectorMap->Init(m_pNodeStore.get());

    m_bVectorMapRead =
        ReadCurrentFile(".vm", m_sVectorMapFile,
                        [&](const std::string& sPath) { return m_pVectorMap->ReadMapFromFile(sPath, grid); });
    bool bBuilt = m_bVectorMapRead;
    if (!m_bVectorMapRead)
    {
        // A refused file may have left part of itself: start from a fresh map.
        m_pVectorMap = std::make_unique<CVectorMap>();
        m_pVectorMap->Init(m_pNodeStore.get());
        bBuilt = m_pVectorMap->InitGridByCellSize(CELL_SIZE, fSide, 0.0f, 0.0f);
        if (bBuilt)
        {
            if (m_aBoundary.GetSize() > 0 &&
                m_pVectorMap->SetContour(m_aBoundary.GetData(), static_cast<uint32_t>(m_aBoundary.GetSize())))
                m_pVectorMap->BuildContourNodes();
            // The steep ground, from the obstacle map of the area (read, or made from the slope and
            // written), as rectangles; the obstacle map goes again.
            if (LoadObstacleMap())
            {
                CDynArray<SRect2D> aBlocked(64);
                m_pObstacleMap->GetBlockedRects(aBlocked);
                for (int i = 0; i < aBlocked.GetSize(); ++i)
                    m_pVectorMap->AddRectHandicap(aBlocked[i], false, false);
                delete m_pObstacleMap;
                m_pObstacleMap = nullptr;
            }
            m_pVectorMap->BuildLinksForLandscape();
            if (!m_sBase.empty())
            {
                const std::vector<uint8_t> image = m_pVectorMap->WriteDump();
                WriteMapFile(".vm", image.data(), image.size());
            }
        }
    }
    s_pBuilding = nullptr;
    if (!bBuilt)
    {
        m_pVectorMap.reset();
        return false;
    }
    m_pSearch->ResetPool(static_cast<int>(m_pNodeStore->GetLiveCount()));
    return true;
}
