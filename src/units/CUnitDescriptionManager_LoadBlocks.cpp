// The nested blocks of a "Unit" block: life, production, textures and icons, labs, professions,
// factories, berths, projectiles, lairs and attachments.

#include "core/CTextTreeNode.h"
#include "units/AnimationNames.h"
#include "units/CModelDescriptionReader.h"
#include "units/CUnitDescriptionManager.h"
#include "units/LifeChanges.h"
#include "units/ModelCodeNames.h"
#include "units/UnitTableKeys.h"

using namespace UnitTableKeys;

namespace
{

// Texture paths of the table start with the texture folder ("Data\Textures\", 14 characters);
// the stored paths are relative to it. A shorter path leaves nothing.
constexpr int TEXTURE_FOLDER_LENGTH = 14;
// The position in this list is the index into SIconSet::m_aSizes, so "800" must stay first:
// ReadIcons copies entry 0 over the others.
constexpr const char* ICON_SIZE_NAMES[SIconSet::SIZE_COUNT] = {"800", "1024", "1280", "1600"};
// The names must stand in the order of the icon kind constants, because ReadIcons uses one number
// for the block name, the slot in m_apIcons and the test for ikBUTTON_BUILD.
constexpr const char* ICON_BLOCK_NAMES[ikCOUNT] = {"IconSelect",
                                                   "IconInfo",
                                                   "ButtonBuild",
                                                   "IconInfoMineEngineer",
                                                   "IconSelectMineEngineer",
                                                   "IconInfoLadderEngineer",
                                                   "IconSelectLadderEngineer"};

// The folder is cut by length and not compared: "Data\Textures\Units\a.tga" becomes "Units\a.tga",
// and any other 14 leading characters would go just the same. A path of exactly 14 characters
// gives an empty string.
CStr CutTextureFolder(const CStr& strPath)
{
    return strPath.GetLength() > TEXTURE_FOLDER_LENGTH ? CStr(strPath.GetString() + TEXTURE_FOLDER_LENGTH)
                                                       : CStr();
}

// "Product" pairs: a type name and a count; an odd last value is left out.
void ReadProducts(const CTextTreeNode& block, std::vector<SProductCount>& aProducts, int32_t& nTotal)
{
    // Integer division drops the unpaired value: five values make two pairs, read from positions 0
    // to 3.
    const int nPairs = block.GetCount("Product") / 2;
    aProducts.reserve(size_t(nPairs));
    for (int i = 0; i < nPairs; ++i)
    {
        SProductCount& product = aProducts.emplace_back();
        product.m_strType = GetText(block, "Product", 2 * i);
        // A pair with a count of 0 still gets an entry, so positions follow the table;
        // ResolveReferences passes over such products.
        product.m_nCount = int32_t(block.GetUInt("Product", 2 * i + 1, 0));
        // The total is added to and not reset here, so the caller must hand in a fresh one. Pairs
        // with counts 3 and 2 raise it from 0 to 5.
        nTotal += product.m_nCount;
    }
}

} // namespace

// The front values must be read before the rear ones, since they serve as their defaults. A block
// with "ArmorAbs" 5, "ArmorRel" 0.8 and "ArmorAbsRear" 2 ends with 2 and 0.8 at the rear.
void CUnitDescriptionManager::ReadArmorBlock(const CTextTreeNode& block, SArmorDescription& armor)
{
    armor.m_fArmorAbs = block.GetFloat("ArmorAbs", 0, 0.0f);
    armor.m_fArmorRel = block.GetFloat("ArmorRel", 0, 1.0f);
    armor.m_fArmorStayAddition = block.GetFloat("ArmorStayAddition", 0, 0.0f);
    armor.m_fArmorAbsRear = block.GetFloat("ArmorAbsRear", 0, armor.m_fArmorAbs);
    armor.m_fArmorRelRear = block.GetFloat("ArmorRelRear", 0, armor.m_fArmorRel);
}

namespace
{

int32_t GetAnimationNoCase(const CTextTreeNode& block, const char* pKey)
{
    return int32_t(FindAnimationIdNoCase(GetText(block, pKey).GetString()));
}

// Letter case does not matter here, and a name the bone table lacks gives 0; ReadAttachments looks
// its bones up by exact name instead.
int32_t GetBoneNoCase(const CTextTreeNode& block, const char* pKey)
{
    return CUnitDescriptionManager::GetBoneId(GetText(block, pKey).GetString());
}

} // namespace

// A type without the block keeps a null m_pSoul, so the pointer also tells whether the type has
// life values at all.
void CUnitDescriptionManager::ReadSoul(const CTextTreeNode& unit, SUnitDescription& description)
{
    const CTextTreeNode* pSoul = unit.GetChild("Soul");
    if (pSoul == nullptr)
        return;
    description.m_pSoul = std::make_unique<SSoulDescription>();
    description.m_pSoul->m_fMaxHP = pSoul->GetFloat("MaxHP", 0, 0.0f);
    description.m_pSoul->m_fSpeedRestoreHP = pSoul->GetFloat("SpeedRestoreHP", 0, 0.0f);
    description.m_pSoul->m_fExperienceCost = pSoul->GetFloat("ExperienceCost", 0, 0.0f);
    ReadArmorBlock(*pSoul, description.m_pSoul->m_Armor);
    // A type's maximum adds to its units' maxima from level 2 on.
    LifeChanges::Note();
}

// The order of the products matters afterwards: DeriveUnitClass looks only at the first one to
// decide on ucFARM, and ResolveReferences walks them in sequence looking for a predator.
void CUnitDescriptionManager::ReadCradle(const CTextTreeNode& unit, SUnitDescription& description)
{
    const CTextTreeNode* pCradle = unit.GetChild("Cradle");
    if (pCradle == nullptr)
        return;
    auto pDescription = std::make_unique<SCradleDescription>();
    pDescription->m_fFirstProductionDelay = pCradle->GetFloat("FirstProductionDelay", 0, 0.0f);
    pDescription->m_fProductionDelay = pCradle->GetFloat("ProductionDelay", 0, 0.0f);
    ReadProducts(*pCradle, pDescription->m_aProducts, pDescription->m_nTotalCount);
    // A missing area radius or product limit is stored as -1, which keeps it apart from a written
    // 0.
    pDescription->m_fAnimalAreaRadius = pCradle->GetFloat("AnimalAreaRadius", 0, -1.0f);
    pDescription->m_nMaxNumberOfProducts = pCradle->GetInt("MaxNumberOfProducts", 0, -1);
    description.m_pCradle = std::move(pDescription);
}

// The block counts only when it occurs exactly once: with two "TeamTextures" blocks neither is
// read, and the type keeps no base or team textures from the table.
void CUnitDescriptionManager::ReadTeamTextures(const CTextTreeNode& unit, SUnitDescription& description) const
{
    if (unit.GetCount("TeamTextures") != 1)
        return;
    const CTextTreeNode* pTextures = unit.GetChild("TeamTextures");
    if (pTextures == nullptr)
        return;
    // A missing base texture is only reported; loading goes on and the team textures are still
    // read.
    if (!Has(*pTextures, "Base"))
        Report(description.m_strType.GetString(), "TeamTextures/Base");
    description.m_strBaseTexture = CutTextureFolder(GetText(*pTextures, "Base"));
    const int nTeams = pTextures->GetCount("Team");
    // Paths are appended in table order, one for each "Team" value, so a path's position is that
    // value's position. A path too short to cut still takes its place as an empty string, which
    // keeps the later ones from shifting.
    for (int i = 0; i < nTeams; ++i)
        description.m_aTeamTextures.push_back(CutTextureFolder(GetText(*pTextures, "Team", i)));
}

// Fills only the sizes the block has; the entries of the others stay as the caller passed them.
// Owner and block name serve the notices alone.
void CUnitDescriptionManager::ReadIconSizes(const CTextTreeNode& block,
                                            SIconDescription (&aSizes)[SIconSet::SIZE_COUNT],
                                            const char* pszOwner, const char* pszBlock) const
{
    for (int nSize = 0; nSize < SIconSet::SIZE_COUNT; ++nSize)
    {
        const CTextTreeNode* pSize = block.GetChild(ICON_SIZE_NAMES[nSize]);
        if (pSize == nullptr)
            continue;
        SIconDescription& icon = aSizes[nSize];
        // The notice names the full key path, for example "IconInfo/1024/Texture". The formatted
        // string is a temporary that lives until Report returns, so Report must not keep the
        // pointer.
        if (!Has(*pSize, "Texture"))
            Report(pszOwner, FormatString("%s/%s/Texture", pszBlock, ICON_SIZE_NAMES[nSize]).c_str());
        icon.m_strTexture = CutTextureFolder(GetText(*pSize, "Texture"));
        icon.m_nX1 = pSize->GetInt("X1", 0, 0);
        icon.m_nX2 = pSize->GetInt("X2", 0, 0);
        icon.m_nY1 = pSize->GetInt("Y1", 0, 0);
        icon.m_nY2 = pSize->GetInt("Y2", 0, 0);
    }
}

// Handles each icon kind on its own: a kind whose block is missing or repeated is skipped and its
// slot is left alone, while the remaining kinds are still read.
void CUnitDescriptionManager::ReadIcons(const CTextTreeNode& unit, SUnitDescription& description) const
{
    for (int nKind = 0; nKind < ikCOUNT; ++nKind)
    {
        if (unit.GetCount(ICON_BLOCK_NAMES[nKind]) != 1)
            continue;
        const CTextTreeNode* pBlock = unit.GetChild(ICON_BLOCK_NAMES[nKind]);
        if (pBlock == nullptr)
            continue;
        auto pIcons = std::make_unique<SIconSet>();
        // All four sizes are read even though most are overwritten below, so a size block without
        // a texture is reported in any case.
        ReadIconSizes(*pBlock, pIcons->m_aSizes, description.m_strType.GetString(), ICON_BLOCK_NAMES[nKind]);
        // Every width shows the "800" picture; the build button keeps its own at 1280 and 1600.
        const int nLastCopy = nKind == ikBUTTON_BUILD ? 1 : SIconSet::SIZE_COUNT - 1;
        // For the build button the loop runs only for index 1, so "1024" takes the "800" picture
        // and indices 2 and 3 keep what was read; for the other kinds it runs to index 3.
        for (int nSize = 1; nSize <= nLastCopy; ++nSize)
            pIcons->m_aSizes[nSize] = pIcons->m_aSizes[0];
        description.m_apIcons[nKind] = std::move(pIcons);
    }
}

// The labs are plain members of the record and not pointers, so their names show whether a type
// has one: DeriveUnitClass tests m_strNameExplosive and m_strNameLadderBased for being empty. A
// lab block without that name therefore does not give the type a lab class.
void CUnitDescriptionManager::ReadLabs(const CTextTreeNode& unit, SUnitDescription& description)
{
    // Points into the record's own string, so m_strType must not change while the labs are read.
    const char* pszType = description.m_strType.GetString();
    // The carrier's animations and bone, which the table always gives.
    auto readRequired = [&](const CTextTreeNode& lab, const char* pszLab, const char* pKey, bool bBone)
    {
        // A missing key is reported but does not stop the load; the lookup below still runs and
        // its result is stored.
        if (!Has(lab, pKey))
            Report(pszType, FormatString("%s/%s", pszLab, pKey).c_str());
        return bBone ? GetBoneNoCase(lab, pKey) : GetAnimationNoCase(lab, pKey);
    };
    if (const CTextTreeNode* pLab = unit.GetChild("ExplosiveLab"))
    {
        SExplosiveLabInfo& lab = description.m_ExplosiveLab;
        lab.m_strNameExplosive = GetText(*pLab, "NameExplosive");
        SExplosiveProduct& product = lab.m_Product;
        product.m_nAttachPlace = readRequired(*pLab, "ExplosiveLab", "AttachPlace", true);
        product.m_nIdleAnimate = readRequired(*pLab, "ExplosiveLab", "IdleAnimate", false);
        product.m_nWalkAnimate = readRequired(*pLab, "ExplosiveLab", "WalkAnimate", false);
        product.m_nTurnAnimate = readRequired(*pLab, "ExplosiveLab", "TurnAnimate", false);
        // Read without a notice, so an explosive lab may leave this animation out; the ladder lab
        // below reports it when missing.
        product.m_nPuttingAnimate = GetAnimationNoCase(*pLab, "PuttingAnimate");
        product.m_fFramePutting = pLab->GetFloat("FramePutting", 0, 0.0f);
        product.m_fPower = pLab->GetFloat("Power", 0, 0.0f);
        product.m_fRadius = pLab->GetFloat("Radius", 0, 0.0f);
        product.m_Cost.Read(*pLab, *this);
    }
    if (const CTextTreeNode* pLab = unit.GetChild("LadderLab"))
    {
        SLadderLabInfo& lab = description.m_LadderLab;
        lab.m_strNameLadderBased = GetText(*pLab, "NameLadderBased");
        lab.m_strNameLadderMoved = GetText(*pLab, "NameLadderMoved");
        SLadderProduct& product = lab.m_Product;
        product.m_nAttachPlace = readRequired(*pLab, "LadderLab", "AttachPlace", true);
        product.m_nIdleAnimate = readRequired(*pLab, "LadderLab", "IdleAnimate", false);
        product.m_nWalkAnimate = readRequired(*pLab, "LadderLab", "WalkAnimate", false);
        product.m_nTurnAnimate = readRequired(*pLab, "LadderLab", "TurnAnimate", false);
        product.m_nPuttingAnimate = readRequired(*pLab, "LadderLab", "PuttingAnimate", false);
        product.m_fFramePutting = pLab->GetFloat("FramePutting", 0, 0.0f);
        product.m_Cost.Read(*pLab, *this);
    }
}

// Products are kept by name and looked up only when classes are derived, so a barracks may name a
// type that comes later in the table. In a type with both blocks the profession decides the class,
// because DeriveUnitClass tests it before the factory.
void CUnitDescriptionManager::ReadFactoryBlocks(const CTextTreeNode& unit, SUnitDescription& description)
{
    if (const CTextTreeNode* pChange = unit.GetChild("ChangeProfession"))
    {
        description.m_pChangeProfession = std::make_unique<SChangeProfessionInfo>();
        description.m_pChangeProfession->m_strChangeProfession1 = GetText(*pChange, "ChangeProfession1");
        // The second profession is the one DeriveUnitClass follows to find out which kind of
        // barracks this is; the first plays no part there.
        description.m_pChangeProfession->m_strChangeProfession2 = GetText(*pChange, "ChangeProfession2");
        description.m_pChangeProfession->m_Cost.Read(*pChange, *this);
    }
    if (const CTextTreeNode* pFactory = unit.GetChild("FactoryInfo"))
    {
        description.m_pFactory = std::make_unique<SFactoryInfo>();
        description.m_pFactory->m_strProduction = GetText(*pFactory, "Production");
        description.m_pFactory->m_Requirements.Read(*pFactory, *this);
        // Only "FlyOut", in any letter case, gives mode 1; every other text gives 0.
        description.m_pFactory->m_nExitMode = GetText(*pFactory, "ExitMode").EqualNoCase("FlyOut") ? 1 : 0;
    }
    // Unlike the blocks above, "Berth" may repeat: each one adds an entry, in table order.
    const int nBerths = unit.GetCount("Berth");
    for (int i = 0; i < nBerths; ++i)
        if (const CTextTreeNode* pBerth = unit.GetChild("Berth", i))
        {
            SBerthDescription& berth = description.m_aBerths.emplace_back();
            berth.m_nBerthBone = GetBoneNoCase(*pBerth, "BerthBone");
            berth.m_nPlaceBone = GetBoneNoCase(*pBerth, "PlaceBone");
            berth.m_nPlaceDirBone = GetBoneNoCase(*pBerth, "PlaceDirBone");
        }
}

// The defaults describe a usable projectile, so a block needs to give only what differs: without
// its own keys it flies at speed 10 for a life time of 10, with no gravity.
void CUnitDescriptionManager::ReadMissile(const CTextTreeNode& unit, SUnitDescription& description,
                                          const CModelDescriptionReader& reader)
{
    const CTextTreeNode* pBlock = unit.GetChild("Missile");
    if (pBlock == nullptr)
        return;
    constexpr float DEGREE = CModelDescriptionReader::DEGREE;
    auto pMissile = std::make_unique<SMissileDescription>();
    SMissileDescription& m = *pMissile;
    const CTextTreeNode& b = *pBlock;
    m.m_fSpeed = b.GetFloat("Speed", 0, 10.0f);
    m.m_fLifeTime = b.GetFloat("LifeTime", 0, 10.0f);
    m.m_fGravity = b.GetFloat("Gravity", 0, 0.0f);
    m.m_bSticky = GetFlag(b, "Sticky", false);
    // The same rule as for the effects of the unit itself: a missing key gives -1 and the reader
    // is not asked.
    auto effect = [&](const char* pKey)
    { return Has(b, pKey) ? reader.GetEffectIndex(GetText(b, pKey).GetString()) : -1; };
    m.m_nExplosionEffect = effect("ExplosionEffect");
    m.m_nEndOfLifeEffect = effect("EndOfLifeEffect");
    // The homing angles and the rotation are multiplied by DEGREE here, so the stored number is
    // not the one written in the table; code using these fields must not convert again.
    m.m_fHomingAngle = b.GetFloat("HomingAngle", 0, 0.0f) * DEGREE;
    m.m_fHomingAngleSpeed = b.GetFloat("HomingAngleSpeed", 0, 0.0f) * DEGREE;
    m.m_fDeflectionEndPart = b.GetFloat("DeflectionEndPart", 0, 0.3f);
    m.m_fDeflection = b.GetFloat("Deflection", 0, 5.0f);
    m.m_fDeflectionSpeed = b.GetFloat("DeflectionSpeed", 0, 2.0f);
    m.m_fDeflectionMaxAngle = b.GetFloat("DeflectionMaxAngle", 0, 0.17453292f) * DEGREE;
    m.m_fForesightTime = b.GetFloat("ForesightTime", 0, 0.0f);
    m.m_fLoft = b.GetFloat("Loft", 0, 0.0f);
    m.m_fRotation = b.GetFloat("Rotation", 0, 0.0f) * DEGREE;
    m.m_fCollisionAvoidanceDistance = b.GetFloat("CollisionAvoidanceDistance", 0, 10.0f);
    m.m_fCollisionAvoidanceRadius = b.GetFloat("CollisionAvoidanceRadius", 0, 2.0f);
    m.m_fCollisionAvoidanceEndDistance = b.GetFloat("CollisionAvoidanceEndDistance", 0, 10.0f);
    // Moving the pointer hands over ownership without moving the object, and only a completely
    // filled description reaches the record.
    description.m_pMissile = std::move(pMissile);
}

// Shares ReadProducts with the cradle, so its products follow the same pairing and its total is
// the sum of their counts.
void CUnitDescriptionManager::ReadLair(const CTextTreeNode& unit, SUnitDescription& description)
{
    const CTextTreeNode* pBlock = unit.GetChild("Lair");
    if (pBlock == nullptr)
        return;
    auto pLair = std::make_unique<SLairDescription>();
    pLair->m_fStartDelay = pBlock->GetFloat("StartDelay", 0, 0.0f);
    pLair->m_fProductionTime = pBlock->GetFloat("ProductionTime", 0, 0.0f);
    pLair->m_fMonsterHoursToBuild = pBlock->GetFloat("MonsterHoursToBuild", 0, 0.0f);
    pLair->m_fProductRespawnDelay = pBlock->GetFloat("ProductRespawnDelay", 0, 0.0f);
    pLair->m_bAppearAndDisappear = GetFlag(*pBlock, "AppearAndDisappear", false);
    static const char* const s_apProductAI[] = {"Default", "Human", "Monster", "Civilian"};
    const CStr strAI = GetText(*pBlock, "ProductAI");
    // The position in the list is the stored value, so "Monster" gives 2 and the order of the
    // names must not change. A text that matches none leaves the value the description was created
    // with.
    for (int i = 0; i < 4; ++i)
        if (strAI == s_apProductAI[i])
            pLair->m_nProductAI = i;
    ReadProducts(*pBlock, pLair->m_aProducts, pLair->m_nTotalCount);
    description.m_pLair = std::move(pLair);
}

// Each pair is a bone name followed by an object name; three values therefore make one attachment,
// and the third is ignored.
void CUnitDescriptionManager::ReadAttachments(const CTextTreeNode& unit, SUnitDescription& description)
{
    const CTextTreeNode* pAttach = unit.GetChild("Attach");
    if (pAttach == nullptr)
        return;
    const int nPairs = pAttach->GetCount("Attachment") / 2;
    for (int i = 0; i < nPairs; ++i)
    {
        SAttachmentDescription& attachment = description.m_aAttachments.emplace_back();
        // The bone name must match exactly, letter case included. An unknown one gives bone 0, and
        // the attachment stays in the list.
        attachment.m_nBone = FindBoneByName(GetText(*pAttach, "Attachment", 2 * i).GetString());
        attachment.m_strObject = GetText(*pAttach, "Attachment", 2 * i + 1);
    }
}
