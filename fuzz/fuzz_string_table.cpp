// The string table: the input stands as the 8-bit document, the UTF-16 one, or both (its last byte
// chooses, and the language), the other being the sample's; every key is then looked up and the
// translators' dump written.

#include "FuzzSupport.h"
#include "core/CStringTable.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sInput = Fuzz::WriteFile("Strings.dat", pData, nSize);
    const uint8_t nChoice = nSize > 0 ? pData[nSize - 1] : 0;
    static const char* const s_apLanguages[] = {"English", "Russian", "German", ""};
    const char* pszLanguage = s_apLanguages[nChoice % 4];
    std::string sFirst = "Data\\Misc\\Strings.dat", sSecond = "Data\\Misc\\Strings_Unicode.dat";
    switch ((nChoice / 4) % 3)
    {
    case 0:
        sFirst = sInput;
        break;
    case 1:
        sSecond = sInput;
        break;
    default:
        sFirst = sSecond = sInput;
        break;
    }

    CStringTable table;
    if (!table.Load(sFirst.c_str(), sSecond.c_str(), pszLanguage))
        return 0;
    for (int i = 0; i < table.GetEntryCount(); ++i)
    {
        const SStringEntry* pEntry = table.GetEntry(i);
        const char* pszKey = pEntry->m_strId.GetString();
        if (table.GetText(pszKey) == nullptr || table.FindEntry(pszKey) == nullptr)
            std::abort();
    }
    (void)table.GetText("NoSuchKey");
    table.Dump((Fuzz::Folder() + "/StringsDump.txt").c_str());
    return 0;
}
