// The upgrade table: button pictures, and per unit type the buttons that start upgrades and the
// results that say what each upgrade changes. Upgrade indices follow the first mention of each
// name: the unit table's "RequiredUpgrade" values first, then this table in reading order.

#include "core/CTextTree.h"
#include "units/CUnitDescriptionManager.h"
#include "units/ModelCodeNames.h"
#include "units/UnitTableKeys.h"

using namespace UnitTableKeys;

namespace
{

// Size argument for both tables LoadUpgradeDescriptions makes, the pictures and the upgrade sets.
constexpr int BUCKETS = 256;

// An empty name hashes to 0 without a call to HashBytes, since the data pointer of an empty view
// may be null. GetUpgradeSet looks sets up with this value, so it has to agree with the hash
// AddNamed files them under.
uint32_t HashView(std::string_view name)
{
    return name.empty() ? 0 : HashBytes(name.data(), name.size());
}

// The reference points into m_aEffects, so fill the effect before adding the next one: an array
// that grows may move its elements.
SUpgradeEffect& AddEffect(SUpgradeResult& result, int nKind)
{
    SUpgradeEffect& effect = result.m_aEffects.emplace_back();
    effect.m_nKind = nKind;
    return effect;
}

// A key whose single text value makes one effect of its kind.
void ReadTextEffect(const CTextTreeNode& block, const char* pKey, int nKind, SUpgradeResult& result)
{
    if (Has(block, pKey))
        AddEffect(result, nKind).m_strText = GetText(block, pKey);
}

// A key whose every value makes one effect of its kind.
void ReadListEffect(const CTextTreeNode& block, const char* pKey, int nKind, SUpgradeResult& result)
{
    const int nValues = block.GetCount(pKey);
    for (int i = 0; i < nValues; ++i)
        AddEffect(result, nKind).m_strText = GetText(block, pKey, i);
}

// The effects come out in the order of the calls below, not in the order of the keys in the block:
// with "Speed" written above "AddMaxHP", the ueADD_MAX_HP effect still comes first. One result may
// carry several effects, or none when no known key is there.
void ReadResultEffects(const CTextTreeNode& block, SUpgradeResult& result)
{
    ReadTextEffect(block, "AddMaxHP", ueADD_MAX_HP, result);
    ReadTextEffect(block, "AddPassanger", ueADD_PASSENGER, result);
    if (Has(block, "Resource"))
    {
        SUpgradeEffect& effect = AddEffect(result, ueRESOURCE);
        effect.m_nResource = GetResourceTypeByName(GetText(block, "Resource").GetString());
        // Read only beside a "Resource" key; without an amount of its own the effect adds 0.
        effect.m_nResourceAddition = block.GetInt("ResourceAddition", 0, 0);
    }
    // Both speeds travel in one effect, and "Speed" decides whether it exists: a block with
    // "TurnSpeed" alone makes none.
    if (Has(block, "Speed"))
    {
        SUpgradeEffect& effect = AddEffect(result, ueSPEED);
        effect.m_strText = GetText(block, "Speed");
        effect.m_strText2 = GetText(block, "TurnSpeed");
    }
    ReadTextEffect(block, "SetBodyUpgrade", ueSET_BODY_UPGRADE, result);
    ReadListEffect(block, "Detach", ueDETACH, result);
    // The bone is stored as its code, the number the attachment code takes; a name the bone
    // table lacks makes no entry. An odd last value is left out.
    const int nAttachPairs = block.GetCount("Attach") / 2;
    // Five values give 5 / 2 = 2 pairs, values 0 and 1, then 2 and 3; value 4 is never read.
    for (int i = 0; i < nAttachPairs; ++i)
    {
        const int nBone = FindBoneByName(GetText(block, "Attach", 2 * i + 1).GetString());
        if (nBone == 0)
            continue;
        // Added only once the bone is known, so a skipped pair leaves no half-filled effect
        // behind.
        SUpgradeEffect& effect = AddEffect(result, ueATTACH);
        effect.m_strText = GetText(block, "Attach", 2 * i);
        effect.m_strText2 = CStr(nBone, "%i");
    }
    ReadTextEffect(block, "SwitchOnWeapon", ueSWITCH_ON_WEAPON, result);
    ReadTextEffect(block, "SwitchOffWeapon", ueSWITCH_OFF_WEAPON, result);
    // The block's presence is enough: an empty "Rush" still makes an effect, with both numbers as
    // AddEffect left them.
    if (const CTextTreeNode* pRush = block.GetChild("Rush"))
    {
        SUpgradeEffect& effect = AddEffect(result, ueRUSH);
        ReadFloatIfPresent(*pRush, "RushAddForce", effect.m_fRushAddForce, 0.0f);
        ReadFloatIfPresent(*pRush, "RushLossValue", effect.m_fRushLossValue, 0.0f);
    }
    if (const CTextTreeNode* pArmor = block.GetChild("ArmorUpgrade"))
        CUnitDescriptionManager::ReadArmorBlock(*pArmor, AddEffect(result, ueARMOR_UPGRADE).m_Armor);
    if (const CTextTreeNode* pWeapon = block.GetChild("WeaponUpgrade"))
    {
        SUpgradeEffect& effect = AddEffect(result, ueWEAPON_UPGRADE);
        effect.m_strText = GetText(*pWeapon, "NameWeapon");
        // These defaults go in before the reads because ReadFloatIfPresent leaves the field alone
        // when its key is missing. A block with only "Force" keeps 1 for distance, recharge time
        // and fight speed, and -1 for the mesh set.
        effect.m_fDist = 1.0f;
        effect.m_fRechargeTime = 1.0f;
        effect.m_fFightSpeed = 1.0f;
        effect.m_nWeaponMeshSet = -1;
        ReadFloatIfPresent(*pWeapon, "Dist", effect.m_fDist, 1.0f);
        ReadFloatIfPresent(*pWeapon, "Force", effect.m_fForce, 0.0f);
        ReadFloatIfPresent(*pWeapon, "RechargeTime", effect.m_fRechargeTime, 1.0f);
        ReadFloatIfPresent(*pWeapon, "FightSpeed", effect.m_fFightSpeed, 1.0f);
        if (Has(*pWeapon, "WeaponMeshSet"))
            effect.m_nWeaponMeshSet = pWeapon->GetInt("WeaponMeshSet", 0, -1);
    }
    ReadListEffect(block, "AddCradleProduct", ueADD_CRADLE_PRODUCT, result);
    ReadTextEffect(block, "ChangeUnitType", ueCHANGE_UNIT_TYPE, result);
}

} // namespace

// A linear search in table order: of two buttons for the same upgrade the first wins. The pointer
// leads into m_aButtons and lasts only as long as that array is left unchanged.
const SUpgradeButton* SUpgradeSet::FindUpgrade(int nUpgrade) const
{
    for (const SUpgradeButton& button : m_aButtons)
        if (button.m_nUpgrade == nUpgrade)
            return &button;
    return nullptr;
}

// A negative result means that the name was not mentioned yet; GetOrAddUpgradeIndex relies on
// that.
int CUnitDescriptionManager::GetUpgradeIndex(std::string_view strName) const
{
    return FindNameIndex(*m_pUpgradeNames, strName);
}

// Gives a name the next free index at its first mention and the same one ever after: with 5 names
// known, a new one becomes 5. A null name counts as the empty one; -1 means that the table refused
// the entry.
int CUnitDescriptionManager::GetOrAddUpgradeIndex(const char* pszName)
{
    const CStr strName(pszName != nullptr ? pszName : "");
    const int nIndex = GetUpgradeIndex(strName.GetView());
    if (nIndex >= 0)
        return nIndex;
    // The size before the add is the position the entry will take, so the stored index and the
    // place GetUpgradeName reads from agree.
    auto pName = std::make_unique<SNameEntry>(SNameEntry{strName, m_pUpgradeNames->GetSize()});
    if (!m_pUpgradeNames->AddNamed(pName.get()))
        return -1;
    // Given up only after the table has taken the entry; on a refusal the unique_ptr still frees
    // it.
    pName.release();
    return m_pUpgradeNames->GetSize() - 1;
}

const char* CUnitDescriptionManager::GetUpgradeName(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_pUpgradeNames->GetSize()
               ? (*m_pUpgradeNames)[nIndex]->m_strName.GetString()
               : nullptr;
}

const SUpgradeButtonImage* CUnitDescriptionManager::GetButtonImage(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_pButtonImages->GetSize() ? (*m_pButtonImages)[nIndex] : nullptr;
}

// Goes from type index to type name to set, as the table is keyed by name. A bad index and a type
// without a "Unit" block both give null.
const SUpgradeSet* CUnitDescriptionManager::GetUpgradeSet(int nIndex) const
{
    const SUnitDescription* pDescription = GetDescription(nIndex);
    if (pDescription == nullptr)
        return nullptr;
    const std::string_view name = pDescription->m_strType.GetView();
    return m_pUpgradeSets->Find(
        HashView(name),
        [](const SUpgradeSet* pSet, std::string_view type) { return pSet->m_strName.GetView() == type; },
        name);
}

// Pictures are read before the units, because each button stores its picture's position. A second
// call replaces pictures and sets, so pointers handed out earlier die, while the upgrade names and
// their indices stay.
bool CUnitDescriptionManager::LoadUpgradeDescriptions(const char* pPath)
{
    // Made before the file is opened, so that after a failed load the lookups meet empty tables
    // instead of null ones.
    m_pButtonImages = std::make_unique<CHashTable<SUpgradeButtonImage>>(BUCKETS, 10, 10);
    m_pUpgradeSets = std::make_unique<CHashTable<SUpgradeSet>>(BUCKETS, 10, 10);
    CTextTree document;
    const CTextTreeNode* pButtons = nullptr;
    if (document.Load(pPath, CTextTree::ttREAD))
        pButtons = document.GetChild("Buttons");
    // Without its buttons the table is broken: the game runs on without upgrades.
    if (pButtons == nullptr)
    {
        Report("UpgradeDescription.dat", "Buttons");
        return false;
    }

    const int nImages = pButtons->GetCount("Button");
    for (int i = 0; i < nImages; ++i)
        if (const CTextTreeNode* pButton = pButtons->GetChild("Button", i))
        {
            auto pImage = std::make_unique<SUpgradeButtonImage>();
            pImage->m_strName = GetText(*pButton, "Name");
            ReadIconSizes(*pButton, pImage->m_aSizes, pImage->m_strName.GetString(), "Button");
            // The second size repeats the first, whatever ReadIconSizes put there.
            pImage->m_aSizes[1] = pImage->m_aSizes[0];
            if (m_pButtonImages->AddNamed(pImage.get()))
                pImage.release();
        }

    const int nSets = document.GetCount("Unit");
    for (int i = 0; i < nSets; ++i)
    {
        const CTextTreeNode* pUnit = document.GetChild("Unit", i);
        if (pUnit == nullptr)
            continue;
        auto pSet = std::make_unique<SUpgradeSet>();
        pSet->m_strName = GetText(*pUnit, "Type");
        const int nButtons = pUnit->GetCount("UpgradeButton");
        for (int j = 0; j < nButtons; ++j)
            if (const CTextTreeNode* pBlock = pUnit->GetChild("UpgradeButton", j))
            {
                SUpgradeButton& button = pSet->m_aButtons.emplace_back();
                // This may register a new upgrade. Within a unit the buttons are read before the
                // results, which fixes the indices of names first met here.
                button.m_nUpgrade = GetOrAddUpgradeIndex(GetText(*pBlock, "Name").GetString());
                button.m_bGlobal = GetFlag(*pBlock, "Global", false);
                button.m_bHideUnavailable = GetFlag(*pBlock, "HideUnavailable", false);
                const CStr strImage = GetText(*pBlock, "ButtonName");
                // Stores the position of the first picture with that name; with no match
                // m_nButtonImage keeps its initial value.
                for (int k = 0; k < m_pButtonImages->GetSize(); ++k)
                    if ((*m_pButtonImages)[k]->m_strName == strImage)
                    {
                        button.m_nButtonImage = k;
                        break;
                    }
                button.m_Requirements.Read(*pBlock, *this);
            }
        const int nResults = pUnit->GetCount("UpgradeResult");
        for (int j = 0; j < nResults; ++j)
            if (const CTextTreeNode* pBlock = pUnit->GetChild("UpgradeResult", j))
            {
                SUpgradeResult& result = pSet->m_aResults.emplace_back();
                result.m_nUpgrade = GetOrAddUpgradeIndex(GetText(*pBlock, "Name").GetString());
                ReadResultEffects(*pBlock, result);
            }
        // The set joins the table only when complete. A refused one is freed here, but the upgrade
        // names it introduced remain registered.
        if (m_pUpgradeSets->AddNamed(pSet.get()))
            pSet.release();
    }
    return true;
}
