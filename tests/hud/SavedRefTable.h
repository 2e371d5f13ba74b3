#pragma once

// Saved object references through a table for the interface's sections: an object is saved as
// its index in the table (-1 for none), as a saved game's object list does. The table's objects
// are the test's own; the fixture puts the world's link back.

#include "core/CBinaryFile.h"
#include "support/WorldLinksRelay.h"
#include "things/CRefCounted.h"
#include "things/WorldLinks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace HudTest
{
inline std::vector<CRefCounted*>& SavedObjects()
{
    static std::vector<CRefCounted*> s_aObjects;
    return s_aObjects;
}

inline bool SaveLoadTableRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave)
{
    std::vector<CRefCounted*>& aObjects = SavedObjects();
    int32_t nIndex = -1;
    if (bSave)
    {
        for (size_t i = 0; i < aObjects.size(); ++i)
            if (aObjects[i] == pObject)
                nIndex = static_cast<int32_t>(i);
        return (pObject == nullptr || nIndex >= 0) && file.SaveLoadInt(nIndex, true);
    }
    pObject = nullptr;
    if (!file.SaveLoadInt(nIndex, false) || nIndex < -1 || nIndex >= static_cast<int32_t>(aObjects.size()))
        return false;
    if (nIndex >= 0)
    {
        pObject = aObjects[static_cast<size_t>(nIndex)];
        pObject->AddRef();
    }
    return true;
}

// The link answered by the table while the fixture lives.
class CSavedRefTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SavedObjects().clear();
        m_strPath = ::testing::TempDir() + "hud_section.bin";
    }
    void TearDown() override { SavedObjects().clear(); }

    // What a SaveLoad call writes, as bytes.
    template <class TSection>
    std::vector<uint8_t> Save(TSection& section)
    {
        {
            CBinaryFile file;
            EXPECT_TRUE(file.Open(m_strPath.c_str(), CBinaryFile::OPEN_WRITE));
            EXPECT_TRUE(section.SaveLoad(file, true));
        }
        std::ifstream in(m_strPath, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    template <class TSection>
    bool Load(TSection& section, const std::vector<uint8_t>& aBytes)
    {
        std::ofstream(m_strPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(aBytes.data()), static_cast<std::streamsize>(aBytes.size()));
        CBinaryFile file;
        return file.Open(m_strPath.c_str(), CBinaryFile::OPEN_READ) && section.SaveLoad(file, false);
    }

    std::string m_strPath;
    // References are places in SavedObjects().
    struct STableRefs : CWorldLinksRelay
    {
        bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave) override
        {
            return SaveLoadTableRef(pObject, file, bSave);
        }
    } m_Refs;
};
} // namespace HudTest
