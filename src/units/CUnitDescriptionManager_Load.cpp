// The keys of one "Unit" block, in the order of the table's key list: the order matters where a
// key refers to another type (the wall family names types already read) and for the upgrade
// indices, which follow the first mention of each name.

#include "core/CTextTreeNode.h"
#include "units/AnimationNames.h"
#include "units/CModelDescriptionReader.h"
#include "units/CUnitDescriptionManager.h"
#include "units/UnitTableKeys.h"

using namespace UnitTableKeys;

namespace
{

// "Dynamic" 2, "None" 0, anything else 1 (a static shadow); letter case is ignored.
int32_t GetShadowTypeByName(const CStr& strName)
{
    if (strName.EqualNoCase("Dynamic"))
        return 2;
    if (strName.EqualNoCase("None"))
        return 0;
    // A misspelt name such as "Dynamc" ends here too: it gives a static shadow and no notice.
    return 1;
}

// A missing key gives -1 without asking the reader, so only a name the block really holds is
// looked up.
int32_t GetEffect(const CTextTreeNode& unit, const char* pKey, const CModelDescriptionReader& reader)
{
    return Has(unit, pKey) ? reader.GetEffectIndex(GetText(unit, pKey).GetString()) : -1;
}

} // namespace

// Runs while the record being read is still outside the table. With 12 types loaded, a wall whose
// "Wall" is its own name gets 12, which holds only if this record is the next one appended. A name
// that first appears further down the table gives -1, so a wall family depends on the order of its
// blocks.
int CUnitDescriptionManager::ReadWallMember(const CTextTreeNode& unit, const char* pKey,
                                            const CStr& strOwnType, bool bMayNameItself) const
{
    if (!Has(unit, pKey))
        return -1;
    // The own name is compared before the table is searched, so a wall that repeats an earlier
    // type's name refers to itself and not to that earlier record.
    const CStr strName = GetText(unit, pKey);
    // A wall piece may name itself, which is not in the table yet: its index is the next one.
    if (bMayNameItself && strName == strOwnType)
        return GetCount();
    return GetIndexByName(strName.GetView());
}

// Fills the record from top to bottom. Optional blocks become owned objects only when the block
// exists, so later code tests the pointer, as DeriveUnitClass does with the cradle and the
// factory. References to types in production blocks stay as names here, because the type meant may
// come later in the table.
void CUnitDescriptionManager::ReadUnitKeys(const CTextTreeNode& unit, SUnitDescription& description,
                                           const CModelDescriptionReader& reader)
{
    // The type name has to come first: the notices of the texture, icon and lab readers print it,
    // and ReadWallMember compares against it.
    description.m_strType = GetText(unit, "Type");
    description.m_bDisableAlphaZWrite = GetFlag(unit, "DisableAlphaZWrite", false);
    description.m_bSortAlpha = GetFlag(unit, "SortAlpha", false);
    description.m_bSWAlpha = GetFlag(unit, "SWAlpha", false);
    description.m_fBendRadius = unit.GetFloat("BendRadius", 0, 0.0f);
    ReadSoul(unit, description);
    ReadCradle(unit, description);
    if (const CTextTreeNode* pLadder = unit.GetChild("Ladder"))
    {
        description.m_pLadder = std::make_unique<SLadderDescription>();
        description.m_pLadder->m_vTop = pLadder->GetVector("Top", 0, CVector3());
        description.m_pLadder->m_vBottom = pLadder->GetVector("Bottom", 0, CVector3());
        description.m_pLadder->m_fWidth = pLadder->GetFloat("Width", 0, 0.0f);
    }
    ReadTeamTextures(unit, description);
    ReadIcons(unit, description);
    description.m_strPostMortemObject = GetText(unit, "PostMortemObject");
    // The key is tested first so that a type without it keeps the value the record was created
    // with; "Hero", "UnitClass" and "ShadowType" follow the same pattern.
    if (Has(unit, "National"))
        description.m_nNational = GetNationByName(GetText(unit, "National").GetString());
    description.m_fGateWide = unit.GetFloat("Gate/Wide", 0, 0.0f);
    ReadLabs(unit, description);
    if (Has(unit, "Hero"))
        description.m_nHero = GetHeroPropertyByName(GetText(unit, "Hero").GetString());
    if (const CTextTreeNode* pAmmo = unit.GetChild("Ammo"))
    {
        // Only the weapon's name is kept here. Its force index needs the AI tables, which load
        // later, so ResolveReferences fills in m_nForce.
        description.m_Ammo.m_strWeapon = GetText(*pAmmo, "Weapon");
        description.m_Ammo.m_nCount = int32_t(pAmmo->GetUInt("Count", 0, 0));
    }
    description.m_bAISkipCollision = GetFlag(unit, "AISkipCollision", false);
    description.m_bAITransmitDamage = GetFlag(unit, "AITransmitDamage", false);
    description.m_bAISetIntoMap = GetFlag(unit, "AISetIntoMap", false);
    // DeriveUnitClass compares with exactly this "None": such a type gets its class from its
    // blocks, while any other text sends it to the AI tables.
    description.m_strAI = Has(unit, "AI") ? GetText(unit, "AI") : CStr("None");
    // This flag and "HaveTooltip" are on unless the table turns them off; the other flags read
    // here default to off.
    description.m_bBigForFood = GetFlag(unit, "BigForFood", true);
    // For the radius and the mass, -1 lets a missing key be told from a written 0.
    description.m_fRadius2DCollision = unit.GetFloat("Radius2DCollision", 0, -1.0f);
    description.m_fMass = unit.GetFloat("Mass", 0, -1.0f);
    // The issue and storage resources also steer DeriveUnitClass: a storage resource can give a
    // storage class, and only after that does an issue of iron give ucIRONMINE.
    description.m_nResourcesIssue = GetResourceTypeByName(GetText(unit, "ResourcesIssue").GetString());
    description.m_nResourcesStorage = GetResourceTypeByName(GetText(unit, "ResourcesStorage").GetString());
    description.m_bAllStorage = GetFlag(unit, "AllStorage", false);
    description.m_nResourceQuantity = unit.GetInt("ResourceQuantity", 0, 0);
    description.m_fBricksToBuild = unit.GetFloat("BricksToBuild", 0, 0.0f);
    // Read gets the manager because upgrade names are numbered by first mention. Moving this call
    // past ReadFactoryBlocks, which reads requirements too, could change those numbers.
    description.m_Requirements.Read(unit, *this);
    // The presence of the key, not its value, opens this group: with "WorkPlacePresent" written as
    // false, the worker animation and the hide flag are still read.
    if (Has(unit, "WorkPlacePresent"))
    {
        description.m_bWorkPlacePresent = GetFlag(unit, "WorkPlacePresent", false);
        description.m_nWorkerAnim = int32_t(FindAnimationIdNoCase(GetText(unit, "WorkerAnim").GetString()));
        description.m_bHideWorker = GetFlag(unit, "HideWorker", false);
    }
    description.m_bBuildAccess = GetFlag(unit, "BuildAccess", false);
    description.m_bBuildAccessIfOutOfResource = GetFlag(unit, "BuildAccessIfOutOfResource", false);
    // Only "Wall" may name the type itself. When a class must be derived, DeriveUnitClass tests
    // these three for -1 in this order, so a type with both a wall and a gate index becomes
    // ucWALLLIGHT.
    description.m_nWall = ReadWallMember(unit, "Wall", description.m_strType, true);
    description.m_nWallTower = ReadWallMember(unit, "WallTower", description.m_strType, false);
    description.m_nWallGate = ReadWallMember(unit, "WallGate", description.m_strType, false);
    description.m_bWallDiagonal = GetFlag(unit, "WallDiagonal", false);
    description.m_bWallMinisegment = GetFlag(unit, "WallMinisegment", false);
    description.m_bSelectable = GetFlag(unit, "Selectable", false);
    ReadFactoryBlocks(unit, description);
    // A class named here survives AssignUnitClasses; a record still at ucNONE gets a derived one
    // there.
    if (Has(unit, "UnitClass"))
        description.m_nUnitClass = GetUnitClassByName(GetText(unit, "UnitClass").GetString());
    ReadMissile(unit, description, reader);
    ReadLair(unit, description);
    if (const CTextTreeNode* pSector = unit.GetChild("ShotSector"))
    {
        description.m_pShotSector = std::make_unique<SShotSector>();
        description.m_pShotSector->m_fDistMin = pSector->GetFloat("DistMin", 0, 0.0f);
        description.m_pShotSector->m_fDistMax = pSector->GetFloat("DistMax", 0, 0.0f);
        // Both angles are stored as the table writes them, without the DEGREE factor that
        // ReadMissile applies to its angles.
        description.m_pShotSector->m_fStartAngle = pSector->GetFloat("StartAngle", 0, 0.0f);
        description.m_pShotSector->m_fFinishAngle = pSector->GetFloat("FinishAngle", 0, 0.0f);
    }
    ReadAttachments(unit, description);
    description.m_strGroup = GetText(unit, "Group");
    description.m_bAmbientLightOnly = unit.GetBool("AmbientLightOnly", 0, false);
    if (Has(unit, "ShadowType"))
        description.m_nShadowType = GetShadowTypeByName(GetText(unit, "ShadowType"));
    description.m_bSanctuary = GetFlag(unit, "Sanctuary", false);
    description.m_bHaveTooltip = GetFlag(unit, "HaveTooltip", true);
    description.m_nCorpseDestroyEffect = GetEffect(unit, "CorpseDestroyEffect", reader);
    description.m_nDamageEffect = GetEffect(unit, "DamageEffect", reader);
    description.m_nMissileDamageEffect = GetEffect(unit, "MissileDamageEffect", reader);
    description.m_bArtifactChest = GetFlag(unit, "ArtifactChest", false);
    description.m_fVirtualAttackDamage = unit.GetFloat("VirtualAttackDamage", 0, 0.0f);
    description.m_bForcedShowHealthBar = GetFlag(unit, "ForcedShowHealthBar", false);
    description.m_bDestroyCorpseAfterDeath = GetFlag(unit, "DestroyCorpseAfterDeath", false);
    description.m_bImperishableCorpse = GetFlag(unit, "ImperishableCorpse", false);
    description.m_bNeverHideByCamera = GetFlag(unit, "NeverHideByCamera", false);
    // No real radius is negative, so -1 can stand for one not measured yet; LearnBuildingRadius
    // stores a measured one later.
    description.m_fBuildingRadius = unit.GetFloat("BuildingRadius", 0, -1.0f);
    description.m_nStatisticsCostType = unit.GetInt("StatisticsCostType", 0, 0);
}
