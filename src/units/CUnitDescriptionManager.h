#pragma once

// The unit and building types: every "Unit" block of the unit table, in file order, one record
// each; a record's position is its type index. Records are created by the load and live until the
// manager dies, at the same address: the model manager keeps pointers into their model
// descriptions. The manager also owns the upgrade table (button images, one upgrade set per type
// name, the upgrade names whose positions are the upgrade indices).
//
// Start-up order: Load (the unit table, then the upgrade table), the AI tables, AssignUnitClasses,
// ResolveReferences. Afterwards only a type's BuildingRadius changes (learned once).
//
// Split by topic: _Load.cpp (the keys of a "Unit" block), _LoadBlocks.cpp (its nested blocks),
// _Classes.cpp (unit classes and the passes after the AI tables), _Radius.cpp (building radius),
// _Upgrades.cpp (the upgrade table), _SaveLoad.cpp (saved games), LabProducts.cpp.

#include "core/CDynArray.h"
#include "core/CHashTable.h"
#include "core/CStr.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"

#include <cstdint>
#include <memory>
#include <string_view>

class CAIDescriptionManager;
class CBinaryFile;
class CEntity;
class CFireSettings;
class CModelDescriptionReader;
class CModelManager;
class CTextTreeNode;

class CUnitDescriptionManager
{
public:
    // Where a notice of the load goes (a missing required key, a missing upgrade table); the
    // default prints it on the application's console.
    using PFNReport = void (*)(const char* pszText);

    CUnitDescriptionManager();
    ~CUnitDescriptionManager();
    CUnitDescriptionManager(const CUnitDescriptionManager&) = delete;
    CUnitDescriptionManager& operator=(const CUnitDescriptionManager&) = delete;

    // Loads "Data\Misc\UnitDescription.dat" and "Data\Misc\UpgradeDescription.dat" with the
    // application's model manager and effect list.
    void Load();
    // Reads a unit table in place of the present one, then the upgrade table at pUpgradePath (not
    // read when null); false when the unit table cannot be read (the table is then empty). The old
    // records go, so it must not run while models made from them live. pModels and pFires may be
    // null (see CModelDescriptionReader); the reader form lets a test bring its own effect names.
    bool LoadUnitDescriptions(const char* pPath, CModelManager* pModels, const CFireSettings* pFires,
                              const char* pUpgradePath = nullptr);
    bool LoadUnitDescriptions(const char* pPath, const CModelDescriptionReader& reader,
                              const char* pUpgradePath);
    // Reads the upgrade table in place of the present one (the upgrade names stay: the unit table
    // named some). A missing file or one without "Buttons" leaves the button images and the sets
    // empty, with a notice; false then.
    bool LoadUpgradeDescriptions(const char* pPath);
    void SetReport(PFNReport pfnReport) { m_pfnReport = pfnReport; }

    // Post-load passes, after the AI tables are loaded; pAI may be null (no AI tables). Every type
    // that names no class (and is no wall piece of classes 32 to 35) gets its derived class.
    void AssignUnitClasses(const CAIDescriptionManager* pAI);
    // Ammunition force indices, and which cradles make predators.
    void ResolveReferences(const CAIDescriptionManager* pAI);

    int GetCount() const { return m_aDescriptions.GetSize(); }
    // The record of a type index; null outside the table (also for -1).
    const SUnitDescription* GetDescription(int nIndex) const
    {
        return uint32_t(nIndex) < uint32_t(m_aDescriptions.GetSize()) ? m_aDescriptions[nIndex] : nullptr;
    }
    // By type name, case-sensitive; of two types of one name the later one. Null or -1 when absent.
    const SUnitDescription* FindDescription(std::string_view strName) const;
    int GetIndexByName(std::string_view strName) const;
    // The first type in index order of that class and nation (and with a "ButtonBuild" icon when
    // bNeedsBuildButton); null when none.
    const SUnitDescription* FindByClassAndNation(int nUnitClass, int nNation, bool bNeedsBuildButton) const;
    // The first type other than the gate whose "WallGate" is the gate and whose diagonal flag is
    // bDiagonal; -1 when none.
    int FindWallForGate(int nGateIndex, bool bDiagonal) const;
    // SUnitDescription::DeriveUnitClass of a type index (37 outside the table).
    int DeriveUnitClassOf(int nIndex, const CAIDescriptionManager* pAI) const;

    // A building's radius: the stored one when measured, else measured on a probe entity of the
    // type (thing id 0, far below the map, destroyed at once; it leaves no registry or grid
    // entry). 0 outside the table; negative when the probe could not be made or did not qualify.
    // The probe finds its type through the application's unit table, which must be this one.
    float GetBuildingRadius(int nIndex);
    // Stores the horizontal half diagonal of a finished, whole, unhurt and unupgraded entity as its
    // type's radius, once per type.
    void LearnBuildingRadius(const CEntity& entity);

    // The upgrade set of a type index; null when the type has none or the index is outside.
    const SUpgradeSet* GetUpgradeSet(int nIndex) const;
    // The upgrade sets in the table's order.
    int GetUpgradeSetCount() const { return m_pUpgradeSets != nullptr ? m_pUpgradeSets->GetSize() : 0; }
    const SUpgradeSet* GetUpgradeSetAt(int nIndex) const { return (*m_pUpgradeSets)[nIndex]; }
    // The index of an upgrade name; -1 when no table names it.
    int GetUpgradeIndex(std::string_view strName) const;
    // The same, adding the name when absent (used while reading the tables).
    int GetOrAddUpgradeIndex(const char* pszName);
    int GetUpgradeCount() const { return m_pUpgradeNames->GetSize(); }
    const char* GetUpgradeName(int nIndex) const;
    int GetButtonImageCount() const { return m_pButtonImages->GetSize(); }
    const SUpgradeButtonImage* GetButtonImage(int nIndex) const;

    // Reads a type-name list of a scenery file: an int32 count, then that many stored strings;
    // appends each name's type index (-1 for a name the table lacks) to aTypes. False when the
    // count is negative or more than the bytes left can hold, or a read fails; aTypes then stays
    // as it was.
    bool LoadTypeNameTable(CBinaryFile& file, CDynArray<int32_t>& aTypes) const;

    // The type list of a saved game: every type name in type-index order. Loading builds the remap
    // from the saved indices to the present ones (a name the table lacks maps to -1). False at the
    // first failed marker, read or write, or a count the rest of the stream cannot hold.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // A type index of a saved game: written as it is; read through the remap of the last loaded
    // type list. -1 stays -1, a type that no longer exists becomes 0. An index the saved list does
    // not have is damage: false.
    bool SaveLoadTypeIndex(CBinaryFile& file, int32_t& nIndex, bool bSave) const;
    // The same remap for an index already read (a block of records read at once): false for an
    // index the saved list does not have.
    bool RemapSavedTypeIndex(int32_t& nIndex) const;

    // The animation table's name of an id, null for an id it lacks (for the model overlays).
    static const char* GetAnimationName(uint32_t nId);
    // Ids of animation, bone and event names, compared exactly; 0 when absent.
    static uint32_t FindAnimationByName(const char* pName);
    static int FindBoneByName(const char* pName);
    static int FindAnimationEventByName(const char* pName);
    // The bone id of a name without regard to case; 0 when absent.
    static int GetBoneId(const char* pName);

    // The armour keys of a block ("Soul", an upgrade's "ArmorUpgrade"); the rear values copy the
    // front ones when absent.
    static void ReadArmorBlock(const CTextTreeNode& block, SArmorDescription& armor);

private:
    // A name and an index: the last type of that name, or an upgrade's index.
    struct SNameEntry
    {
        CStr m_strName;
        int32_t m_nIndex;
    };

    // The index of a name entry; -1 when absent.
    static int FindNameIndex(const CHashTable<SNameEntry>& names, std::string_view strName);
    void Clear();
    void Report(const char* pszType, const char* pszKey) const;
    // The fields of one "Unit" block (the types before it are in the table already).
    void ReadUnitKeys(const CTextTreeNode& unit, SUnitDescription& description,
                      const CModelDescriptionReader& reader);
    // The nested blocks (_LoadBlocks.cpp).
    void ReadIcons(const CTextTreeNode& unit, SUnitDescription& description) const;
    void ReadTeamTextures(const CTextTreeNode& unit, SUnitDescription& description) const;
    void ReadLabs(const CTextTreeNode& unit, SUnitDescription& description);
    void ReadFactoryBlocks(const CTextTreeNode& unit, SUnitDescription& description);
    // The "800" to "1600" blocks of an icon or button block; a missing "Texture" is reported
    // under the owner's name.
    void ReadIconSizes(const CTextTreeNode& block, SIconDescription (&aSizes)[SIconSet::SIZE_COUNT],
                       const char* pszOwner, const char* pszBlock) const;
    static void ReadSoul(const CTextTreeNode& unit, SUnitDescription& description);
    static void ReadCradle(const CTextTreeNode& unit, SUnitDescription& description);
    static void ReadMissile(const CTextTreeNode& unit, SUnitDescription& description,
                            const CModelDescriptionReader& reader);
    static void ReadLair(const CTextTreeNode& unit, SUnitDescription& description);
    static void ReadAttachments(const CTextTreeNode& unit, SUnitDescription& description);
    // The type index of a wall family member named by the key: an earlier type, or (for "Wall")
    // the type itself; -1 for any other name.
    int ReadWallMember(const CTextTreeNode& unit, const char* pKey, const CStr& strOwnType,
                       bool bMayNameItself) const;
    // bProduct: the type is what a barracks or factory makes.
    int DeriveUnitClass(const SUnitDescription* pDescription, const CAIDescriptionManager* pAI,
                        bool bProduct) const;
    friend struct SUnitDescription;

    std::unique_ptr<CHashTable<SUpgradeButtonImage>> m_pButtonImages;
    CDynArray<SUnitDescription*> m_aDescriptions; // owning, in type-index order
    CDynArray<int32_t> m_aTypeRemap;              // saved type index to present index, -1 gone
    std::unique_ptr<CHashTable<SUpgradeSet>> m_pUpgradeSets;
    std::unique_ptr<CHashTable<SNameEntry>> m_pUpgradeNames; // index = position
    std::unique_ptr<CHashTable<SNameEntry>> m_pNames;
    PFNReport m_pfnReport;
};
