#pragma once

// The unit and building types: every "Unit" block of the unit table, in file order, one record
// each; a record's position is its type index. Records are created by the load and live until the
// manager dies, at the same address: the model manager keeps pointers into their model
// descriptions.

#include "core/CDynArray.h"
#include "core/CHashTable.h"
#include "core/CStr.h"
#include "units/SUnitDescription.h"

#include <cstdint>
#include <memory>
#include <string_view>

class CBinaryFile;
class CFireSettings;
class CModelManager;
class CTextTreeNode;

class CUnitDescriptionManager
{
public:
    CUnitDescriptionManager();
    ~CUnitDescriptionManager();
    CUnitDescriptionManager(const CUnitDescriptionManager&) = delete;
    CUnitDescriptionManager& operator=(const CUnitDescriptionManager&) = delete;

    // Loads "Data\Misc\UnitDescription.dat" with the application's model manager and effect list.
    void Load();
    // Reads a unit table in place of the present one; false when the file cannot be read (the table
    // is then empty). The old records go, so it must not run while models made from them live.
    // pModels and pFires may be null (see CModelDescriptionReader).
    bool LoadUnitDescriptions(const char* pPath, CModelManager* pModels, const CFireSettings* pFires);
    // Post-load passes, after the AI descriptions are loaded.
    void AssignUnitClasses();
    void ResolveLinks();

    int GetCount() const { return m_aDescriptions.GetSize(); }
    // The record of a type index; null outside the table (also for -1).
    const SUnitDescription* GetDescription(int nIndex) const;
    // By type name, case-sensitive; of two types of one name the later one. Null or -1 when absent.
    const SUnitDescription* FindDescription(std::string_view strName) const;
    int GetIndexByName(std::string_view strName) const;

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

    // The animation table's name of an id, null for an id it lacks (for the model overlays).
    static const char* GetAnimationName(uint32_t nId);
    // Ids of animation names and bone names, compared exactly; 0 when absent.
    static uint32_t FindAnimationByName(const char* pName);
    static int FindBoneByName(const char* pName);

private:
    // A type name and the index of the last type of that name.
    struct SNameEntry
    {
        CStr m_strName;
        int32_t m_nIndex;
    };

    void Clear();
    // The type fields of one "Unit" block.
    static void ReadUnitKeys(const CTextTreeNode& unit, SUnitDescription& description);

    CDynArray<SUnitDescription*> m_aDescriptions; // owning, in type-index order
    CDynArray<int32_t> m_aTypeRemap;              // saved type index to present index, -1 gone
    std::unique_ptr<CHashTable<SNameEntry>> m_pNames;
};
