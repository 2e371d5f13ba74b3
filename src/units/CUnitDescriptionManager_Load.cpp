#include "units/CUnitDescriptionManager.h"

#include "core/CTextTreeNode.h"

#include <cstring>

namespace
{

// Nation codes by exact name; 0 for any other text.
int32_t GetNationByName(const char* pName)
{
    static const char* const s_apNations[] = {"Aldor", "Tesmar", "Barbarian"};
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(s_apNations[i], pName) == 0)
            return i + 1;
    return 0;
}

// "Dynamic" 2, "None" 0, anything else 1 (a static shadow); letter case is ignored.
int32_t GetShadowTypeByName(const CStr& strName)
{
    if (strName.EqualNoCase("Dynamic"))
        return 2;
    if (strName.EqualNoCase("None"))
        return 0;
    return 1;
}

} // namespace

void CUnitDescriptionManager::ReadUnitKeys(const CTextTreeNode& unit, SUnitDescription& description)
{
    // Absent keys keep the record's defaults.
    description.m_strType = unit.GetString("Type", 0, "");
    if (const char* pNational = unit.GetString("National", 0, nullptr))
        description.m_nNational = GetNationByName(pNational);
    description.m_bAISetIntoMap = unit.GetBool("AISetIntoMap", 0, false) ? 1 : 0;
    description.m_strAI = unit.GetString("AI", 0, "None");
    description.m_nResourceQuantity = unit.GetInt("ResourceQuantity", 0, 0);
    description.m_fBricksToBuild = unit.GetFloat("BricksToBuild", 0, 0.0f);
    description.m_bAmbientLightOnly = unit.GetBool("AmbientLightOnly", 0, false);
    if (const char* pShadow = unit.GetString("ShadowType", 0, nullptr))
        description.m_nShadowType = GetShadowTypeByName(pShadow);
    description.m_bArtifactChest = unit.GetBool("ArtifactChest", 0, false) ? 1 : 0;
    description.m_fHitPoints = unit.GetFloat("HitPoints", 0, 100.0f);
}
