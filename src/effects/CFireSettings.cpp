#include "effects/CFireSettings.h"

#include "core/CBinaryFile.h"
#include "core/CTextTree.h"
#include "effects/CFireSetting.h"

#include <algorithm>
#include <unordered_set>

namespace
{
// A saved record's least size: two markers, a string's length and the index.
constexpr int64_t LEAST_SAVED_RECORD = 16;

struct SSavedSetting
{
    CStr m_strName;
    int32_t m_nIndex;
};
} // namespace

CFireSettings::CFireSettings() : m_Settings(256, 10, 10) {}

CFireSettings::~CFireSettings() {}

std::string CFireSettings::NormaliseName(const char* pName)
{
    std::string name(pName != nullptr ? pName : "");
    for (char& c : name)
        c = c == '/' ? '\\' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return name;
}

void CFireSettings::LoadList(const char* pListPath)
{
    m_mapIndexByName.clear();
    m_aListedNames.clear();
    CTextTree list;
    if (list.Load(pListPath, CTextTree::ttREAD))
    {
        const int nCount = list.GetCount("Fire");
        for (int p = 0; p < nCount; ++p)
        {
            std::string name = NormaliseName(list.GetString("Fire", p, ""));
            // A later duplicate keeps the first position's index; its own position names nothing.
            m_mapIndexByName.emplace(name, FIRST_INDEX + p);
            m_aListedNames.push_back(std::move(name));
        }
    }
    m_aByPosition.assign(m_aListedNames.size(), nullptr);
    for (CFireSetting* pSetting : m_Settings.GetEntries())
        if (pSetting->m_nIndex >= FIRST_INDEX && pSetting->m_nIndex - FIRST_INDEX < GetListedCount() &&
            m_aByPosition[static_cast<size_t>(pSetting->m_nIndex - FIRST_INDEX)] == nullptr)
            m_aByPosition[static_cast<size_t>(pSetting->m_nIndex - FIRST_INDEX)] = pSetting;
    GetIndex(SPEECH_NAME);
}

int32_t CFireSettings::FindListed(const std::string& name) const
{
    const auto it = m_mapIndexByName.find(name);
    return it != m_mapIndexByName.end() ? it->second : -1;
}

CFireSetting* CFireSettings::FindLoaded(const std::string& name) const
{
    return m_Settings.FindNamed(name.c_str());
}

void CFireSettings::AddLoaded(CFireSetting* pSetting) const
{
    m_Settings.AddNamed(pSetting);
    const int32_t nPosition = pSetting->m_nIndex - FIRST_INDEX;
    if (nPosition >= 0 && nPosition < GetListedCount() &&
        m_aByPosition[static_cast<size_t>(nPosition)] == nullptr)
        m_aByPosition[static_cast<size_t>(nPosition)] = pSetting;
}

int CFireSettings::GetIndex(const char* pName) const
{
    if (pName == nullptr || pName[0] == '\0')
        return -1;
    const std::string name = NormaliseName(pName);
    if (const CFireSetting* pLoaded = FindLoaded(name))
        return pLoaded->m_nIndex;
    // Only listed files are opened: a name from outside cannot reach any other file.
    const int32_t nIndex = FindListed(name);
    if (nIndex < 0)
        return -1;
    // A definition that names itself, or a ring of them, asks for a file that is being read: its
    // index is known and the file is in hand, so the inner asking must not read it again.
    if (std::find(m_aReading.begin(), m_aReading.end(), name) != m_aReading.end())
        return nIndex;
    auto* pSetting = new CFireSetting(name.c_str());
    m_aReading.push_back(name);
    const bool bRead = pSetting->Load();
    m_aReading.pop_back();
    if (!bRead)
    {
        delete pSetting;
        return -1;
    }
    pSetting->m_nIndex = nIndex;
    AddLoaded(pSetting);
    return nIndex;
}

CFireSetting* CFireSettings::GetSetting(int nIndex) const
{
    if (nIndex < FIRST_INDEX || nIndex - FIRST_INDEX >= GetListedCount())
        return nullptr;
    const auto nPosition = static_cast<size_t>(nIndex - FIRST_INDEX);
    if (CFireSetting* pSetting = m_aByPosition[nPosition])
        return pSetting;
    // One attempt: a listed file that cannot be read gives null, and so does the position of a
    // duplicate name, whose index belongs to the first.
    if (FindListed(m_aListedNames[nPosition]) != nIndex ||
        GetIndex(m_aListedNames[nPosition].c_str()) != nIndex)
        return nullptr;
    return m_aByPosition[nPosition];
}

void CFireSettings::ReloadChanged()
{
    for (CFireSetting* pSetting : m_Settings.GetEntries())
        if (pSetting->m_bLoaded)
            pSetting->Load();
}

bool CFireSettings::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CFireSettingsStart", bSave))
        return false;
    if (bSave)
    {
        if (!file.WriteInt(m_Settings.GetSize()))
            return false;
        for (CFireSetting* pSetting : m_Settings.GetEntries())
            if (!file.SaveLoadMarker("CFireSettingStart", true) || !file.WriteString(pSetting->m_strName) ||
                !file.WriteInt(pSetting->m_nIndex) || !file.SaveLoadMarker("CFireSettingEnd", true))
                return false;
        return file.SaveLoadMarker("CFireSettingsEnd", true);
    }

    // Every record is read and checked before the table changes.
    int32_t nCount = 0;
    if (!file.ReadInt(nCount) || nCount < 0 || nCount > MAX_SAVED_SETTINGS ||
        static_cast<int64_t>(nCount) * LEAST_SAVED_RECORD > file.GetRemaining())
        return false;
    std::vector<SSavedSetting> aSaved(static_cast<size_t>(nCount));
    for (SSavedSetting& saved : aSaved)
    {
        if (!file.SaveLoadMarker("CFireSettingStart", false) || !file.ReadString(saved.m_strName) ||
            !file.ReadInt(saved.m_nIndex) || !file.SaveLoadMarker("CFireSettingEnd", false))
            return false;
        // The name in its one form, listed with the saved index.
        const std::string name = NormaliseName(saved.m_strName.GetString());
        if (saved.m_strName.IsEmpty() || name != saved.m_strName.GetView() ||
            FindListed(name) != saved.m_nIndex)
            return false;
    }
    if (!file.SaveLoadMarker("CFireSettingsEnd", false))
        return false;

    // The saved definitions first, in their order; those loaded here before follow. None is
    // deleted: running effects of a game this load may yet put back point at them.
    std::vector<CFireSetting*> aOrder;
    // Membership only: the order is the saved list's and then the table's.
    std::unordered_set<const CFireSetting*> placed;
    aOrder.reserve(aSaved.size() + static_cast<size_t>(m_Settings.GetSize()));
    for (const SSavedSetting& saved : aSaved)
    {
        CFireSetting* pSetting = FindLoaded(saved.m_strName.GetString());
        if (pSetting == nullptr)
        {
            pSetting = new CFireSetting(saved.m_strName.GetString());
            pSetting->m_nIndex = saved.m_nIndex;
            // A file gone since the save leaves the definition empty; it keeps its index.
            pSetting->Load();
            AddLoaded(pSetting);
        }
        if (placed.insert(pSetting).second)
            aOrder.push_back(pSetting);
    }
    for (CFireSetting* pSetting : m_Settings.GetEntries())
        if (placed.insert(pSetting).second)
            aOrder.push_back(pSetting);
    while (m_Settings.GetSize() > 0)
        m_Settings.RemoveNamedAt(m_Settings.GetSize() - 1);
    for (CFireSetting* pSetting : aOrder)
        m_Settings.AddNamed(pSetting);
    return true;
}
