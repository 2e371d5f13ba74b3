// The unit table dump: every unit type's figures, one line each, in "Units.csv". Each type is
// measured on a test entity that the world never hears of (no thing id, no owner, announced to
// nobody, drawing nothing from the game's generator in the end), gone before the next type.

#include "control/CAIInputManager.h"

#include "control/SSelectionInfo.h"
#include "core/CStr.h"
#include "core/Random.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* DUMP_FILE = "Units.csv";
// The 25 columns must match the line written in DumpUnits. Several of its strings fill more than
// one column, so their empty forms carry the separators: six for life, two for attack, three for
// requirements.
constexpr const char* HEADER =
    "Name;Nationality;Class;MaxHP;Regeneration;ArmorAbs;ArmorRel;ArmorStay;ArmorAbsRear;ArmorRelRear;"
    "AttackFrom;"
    "AttackTo;AttackAddition;BuildingRadius;Mass;ReqWood;ReqStone;ReqIron;ReqTime;Source;Upgrades;MinSpeed;"
    "MiddleSpeed;MaxSpeed;Contours\n";
// An absolute difference, used for neutral values of 0 and 1 as well as for comparing rear armour
// with front armour.
constexpr float NEUTRAL_TOLERANCE = 0.0001f;
// A worker whose table gives no building rate is counted this slow, so that a time still shows.
constexpr float NO_BUILD_RATE = 0.01f;
const CVector3 TEST_PLACE(100.0f, 100.0f, 0.0f);

bool IsNeutral(float f, float fNeutral)
{
    return std::fabs(f - fNeutral) <= NEUTRAL_TOLERANCE;
}

// "%g", or nothing at the neutral value.
std::string ValueOrEmpty(float f, float fNeutral)
{
    return IsNeutral(f, fNeutral) ? std::string() : FormatString("%g", static_cast<double>(f));
}

const char* NationName(int nNation)
{
    switch (nNation)
    {
    case 1:
        return "ALDOR";
    case 2:
        return "TESMARIAN";
    case 3:
        return "BARBARIAN";
    default:
        return "";
    }
}

const char* ResourceName(int nKind)
{
    // Kinds other than 1 to 3 give an empty name; DumpUnits checks the same range before it writes
    // a source.
    return nKind == 1 ? "wood" : nKind == 2 ? "stone" : nKind == 3 ? "iron" : "";
}

// The building rate of the first worker-class type of the nation.
float WorkerRate(const CUnitDescriptionManager& table, int nNation)
{
    const CAIDescriptionManager* pAI = g_GameTables.m_pAIDescriptions;
    for (int i = 0; i < table.GetCount(); ++i)
    {
        const SUnitDescription* p = table.GetDescription(i);
        // The first worker of the nation settles the answer, even if its rate turns out to be
        // missing; later workers are not tried.
        if (p == nullptr || p->m_nUnitClass != ucWORKER || p->m_nNational != nNation)
            continue;
        const SAIDescription* pDescription =
            pAI != nullptr ? pAI->FindDescription(p->m_strAI.GetString()) : nullptr;
        const float fRate = pDescription != nullptr ? pDescription->m_fBuildSpeed : 0.0f;
        // Requirements divides by this result, so a rate of zero, or one within the tolerance of
        // it, must not be returned.
        return IsNeutral(fRate, 0.0f) ? NO_BUILD_RATE : fRate;
    }
    return NO_BUILD_RATE;
}

// "wood;stone;iron;time", from the type's own requirements or else from the first record that
// makes the type (a profession change to it, or a factory of it); ";;;" without one.
std::string Requirements(const CUnitDescriptionManager& table, const SUnitDescription& type)
{
    const SRequirements& own = type.m_Requirements;
    // Any one positive figure makes the type's own requirements count. The own time serves only
    // for this test, as the time written is worked out from the bricks.
    if (own.m_nWood > 0 || own.m_nStone > 0 || own.m_nIron > 0 || own.m_fTime > 0.0f)
    {
        // Adding 0.5 before the cut rounds to the nearest whole number: 500 bricks at a rate of 3
        // take 166.67, which becomes 167.
        const int nTime =
            static_cast<int>(type.m_fBricksToBuild / WorkerRate(table, type.m_nNational) + 0.5f);
        return FormatString("%d;%d;%d;%d", own.m_nWood, own.m_nStone, own.m_nIron, nTime);
    }
    for (int i = 0; i < table.GetCount(); ++i)
    {
        const SUnitDescription* p = table.GetDescription(i);
        if (p == nullptr)
            continue;
        // Within one record the profession change is preferred to the factory, and across the
        // table the lowest type number wins.
        const SRequirements* pBorrowed = nullptr;
        if (p->m_pChangeProfession != nullptr &&
            p->m_pChangeProfession->m_strChangeProfession2 == type.m_strType)
            pBorrowed = &p->m_pChangeProfession->m_Cost;
        else if (p->m_pFactory != nullptr && p->m_pFactory->m_strProduction == type.m_strType)
            pBorrowed = &p->m_pFactory->m_Requirements;
        // A borrowed time is taken as it stands and rounded, with no worker's rate involved: 12.6
        // becomes 13.
        if (pBorrowed != nullptr)
            return FormatString("%d;%d;%d;%d", pBorrowed->m_nWood, pBorrowed->m_nStone, pBorrowed->m_nIron,
                                static_cast<int>(pBorrowed->m_fTime + 0.5f));
    }
    return ";;;";
}

std::string EffectText(const SUpgradeEffect& effect)
{
    switch (effect.m_nKind)
    {
    case ueADD_MAX_HP:
        // The text is read as a decimal number and rounded by adding 0.5, so "49.6" gives
        // "AddMaxHP+50".
        return FormatString("AddMaxHP+%i", static_cast<int>(std::atof(effect.m_strText.GetString()) + 0.5));
    case ueSET_BODY_UPGRADE:
        return FormatString("SetBodyUpgrade=%i", std::atoi(effect.m_strText.GetString()));
    case ueWEAPON_UPGRADE:
        // Factors are left out at 1 and additions at 0. With the text "Bow" and a distance factor
        // of 1.2 alone, the result is "WeaponUpgrade Bow Dist*1.2". The temporary strings behind
        // c_str() live until the whole expression ends, so they are still valid while FormatString
        // reads them.
        return FormatString(
            "WeaponUpgrade %s%s%s%s%s%s", effect.m_strText.GetString(),
            IsNeutral(effect.m_fDist, 1.0f) ? "" : FormatString(" Dist*%g", double(effect.m_fDist)).c_str(),
            IsNeutral(effect.m_fForce, 0.0f) ? ""
                                             : FormatString(" Force+%g", double(effect.m_fForce)).c_str(),
            IsNeutral(effect.m_fRechargeTime, 1.0f)
                ? ""
                : FormatString(" RechargeTime*%g", double(effect.m_fRechargeTime)).c_str(),
            IsNeutral(effect.m_fFightSpeed, 1.0f)
                ? ""
                : FormatString(" FightSpeed*%g", double(effect.m_fFightSpeed)).c_str(),
            effect.m_nWeaponMeshSet == -1
                ? ""
                : FormatString(" WeaponMeshset=%d", effect.m_nWeaponMeshSet).c_str());
    case ueARMOR_UPGRADE:
        // Built like the weapon text: the relative armour is a factor with the neutral value 1,
        // the other two are additions with the neutral value 0.
        return FormatString(
            "ArmorUpgrade%s%s%s",
            IsNeutral(effect.m_Armor.m_fArmorAbs, 0.0f)
                ? ""
                : FormatString(" Abs+%g", double(effect.m_Armor.m_fArmorAbs)).c_str(),
            IsNeutral(effect.m_Armor.m_fArmorRel, 1.0f)
                ? ""
                : FormatString(" Rel*%g", double(effect.m_Armor.m_fArmorRel)).c_str(),
            IsNeutral(effect.m_Armor.m_fArmorStayAddition, 0.0f)
                ? ""
                : FormatString(" Stay+%g", double(effect.m_Armor.m_fArmorStayAddition)).c_str());
    case ueSWITCH_ON_WEAPON:
        return FormatString("SwitchOnWeapon %s", effect.m_strText.GetString());
    case ueSWITCH_OFF_WEAPON:
        return FormatString("SwitchOffWeapon %s", effect.m_strText.GetString());
    case ueSPEED:
        return FormatString("Speed *%s", effect.m_strText.GetString());
    case ueRUSH:
        return FormatString("Rush AddForce=%g LossValue=%g", double(effect.m_fRushAddForce),
                            double(effect.m_fRushLossValue));
    case ueADD_PASSENGER:
        return FormatString("Passanger +%s", effect.m_strText.GetString());
    case ueDETACH:
        return FormatString("Detach %s", effect.m_strText.GetString());
    case ueATTACH:
        return FormatString("Attach %s", effect.m_strText.GetString());
    case ueRESOURCE:
        return FormatString("Resource %i of %s", effect.m_nResourceAddition,
                            ResourceName(effect.m_nResource));
    case ueCHANGE_UNIT_TYPE:
        return FormatString("ChangeUnitType %s", effect.m_strText.GetString());
    default:
        // Marks a kind without a text in the table itself and lets the dump go on. Cradle products
        // do not arrive here from Upgrades, which handles them separately.
        return "ERROR";
    }
}

std::string Upgrades(const CUnitDescriptionManager& table, int nType)
{
    const SUpgradeSet* pSet = table.GetUpgradeSet(nType);
    if (pSet == nullptr)
        return std::string();
    // The whole column is one string, so it uses colons, commas and bars inside; a semicolon would
    // start a new column.
    std::string strOut;
    for (const SUpgradeResult& result : pSet->m_aResults)
    {
        if (!strOut.empty())
            strOut += "  |        ";
        const char* pszName = table.GetUpgradeName(result.m_nUpgrade);
        strOut += pszName != nullptr ? pszName : "";
        strOut += ": ";
        std::string strEffects, strProducts;
        for (const SUpgradeEffect& effect : result.m_aEffects)
        {
            // Products are collected apart from the other effects and joined into one entry at the
            // end, wherever they stand in the list.
            if (effect.m_nKind == ueADD_CRADLE_PRODUCT)
            {
                strProducts += strProducts.empty() ? "" : " ";
                strProducts += effect.m_strText.GetString();
                continue;
            }
            strEffects += strEffects.empty() ? "" : ", ";
            strEffects += EffectText(effect);
        }
        // Two products P and Q after another effect add ", AddCradleProduct: P Q"; without other
        // effects the comma is left out.
        if (!strProducts.empty())
            strEffects += (strEffects.empty() ? "" : ", ") + std::string("AddCradleProduct: ") + strProducts;
        strOut += strEffects;
    }
    return strOut;
}
} // namespace

bool CAIInputManager::DumpUnits()
{
    CUnitDescriptionManager* pTable = g_GameTables.m_pUnitDescriptions;
    // Both failures return before the selection or the generator is touched, so there is nothing
    // to restore on these paths.
    if (pTable == nullptr)
        return false;
    std::FILE* pFile = std::fopen(DUMP_FILE, "w");
    if (pFile == nullptr)
        return false;
    std::fputs(HEADER, pFile);
    // The measurement is no part of the game: what creating the test entities draws from the
    // generator is given back.
    const uint32_t nSeed = GetRandomSeed();
    CEntityVector selection;
    // Kept because GetSelectionInfo works on m_Selection, which is emptied and refilled for each
    // type below.
    selection.Assign(m_Selection);
    for (int nType = 0; nType < pTable->GetCount(); ++nType)
    {
        const SUnitDescription* pType = pTable->GetDescription(nType);
        CEntity* pEntity = new CEntity;
        CEntity::SCreateOptions options;
        options.m_bNoMapAtOnce = true;
        options.m_bKeepMoving = true;
        options.m_bNoBroadcast = true;
        options.m_bNotStateListed = true;
        // A missing description is tested first, so Create is not called for it. Either failure
        // destroys the entity and leaves the type out of the file; past this point pType is not
        // null.
        if (pType == nullptr || !pEntity->Create(nType, 0, TEST_PLACE, CMatrix3(), options))
        {
            pEntity->Destroy();
            continue;
        }
        // Must come before the line is written, since the radius column is read back from the
        // table by type.
        pTable->LearnBuildingRadius(*pEntity);

        // The figures as the selection panel would show them for this entity alone; the player's
        // selection and its marks stay as they are.
        m_Selection.RemoveAll();
        m_Selection.Add(pEntity);
        SSelectionInfo info;
        GetSelectionInfo(info);
        // The test entity leaves the selection before it is destroyed at the end of the pass.
        m_Selection.RemoveAll();

        std::string strLife = ";;;;;;";
        // Maximum hit points of 0 or -1 leave all seven life columns empty, armour included.
        if (info.m_nMaxHP != 0 && info.m_nMaxHP != -1)
        {
            // The order is absolute, relative and stay, then absolute and relative for the rear.
            // The starting values are the neutral ones, 0 for amounts and 1 for factors.
            float afArmor[5] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
            pEntity->GetArmorValues(afArmor);
            // Rear armour is compared with the front, not with a fixed neutral value, so an empty
            // rear cell means the same as in front: 5 and 5 leaves it empty, 5 and 3 writes 3.
            strLife = FormatString(
                "%d;%.3f;%s;%s;%s;%s;%s", info.m_nMaxHP, double(pEntity->GetRegeneration()),
                ValueOrEmpty(afArmor[0], 0.0f).c_str(), ValueOrEmpty(afArmor[1], 1.0f).c_str(),
                ValueOrEmpty(afArmor[2], 0.0f).c_str(), ValueOrEmpty(afArmor[3], afArmor[0]).c_str(),
                ValueOrEmpty(afArmor[4], afArmor[1]).c_str());
        }
        // The upper attack figure alone decides whether the three attack columns are filled.
        const std::string strAttack =
            info.m_nAttackTo != 0
                ? FormatString("%d;%d;%d", info.m_nAttackFrom, info.m_nAttackTo, info.m_nAttackAddition)
                : std::string(";;");
        const bool bHolds = pType->m_nResourcesIssue >= 1 && pType->m_nResourcesIssue <= 3;
        const std::string strSource = bHolds ? FormatString("%d of %s", pEntity->GetResourceAmount(),
                                                            ResourceName(pType->m_nResourcesIssue))
                                             : std::string();
        // The name lookup is skipped for ucNONE, and a null name is replaced by an empty text when
        // the line is written.
        const char* pszClass = pType->m_nUnitClass == ucNONE ? "" : GetUnitClassName(pType->m_nUnitClass);
        const std::string strRequirements = Requirements(*pTable, *pType);
        const std::string strUpgrades = Upgrades(*pTable, nType);
        // The contour column stays empty: no type of the table asks for its footprints.
        std::fprintf(pFile, "%s;%s;%s;%s;%s;%.1f;%.1f;%s;%s;%s;%.1f;%.1f;%.1f;%s\n",
                     pType->m_strType.GetString(), NationName(pType->m_nNational),
                     pszClass != nullptr ? pszClass : "", strLife.c_str(), strAttack.c_str(),
                     double(std::fmax(0.0f, pTable->GetBuildingRadius(nType))), double(pEntity->GetMass()),
                     strRequirements.c_str(), strSource.c_str(), strUpgrades.c_str(),
                     double(pEntity->GetWalkSpeed()), double(pEntity->GetRunSpeed()),
                     double(pEntity->GetMaxSpeed()), "");
        // Flushed after every type, so the lines finished so far have left the program's buffer if
        // a later type stops the run.
        std::fflush(pFile);
        pEntity->Destroy();
    }
    // Restored after the last test entity is gone. The seed follows, so that draws made while
    // creating, measuring and destroying the entities are all undone.
    m_Selection.Assign(selection);
    SetRandomSeed(nSeed);
    std::fclose(pFile);
    return true;
}
