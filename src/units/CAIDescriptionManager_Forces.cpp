// The force table's reader and the name tables of force types, goal qualities and object
// operations.

#include "effects/CFireSettings.h"
#include "units/AITableKeys.h"
#include "units/CAIDescriptionManager.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"

#include <iterator>
#include <memory>

namespace
{

// A lookup returns the position of the name as the force type, so the order has to follow the ft
// codes. "Missile" stands at 6 and has to match ftMISSILE, which ReadForce compares with before it
// reads a missile's name.
const char* const FORCE_TYPE_NAMES[] = {
    "SideBySide", "Shot",     "FireShot",     "Stream",       "ImmediateExplosion", "IndirectlyExplosion",
    "Missile",    "Teleport", "TeleportTown", "TeleportLair", "TeleportEnemy",      "SectorImpact"};
// This catches a missing or surplus name, but not two names that have changed places.
static_assert(std::size(FORCE_TYPE_NAMES) == ftCOUNT);

// Ordered like the gq codes, with "Life" at 0 and "Eyesight_Hearing" at 3. A name put in the
// middle shifts the number of each one after it.
const char* const GOAL_QUALITY_NAMES[] = {"Life",
                                          "Eyesight",
                                          "Hearing",
                                          "Eyesight_Hearing",
                                          "Moving",
                                          "Speed",
                                          "Armor",
                                          "Resistance",
                                          "Visible",
                                          "VisibleWithFire",
                                          "AttackSpeed",
                                          "Bravo",
                                          "Convert",
                                          "ChangeSpeed",
                                          "ChangeRegeneration",
                                          "RemoveAllDisease",
                                          "Immune",
                                          "ChangeAim",
                                          "ChangeStomach",
                                          "ChangeManaInflow",
                                          "ChangeStamina",
                                          "ChangeFirePower",
                                          "ChangeFireSource",
                                          "ChangeArmor",
                                          "ChangeResistance",
                                          "FireMirror",
                                          "SuperFireMirror",
                                          "VisionEnemy",
                                          "VisionLair",
                                          "TeleportOutImpact",
                                          "TeleportOutImpactFull",
                                          "RandResetImpact"};
static_assert(std::size(GOAL_QUALITY_NAMES) == gqCOUNT);

// The position of the name in the table; 0 when it is not there.
template <size_t N>
int FindName(const char* const (&apNames)[N], std::string_view strName)
{
    // The match is exact, case included, and the result is never negative: among the force types
    // "Stream" gives 3, while "stream" gives 0, the same as "SideBySide".
    for (size_t i = 0; i < N; ++i)
        if (strName == apNames[i])
            return int(i);
    return 0;
}

int GetEffectIndex(const char* pName)
{
    // The index is looked up while the forces load and then stored, so the fire settings have to
    // be in place before LoadForces runs; without them the force keeps -1.
    const CFireSettings* pFires = g_GameTables.m_pFireSettings;
    return pFires != nullptr ? pFires->GetIndex(pName) : -1;
}

} // namespace

int CForceTable::Find(std::string_view strID) const
{
    // A linear search that stops at the lowest index, so of two forces with the same ID only the
    // first is found by name.
    for (int i = 0; i < m_aForces.GetSize(); ++i)
        if (m_aForces[i]->m_strID.GetView() == strID)
            return i;
    return -1;
}

bool CForceTable::Add(SForce* pForce)
{
    // A negative index from the list means the force was not stored. The caller then still owns
    // it, which ReadForce relies on to free it. Repeated IDs are not checked here.
    return m_aForces.Add(pForce) >= 0;
}

int CAIDescriptionManager::GetForceTypeByName(std::string_view strName)
{
    return FindName(FORCE_TYPE_NAMES, strName);
}

int CAIDescriptionManager::GetGoalQualityByName(std::string_view strName)
{
    return FindName(GOAL_QUALITY_NAMES, strName);
}

int CAIDescriptionManager::GetObjectOperationByName(std::string_view strName)
{
    // Unlike the table lookups, an unknown word gets a value of its own, ooNONE, and cannot be
    // mistaken for a real operation.
    return strName == "Movable" ? ooMOVABLE : strName == "Build" ? ooBUILD : ooNONE;
}

CStr CAIDescriptionManager::GetForceName(int nIndex) const
{
    // An index without a force gives an empty string, so callers need no range check of their own.
    const SForce* pForce = m_Forces.Get(nIndex);
    return pForce != nullptr ? pForce->m_strID : CStr();
}

bool CAIDescriptionManager::IsSelfOperation(int nIndex) const
{
    const SForceParams* pForce = GetForce(nIndex);
    return pForce != nullptr && pForce->m_bSelfOperation != 0;
}

bool CAIDescriptionManager::LoadForces(const char* pPath)
{
    // The old forces go before the file is read, so a failed read does not bring them back, and
    // indices or pointers taken earlier must not be used after this call.
    m_Forces.Clear();
    return AITableKeys::ReadTable(pPath, "Force", m_pfnReport,
                                  [this, pPath](const CTextTreeNode& block) { ReadForce(block, pPath); });
}

void CAIDescriptionManager::ReadForce(const CTextTreeNode& block, const char* pszFile)
{
    using namespace AITableKeys;
    // The unique_ptr owns the force until the table has accepted it, so leaving early frees it.
    auto pForce = std::make_unique<SForce>();
    SForceParams& force = pForce->m_Params;
    pForce->m_strID = GetText(block, "ID");
    // The reader gets a view of the ID for its reports, not a string of its own, so the ID must be
    // set before this line and left unchanged while keys is in use.
    const SKeyReader keys{m_pfnReport, pszFile, pForce->m_strID.GetView()};

    force.m_nType = GetForceTypeByName(GetText(block, "Type").GetView());
    // Operation time, force quality and effect quality belong to the goal qualities. Without a
    // GoalQuality key they are not read at all and the fields stay as SForceParams sets them up.
    if (Has(block, "GoalQuality"))
    {
        const int nQualities = block.GetCount("GoalQuality");
        force.m_aGoalQualities.reserve(size_t(nQualities));
        // The key may be repeated; the qualities are kept in the block's order, repeats included.
        for (int i = 0; i < nQualities; ++i)
            force.m_aGoalQualities.push_back(
                GetGoalQualityByName(GetText(block, "GoalQuality", i).GetView()));
        force.m_fOperationTime = keys.Float(block, "OperationTime");
        force.m_fForceQuality = keys.Float(block, "ForceQuality");
        if (Has(block, "EffectQuality"))
            force.m_nEffectQuality = keys.Int(block, "EffectQuality");
    }
    force.m_fDistanceMax = keys.Float(block, "Distance_MAX");
    force.m_fDistanceMin = keys.Float(block, "Distance_MIN");
    force.m_fPowerMax = keys.Float(block, "ForcePowerMax");
    force.m_fPowerMin = keys.Float(block, "ForcePowerMin");
    // The optional keys hand over the field itself, so an absent key can leave its starting value
    // alone, whereas the plain Float reads above assign their result in any case.
    keys.FloatIfPresent(block, "FireStreamTime", force.m_fStreamTime);
    keys.FloatIfPresent(block, "RechargeTime", force.m_fRechargeTime);
    force.m_fDispersion = keys.Float(block, "Dispersion");
    if (Has(block, "Effect"))
        force.m_nEffect = GetEffectIndex(GetText(block, "Effect").GetString());
    keys.FloatIfPresent(block, "RadiusDamage", force.m_fRadiusDamage);
    keys.FloatIfPresent(block, "SectorDamage", force.m_fSectorDamage);
    keys.FlagIfPresent(block, "Movable", force.m_bMovable);
    keys.FloatIfPresent(block, "UnMovableKoeff", force.m_fUnMovableFactor);
    if (Has(block, "ObjectOperation"))
        force.m_nObjectOperation = GetObjectOperationByName(GetText(block, "ObjectOperation").GetView());
    // The type has to be known by now: a NameMissile key in a force of another type is ignored.
    if (force.m_nType == ftMISSILE && Has(block, "NameMissile"))
        force.m_nMissileType = GetUnitTypeIndex(GetText(block, "NameMissile").GetView());
    keys.FlagIfPresent(block, "SelfOperation", force.m_bSelfOperation);
    keys.FloatIfPresent(block, "ImpactMovingKoeff", force.m_fImpactMovingFactor);

    // Ownership passes to the table only after a successful Add. Releasing earlier would leak a
    // refused force, and its ID has to stay alive for the report in the other branch.
    if (m_Forces.Add(pForce.get()))
        pForce.release();
    else
        keys.Report("ID", "the force is dropped: out of memory");
}
