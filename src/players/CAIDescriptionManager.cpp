#include "players/CAIDescriptionManager.h"

#include "core/CTextTree.h"
#include "units/UnitClasses.h"

#include <cstring>

namespace
{

constexpr const char* FORCE_TABLE_PATH = "Data\\Misc\\Force.dat";
constexpr const char* AI_TABLE_PATH = "Data\\Misc\\AIDescription.dat";

CStr GetText(const CTextTreeNode& block, const char* pKey, int nIndex = 0)
{
    return CStr(block.GetString(pKey, nIndex, ""));
}

void ReadGears(const CTextTreeNode& brain, SAIDescription& description)
{
    const int nSpeeds = brain.GetCount("SpeedInfo"), nAnimations = brain.GetCount("AnimInfo");
    const int nGears = nSpeeds < nAnimations ? nSpeeds : nAnimations;
    for (int i = 0; i < nGears; ++i)
    {
        SAISpeedGear& gear = description.m_aGears.emplace_back();
        if (const CTextTreeNode* pSpeed = brain.GetChild("SpeedInfo", i))
        {
            gear.m_fSpeed = pSpeed->GetFloat("Speed", 0, 0.0f);
            gear.m_fTurnSpeed = pSpeed->GetFloat("Turn_speed", 0, 0.0f);
        }
    }
}

// The force of every "WeaponInfo" of every action slot ("LandingTop" block).
void ReadWeapons(const CTextTreeNode& brain, SAIDescription& description, const CAIDescriptionManager& forces)
{
    const int nSlots = brain.GetCount("LandingTop");
    for (int i = 0; i < nSlots; ++i)
    {
        const CTextTreeNode* pSlot = brain.GetChild("LandingTop", i);
        if (pSlot == nullptr)
            continue;
        const int nWeapons = pSlot->GetCount("WeaponInfo");
        for (int j = 0; j < nWeapons; ++j)
            if (const CTextTreeNode* pWeapon = pSlot->GetChild("WeaponInfo", j))
                description.m_aWeapons.push_back(forces.FindForce(GetText(*pWeapon, "Weapon").GetView()));
    }
}

} // namespace

CAIDescriptionManager::CAIDescriptionManager() = default;

CAIDescriptionManager::~CAIDescriptionManager() = default;

void CAIDescriptionManager::Load()
{
    LoadForces(FORCE_TABLE_PATH);
    LoadDescriptions(AI_TABLE_PATH);
}

int CAIDescriptionManager::GetForceTypeByName(const char* pName)
{
    static const char* const s_apTypes[] = {"SideBySide",   "Shot",         "FireShot",     "Stream",
                                            "ImmediateExplosion", "IndirectlyExplosion", "Missile",
                                            "Teleport",     "TeleportTown", "TeleportLair", "TeleportEnemy",
                                            "SectorImpact"};
    for (int i = 0; i < int(std::size(s_apTypes)); ++i)
        if (pName != nullptr && std::strcmp(s_apTypes[i], pName) == 0)
            return i;
    return 0;
}

bool CAIDescriptionManager::LoadForces(const char* pPath)
{
    m_aForces.clear();
    CTextTree document;
    if (!document.Load(pPath, CTextTree::ttREAD))
        return false;
    const int nForces = document.GetCount("Force");
    for (int i = 0; i < nForces; ++i)
        if (const CTextTreeNode* pBlock = document.GetChild("Force", i))
        {
            auto pForce = std::make_unique<SForce>();
            pForce->m_strID = GetText(*pBlock, "ID");
            pForce->m_nType = GetForceTypeByName(GetText(*pBlock, "Type").GetString());
            m_aForces.push_back(std::move(pForce));
        }
    return true;
}

bool CAIDescriptionManager::LoadDescriptions(const char* pPath)
{
    m_aDescriptions.clear();
    CTextTree document;
    if (!document.Load(pPath, CTextTree::ttREAD))
        return false;
    const int nBrains = document.GetCount("Brain");
    for (int i = 0; i < nBrains; ++i)
    {
        const CTextTreeNode* pBrain = document.GetChild("Brain", i);
        if (pBrain == nullptr)
            continue;
        auto pDescription = std::make_unique<SAIDescription>();
        SAIDescription& description = *pDescription;
        description.m_strName = GetText(*pBrain, "AI");
        description.m_bFlying = GetText(*pBrain, "TypeMove").EqualNoCase("Fly") ? 1 : 0;
        description.m_nIndex = GetCount();
        ReadGears(*pBrain, description);
        if (pBrain->GetString("UnitClass", 0, nullptr) != nullptr)
            description.m_nUnitClass = GetUnitClassByName(GetText(*pBrain, "UnitClass").GetString());
        const CStr strAnimal = GetText(*pBrain, "TypeAnimal");
        description.m_nAnimalKind = strAnimal == "Predator" ? akPREDATOR : strAnimal == "Herbivore" ? akHERBIVORE : akNONE;
        ReadWeapons(*pBrain, description, *this);
        description.m_nPassengerPlaces = int32_t(pBrain->GetUInt("PassengerInfo/Count", 0, 0));
        description.m_nLandingPlaces = int32_t(pBrain->GetUInt("LandingInfo/Count", 0, 0));
        if (const CTextTreeNode* pHarvesting = pBrain->GetChild("HarvestingTool"))
            description.m_nResourceToolCount = pHarvesting->GetCount("ResourceTool");
        m_aDescriptions.push_back(std::move(pDescription));
    }
    return true;
}

const SAIDescription* CAIDescriptionManager::GetDescription(int nIndex) const
{
    return uint32_t(nIndex) < uint32_t(m_aDescriptions.size()) ? m_aDescriptions[size_t(nIndex)].get() : nullptr;
}

const SAIDescription* CAIDescriptionManager::FindDescription(std::string_view strName) const
{
    for (const auto& pDescription : m_aDescriptions)
        if (pDescription->m_strName.GetView() == strName)
            return pDescription.get();
    return nullptr;
}

int CAIDescriptionManager::FindForce(std::string_view strName) const
{
    for (size_t i = 0; i < m_aForces.size(); ++i)
        if (m_aForces[i]->m_strID.GetView() == strName)
            return int(i);
    return -1;
}

const SForce* CAIDescriptionManager::GetForce(int nIndex) const
{
    return uint32_t(nIndex) < uint32_t(m_aForces.size()) ? m_aForces[size_t(nIndex)].get() : nullptr;
}

int CAIDescriptionManager::GetForceStrength(std::string_view strName) const
{
    const SAIDescription* pDescription = FindDescription(strName);
    return pDescription != nullptr ? int(pDescription->m_aWeapons.size()) : 0;
}
