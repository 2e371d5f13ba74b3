#include "core/CStringTable.h"

#include "core/CTextTree.h"
#include "platform/FileSystem.h"
#include "platform/TextCodePage.h"

#include <cstdio>
#include <cstring>

namespace
{

// Load options of the text documents: read, escapes on (0x10 means nothing).
constexpr int32_t STRING_FILE_FLAGS = CTextTree::ttREAD | 0x10 | CTextTree::ttESCAPES;

// A missing key is copied into this buffer; longer keys are cut.
constexpr size_t MISSING_KEY_BUFFER = 10000;

// One line of the dump: control characters become blanks, and "%d", "%i" and "%s" are left out so
// that the translators' tools see no format sequences.
std::string DumpLine(const std::u16string& strText)
{
    const std::string sNarrow = Platform::WideToNarrow(strText);
    std::string sLine;
    sLine.reserve(sNarrow.size() + 1);
    for (size_t i = 0; i < sNarrow.size(); ++i)
    {
        const char c = sNarrow[i];
        if (c == '%' && i + 1 < sNarrow.size() &&
            (sNarrow[i + 1] == 'd' || sNarrow[i + 1] == 'i' || sNarrow[i + 1] == 's'))
        {
            ++i;
            continue;
        }
        if (c == '\n' || c == '\r' || c == '\t' || c == '\a' || c == '\b' || c == '\f' || c == '\v' ||
            c == '\x01')
            sLine += ' ';
        else
            sLine += c;
    }
    return sLine;
}

// Writes every line feed as CR LF, the line ends of the string table files the dump lists.
bool WriteText(FILE* pFile, const std::string& sText)
{
    std::string sOut;
    sOut.reserve(sText.size() + sText.size() / 8);
    for (const char c : sText)
    {
        if (c == '\n')
            sOut += '\r';
        sOut += c;
    }
    return std::fwrite(sOut.data(), 1, sOut.size(), pFile) == sOut.size() && std::fflush(pFile) == 0;
}

} // namespace

CStringTable::CStringTable() = default;

CStringTable::~CStringTable() = default;

bool CStringTable::Load(const char* pszFirstPath, const char* pszSecondPath, const char* pszLanguage)
{
    CTextTree aDocuments[2];
    const char* apszPaths[2] = {pszFirstPath, pszSecondPath};
    bool abOpen[2] = {false, false};
    for (int i = 0; i < 2; ++i)
        abOpen[i] = apszPaths[i] != nullptr && aDocuments[i].Load(apszPaths[i], STRING_FILE_FLAGS);
    if (!abOpen[0] && !abOpen[1])
        return false;

    CStr strLanguage;
    bool bHasLanguage = pszLanguage != nullptr;
    if (bHasLanguage)
        strLanguage = pszLanguage;
    for (int i = 0; i < 2 && !bHasLanguage; ++i)
    {
        const char* pszDefault = abOpen[i] ? aDocuments[i].GetString("DefaultLanguage", 0, nullptr) : nullptr;
        if (pszDefault != nullptr)
        {
            strLanguage = pszDefault;
            bHasLanguage = true;
        }
    }
    if (!bHasLanguage)
        return false;

    m_strLanguage = strLanguage;
    for (int i = 0; i < 2; ++i)
        if (abOpen[i])
            AddDocument(aDocuments[i]);
    return true;
}

void CStringTable::AddDocument(const CTextTreeNode& root)
{
    // The language name is an attribute name: a '/' in it would make it a path into other blocks.
    const bool bLanguageUsable =
        std::strchr(m_strLanguage.GetString(), '/') == nullptr && !m_strLanguage.IsEmpty();
    for (int g = 0; g < root.GetGroupCount(); ++g)
    {
        const STextTreeGroup& group = root.GetGroup(g);
        if (group.m_strName != "String")
            continue;
        for (const CTextTreeNode* pBlock : group.m_aChildren)
        {
            // Copied at once: texts converted from the other width live in a shared buffer.
            const char* pszId = pBlock->GetString("Id", 0, "");
            const std::string sId(pszId != nullptr ? pszId : "");
            const char16_t* pszEnglish = pBlock->GetStringW("English", 0, nullptr);
            const bool bHasEnglish = pszEnglish != nullptr;
            const std::u16string strEnglish(bHasEnglish ? pszEnglish : u"");
            const char16_t* pszText =
                bLanguageUsable ? pBlock->GetStringW(m_strLanguage.GetString(), 0, nullptr) : nullptr;
            const bool bHasText = pszText != nullptr;
            const std::u16string strText(bHasText ? pszText : u"");

            auto it = m_mapEntries.find(std::string_view(sId));
            SStringEntry* pEntry = it != m_mapEntries.end() ? it->second : nullptr;
            if (pEntry == nullptr)
            {
                // A block with no usable text makes no entry, so its key keeps reading as itself.
                if (!bHasEnglish && !bHasText)
                    continue;
                pEntry = new SStringEntry;
                pEntry->m_strId = sId.c_str();
                if (m_aEntries.Add(pEntry) < 0)
                {
                    delete pEntry;
                    continue;
                }
                m_mapEntries.emplace(pEntry->m_strId.GetView(), pEntry);
            }
            if (bHasEnglish)
            {
                pEntry->m_strEnglish = strEnglish;
                pEntry->m_bHasEnglish = 1;
            }
            if (bHasText)
            {
                pEntry->m_strText = strText;
                pEntry->m_bHasText = 1;
            }
        }
    }
}

const SStringEntry* CStringTable::FindEntry(const char* pszKey) const
{
    auto it = m_mapEntries.find(std::string_view(pszKey != nullptr ? pszKey : ""));
    return it != m_mapEntries.end() ? it->second : nullptr;
}

bool CStringTable::HasText(const char* pszKey) const
{
    return FindEntry(pszKey) != nullptr;
}

const char16_t* CStringTable::GetText(const char* pszKey) const
{
    const SStringEntry* pEntry = FindEntry(pszKey);
    if (pEntry != nullptr)
        return pEntry->m_strText.c_str();
    thread_local char16_t s_aMissing[MISSING_KEY_BUFFER];
    const std::u16string strKey = Platform::NarrowToWide(pszKey != nullptr ? pszKey : "");
    const size_t nLength = strKey.size() < MISSING_KEY_BUFFER - 1 ? strKey.size() : MISSING_KEY_BUFFER - 1;
    std::memcpy(s_aMissing, strKey.data(), nLength * sizeof(char16_t));
    s_aMissing[nLength] = 0;
    return s_aMissing;
}

bool CStringTable::Dump() const
{
    return Dump("StringsDump.txt");
}

bool CStringTable::Dump(const char* pszPath) const
{
    FILE* pFile = Platform::OpenFile(pszPath, "wb");
    if (pFile == nullptr)
        return false;
    bool bOk = WriteText(pFile, "Strings dump\n\n\n") &&
               WriteText(pFile, "----------------- English -----------------\n\n\n");
    for (const SStringEntry* pEntry : m_aEntries)
        bOk = bOk && WriteText(pFile, DumpLine(pEntry->m_strEnglish) + "\n");
    // The second header is fixed: it says "Russian" whatever language is selected.
    bOk =
        bOk && WriteText(pFile, std::string(25, '\n') + "----------------- Russian -----------------\n\n\n");
    for (const SStringEntry* pEntry : m_aEntries)
        bOk = bOk && WriteText(pFile, DumpLine(pEntry->m_strText) + "\n");
    bOk = std::fclose(pFile) == 0 && bOk;
    return bOk;
}
