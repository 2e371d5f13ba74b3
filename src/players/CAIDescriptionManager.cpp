/*
 * Fills two in-memory tables from text-tree files and answers lookups by name or index. Each load
 * empties its table, then passes the matching root blocks one at a time to a callback that builds
 * a record and appends it. Weapons are stored as positions in the force table, so reloading forces
 * alone leaves those positions pointing at whatever now stands there. Lookups walk a table from
 * the front and return pointers the manager owns, which die when that table is next loaded.
 */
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
    // The smaller count wins: three "SpeedInfo" and two "AnimInfo" blocks give two gears.
    const int nSpeeds = brain.GetCount("SpeedInfo"), nAnimations = brain.GetCount("AnimInfo");
    const int nGears = nSpeeds < nAnimations ? nSpeeds : nAnimations;
    for (int i = 0; i < nGears; ++i)
    {
        // Appended before the block is looked up, so gear i keeps its place with zero speeds even
        // if the child is null.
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
        // An unknown force is still stored, as -1, because GetForceStrength counts the entries.
        // The temporary text lives until the end of the whole statement, so its view stays valid
        // during FindForce.
        for (int j = 0; j < nWeapons; ++j)
            if (const CTextTreeNode* pWeapon = pSlot->GetChild("WeaponInfo", j))
                description.m_aWeapons.push_back(forces.FindForce(GetText(*pWeapon, "Weapon").GetView()));
    }
}

// Every root block of that name in file order; false when the file cannot be read.
template <typename TFn>
bool ReadBlocks(const char* pPath, const char* pName, TFn fnRead)
{
    // The tree is local to this call, so fnRead must not keep a reference to a block.
    CTextTree document;
    if (!document.Load(pPath, CTextTree::ttREAD))
        return false;
    const int nBlocks = document.GetCount(pName);
    for (int i = 0; i < nBlocks; ++i)
        if (const CTextTreeNode* pBlock = document.GetChild(pName, i))
            fnRead(*pBlock);
    // A readable file without a block of that name is still a success and leaves the table empty.
    return true;
}

} // namespace

CAIDescriptionManager::CAIDescriptionManager() = default;

CAIDescriptionManager::~CAIDescriptionManager() = default;

void CAIDescriptionManager::Load()
{
    // Forces come first because ReadWeapons resolves names against m_aForces at once; in the other
    // order, a first load would store -1 for every weapon.
    LoadForces(FORCE_TABLE_PATH);
    LoadDescriptions(AI_TABLE_PATH);
}

int CAIDescriptionManager::GetForceTypeByName(const char* pName)
{
    // The position in this array is the type number, so "Teleport" gives 7, and reordering the
    // entries would renumber the types. Null matches nothing and ends at 0, which callers cannot
    // tell from "SideBySide".
    static const char* const s_apTypes[] = {
        "SideBySide", "Shot",     "FireShot",     "Stream",       "ImmediateExplosion", "IndirectlyExplosion",
        "Missile",    "Teleport", "TeleportTown", "TeleportLair", "TeleportEnemy",      "SectorImpact"};
    for (int i = 0; i < int(std::size(s_apTypes)); ++i)
        if (pName != nullptr && std::strcmp(s_apTypes[i], pName) == 0)
            return i;
    return 0;
}

bool CAIDescriptionManager::LoadForces(const char* pPath)
{
    m_aForces.clear();
    return ReadBlocks(pPath, "Force",
                      [this](const CTextTreeNode& block)
                      {
                          auto pForce = std::make_unique<SForce>();
                          pForce->m_strID = GetText(block, "ID");
                          pForce->m_nType = GetForceTypeByName(GetText(block, "Type").GetString());
                          m_aForces.push_back(std::move(pForce));
                      });
}

bool CAIDescriptionManager::LoadDescriptions(const char* pPath)
{
    m_aDescriptions.clear();
    return ReadBlocks(pPath, "Brain", [this](const CTextTreeNode& brain) { ReadDescription(brain); });
}

void CAIDescriptionManager::ReadDescription(const CTextTreeNode& brain)
{
    auto pDescription = std::make_unique<SAIDescription>();
    SAIDescription& description = *pDescription;
    description.m_strName = GetText(brain, "AI");
    description.m_bFlying = GetText(brain, "TypeMove").EqualNoCase("Fly") ? 1 : 0;
    // Taken before the record is appended, so it equals the final position: with four descriptions
    // held, the new one gets 4. Nothing may be appended between here and the push_back.
    description.m_nIndex = GetCount();
    ReadGears(brain, description);
    // The null default tells a missing key from a present one; without the key the class stays at
    // 37.
    if (brain.GetString("UnitClass", 0, nullptr) != nullptr)
        description.m_nUnitClass = GetUnitClassByName(GetText(brain, "UnitClass").GetString());
    const CStr strAnimal = GetText(brain, "TypeAnimal");
    description.m_nAnimalKind = strAnimal == "Predator"    ? akPREDATOR
                                : strAnimal == "Herbivore" ? akHERBIVORE
                                                           : akNONE;
    ReadWeapons(brain, description, *this);
    description.m_nPassengerPlaces = int32_t(brain.GetUInt("PassengerInfo/Count", 0, 0));
    description.m_nLandingPlaces = int32_t(brain.GetUInt("LandingInfo/Count", 0, 0));
    if (const CTextTreeNode* pHarvesting = brain.GetChild("HarvestingTool"))
        description.m_nResourceToolCount = pHarvesting->GetCount("ResourceTool");
    description.m_fBuildSpeed = brain.GetFloat("BuildTool/Speed", 0, 0.0f);
    m_aDescriptions.push_back(std::move(pDescription));
}

const SAIDescription* CAIDescriptionManager::GetDescription(int nIndex) const
{
    // A negative index turns into a huge unsigned one, -1 into 4294967295, so one comparison
    // rejects both ends.
    return uint32_t(nIndex) < uint32_t(m_aDescriptions.size()) ? m_aDescriptions[size_t(nIndex)].get()
                                                               : nullptr;
}

const SAIDescription* CAIDescriptionManager::FindDescription(std::string_view strName) const
{
    // With duplicate names the later records can be reached only by index.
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
    // Counts weapons across all slots, unknown forces included: slots with two and one
    // "WeaponInfo" give 3.
    return pDescription != nullptr ? int(pDescription->m_aWeapons.size()) : 0;
}
