#include "platform/Registry.h"

#include "platform/HexDigit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

struct CRegistry::SKey
{
    std::string m_sName;
    std::vector<SRegValue> m_aValues;
    std::vector<std::unique_ptr<SKey>> m_aChildren;
};

namespace
{

constexpr const char* s_pszHeader = "CastelonSettings 1";
constexpr size_t s_nMaxKeyName = 255;
constexpr size_t s_nMaxValueName = 16383;
constexpr size_t s_nMaxData = size_t{1024} * 1024;
// A settings file is a few kilobytes; anything this big is not one of ours.
constexpr int64_t s_nMaxFileSize = int64_t{64} * 1024 * 1024;

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        char ca = a[i];
        char cb = b[i];
        if (ca >= 'A' && ca <= 'Z')
        {
            ca = static_cast<char>(ca - 'A' + 'a');
        }
        if (cb >= 'A' && cb <= 'Z')
        {
            cb = static_cast<char>(cb - 'A' + 'a');
        }
        if (ca != cb)
        {
            return false;
        }
    }
    return true;
}

// Splits a key path at '\' and '/', skipping empty components.
std::vector<std::string_view> SplitKey(std::string_view sKey)
{
    std::vector<std::string_view> aParts;
    size_t nStart = 0;
    for (size_t i = 0; i <= sKey.size(); ++i)
    {
        if (i == sKey.size() || sKey[i] == '\\' || sKey[i] == '/')
        {
            if (i > nStart)
            {
                aParts.push_back(sKey.substr(nStart, i - nStart));
            }
            nStart = i + 1;
        }
    }
    return aParts;
}

bool IsValidName(std::string_view sName, size_t nMax)
{
    return sName.size() <= nMax && sName.find('\0') == std::string_view::npos;
}

bool IsValidKeyPath(const std::vector<std::string_view>& aParts)
{
    if (aParts.empty())
    {
        return false;
    }
    for (std::string_view sPart : aParts)
    {
        if (!IsValidName(sPart, s_nMaxKeyName))
        {
            return false;
        }
    }
    return true;
}

void AppendQuoted(std::string& sOut, std::string_view sText)
{
    static const char s_acHex[] = "0123456789ABCDEF";
    sOut += '"';
    for (char c : sText)
    {
        const auto nByte = static_cast<unsigned char>(c);
        if (nByte >= 0x20 && nByte <= 0x7E && c != '"' && c != '%')
        {
            sOut += c;
        }
        else
        {
            sOut += '%';
            sOut += s_acHex[nByte >> 4];
            sOut += s_acHex[nByte & 0xF];
        }
    }
    sOut += '"';
}

// Reads one line of the file, token by token. Every reader returns false on the first thing that
// does not fit, leaving the line to be reported as damaged.
class CLineReader
{
public:
    explicit CLineReader(std::string_view sLine) : m_sLine(sLine), m_nPos(0) {}

    bool ReadWord(std::string_view& sWord)
    {
        SkipBlanks();
        const size_t nStart = m_nPos;
        while (m_nPos < m_sLine.size() && m_sLine[m_nPos] != ' ' && m_sLine[m_nPos] != '\t')
        {
            ++m_nPos;
        }
        sWord = m_sLine.substr(nStart, m_nPos - nStart);
        return !sWord.empty();
    }

    bool ReadQuoted(std::string& sText)
    {
        SkipBlanks();
        sText.clear();
        if (m_nPos >= m_sLine.size() || m_sLine[m_nPos] != '"')
        {
            return false;
        }
        ++m_nPos;
        while (m_nPos < m_sLine.size())
        {
            const char c = m_sLine[m_nPos++];
            if (c == '"')
            {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
            {
                return false;
            }
            if (c == '%')
            {
                if (m_nPos + 2 > m_sLine.size())
                {
                    return false;
                }
                const int nHigh = HexDigit(m_sLine[m_nPos]);
                const int nLow = HexDigit(m_sLine[m_nPos + 1]);
                if (nHigh < 0 || nLow < 0)
                {
                    return false;
                }
                sText += static_cast<char>(nHigh * 16 + nLow);
                m_nPos += 2;
            }
            else
            {
                sText += c;
            }
            if (sText.size() > s_nMaxData)
            {
                return false;
            }
        }
        return false; // no closing quote
    }

    bool ReadNumber(uint32_t& nValue)
    {
        std::string_view sWord;
        if (!ReadWord(sWord) || sWord.size() > 10)
        {
            return false;
        }
        uint64_t nResult = 0;
        for (char c : sWord)
        {
            if (c < '0' || c > '9')
            {
                return false;
            }
            nResult = nResult * 10 + static_cast<uint64_t>(c - '0');
        }
        if (nResult > 0xFFFFFFFFull)
        {
            return false;
        }
        nValue = static_cast<uint32_t>(nResult);
        return true;
    }

    bool AtEnd()
    {
        SkipBlanks();
        return m_nPos == m_sLine.size();
    }

private:
    void SkipBlanks()
    {
        while (m_nPos < m_sLine.size() && (m_sLine[m_nPos] == ' ' || m_sLine[m_nPos] == '\t'))
        {
            ++m_nPos;
        }
    }

    std::string_view m_sLine;
    size_t m_nPos;
};

std::vector<uint8_t> MakeDWordData(uint32_t nValue)
{
    return {static_cast<uint8_t>(nValue), static_cast<uint8_t>(nValue >> 8),
            static_cast<uint8_t>(nValue >> 16), static_cast<uint8_t>(nValue >> 24)};
}

std::vector<uint8_t> MakeTextData(std::string_view sText)
{
    const size_t nEnd = sText.find('\0');
    if (nEnd != std::string_view::npos)
    {
        sText = sText.substr(0, nEnd);
    }
    std::vector<uint8_t> aData(sText.begin(), sText.end());
    aData.push_back(0);
    return aData;
}

// Sets a value on a key; true when the stored type or data changed.
bool PutValue(std::vector<SRegValue>& aValues, std::string_view sName, uint32_t nType,
              std::vector<uint8_t> aData)
{
    for (SRegValue& value : aValues)
    {
        if (EqualNoCase(value.m_sName, sName))
        {
            if (value.m_nType == nType && value.m_aData == aData)
            {
                return false;
            }
            value.m_nType = nType;
            value.m_aData = std::move(aData);
            return true;
        }
    }
    aValues.push_back(SRegValue{std::string(sName), nType, std::move(aData)});
    return true;
}

bool MakeFolders(const std::string& sFolder)
{
    for (size_t i = 1; i <= sFolder.size(); ++i)
    {
        if (i == sFolder.size() || sFolder[i] == '/')
        {
            const std::string sPart = sFolder.substr(0, i);
            if (mkdir(sPart.c_str(), 0700) != 0 && errno != EEXIST)
            {
                return false;
            }
        }
    }
    struct stat st;
    return stat(sFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string GetFolderOf(const std::string& sFile)
{
    const size_t nSlash = sFile.rfind('/');
    if (nSlash == std::string::npos)
    {
        return ".";
    }
    return nSlash == 0 ? std::string("/") : sFile.substr(0, nSlash);
}

bool WriteAll(int nFd, const std::string& sText)
{
    size_t nDone = 0;
    while (nDone < sText.size())
    {
        const ssize_t nWritten = write(nFd, sText.data() + nDone, sText.size() - nDone);
        if (nWritten < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        nDone += static_cast<size_t>(nWritten);
    }
    return true;
}

// Replaces the file with the text: a temporary beside it, renamed over it. A reader sees the old or
// the new file, never a part.
bool ReplaceFile(const std::string& sFile, const std::string& sText)
{
    const std::string sTemp = sFile + ".tmp";
    unlink(sTemp.c_str());
    const int nFd = open(sTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (nFd < 0)
    {
        return false;
    }
    bool bOk = WriteAll(nFd, sText);
    bOk = close(nFd) == 0 && bOk;
    if (!bOk || rename(sTemp.c_str(), sFile.c_str()) != 0)
    {
        unlink(sTemp.c_str());
        return false;
    }
    return true;
}

// Serialises writers of one settings folder, across processes, for a read-modify-write.
class CFolderLock
{
public:
    explicit CFolderLock(const std::string& sFolder)
    {
        m_nFd = open(sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_nFd >= 0)
        {
            while (flock(m_nFd, LOCK_EX) != 0 && errno == EINTR)
            {
            }
        }
    }
    ~CFolderLock()
    {
        if (m_nFd >= 0)
        {
            close(m_nFd); // releases the lock
        }
    }
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

private:
    int m_nFd;
};

} // namespace

CRegistry::CRegistry() : m_pRoot(std::make_unique<SKey>()), m_bDamaged(false) {}

CRegistry::~CRegistry() = default;

std::string CRegistry::GetUserFolder(bool bCreate)
{
    std::string sBase;
    const char* pszConfig = std::getenv("XDG_CONFIG_HOME");
    const char* pszHome = std::getenv("HOME");
    if (pszConfig != nullptr && pszConfig[0] == '/')
    {
        sBase = pszConfig;
    }
    else if (pszHome != nullptr && pszHome[0] == '/')
    {
        sBase = std::string(pszHome) + "/.config";
    }
    else
    {
        struct passwd entry;
        struct passwd* pEntry = nullptr;
        char acBuffer[4096];
        if (getpwuid_r(getuid(), &entry, acBuffer, sizeof(acBuffer), &pEntry) == 0 && pEntry != nullptr &&
            pEntry->pw_dir != nullptr && pEntry->pw_dir[0] == '/')
        {
            sBase = std::string(pEntry->pw_dir) + "/.config";
        }
    }
    if (sBase.empty())
    {
        return std::string();
    }
    const std::string sFolder = sBase + "/Tarvel/Castelon";
    if (bCreate && !MakeFolders(sFolder))
    {
        return std::string();
    }
    return sFolder;
}

std::string CRegistry::GetUserFile()
{
    const std::string sFolder = GetUserFolder(false);
    return sFolder.empty() ? std::string() : sFolder + "/Settings.txt";
}

bool CRegistry::Open(const std::string& sFile)
{
    Close();
    if (sFile.empty())
    {
        return false;
    }
    m_sFile = sFile;
    if (!Load())
    {
        std::fprintf(stderr, "Cannot read the settings file '%s': %s\n", sFile.c_str(), std::strerror(errno));
        Close();
        return false;
    }
    return true;
}

bool CRegistry::OpenUser()
{
    return Open(GetUserFile());
}

void CRegistry::Close()
{
    m_sFile.clear();
    m_pRoot = std::make_unique<SKey>();
    m_Stamp = SFileStamp();
    m_bDamaged = false;
}

CRegistry::SFileStamp CRegistry::MakeStamp(const struct stat& st)
{
    SFileStamp stamp;
    stamp.m_bExists = true;
    stamp.m_nDevice = st.st_dev;
    stamp.m_nInode = st.st_ino;
    stamp.m_nSize = st.st_size;
    stamp.m_nModified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

void CRegistry::Refresh()
{
    if (m_sFile.empty())
    {
        return;
    }
    struct stat st;
    SFileStamp now;
    if (stat(m_sFile.c_str(), &st) == 0)
    {
        now = MakeStamp(st);
    }
    if (now.m_bExists != m_Stamp.m_bExists || now.m_nDevice != m_Stamp.m_nDevice ||
        now.m_nInode != m_Stamp.m_nInode || now.m_nSize != m_Stamp.m_nSize ||
        now.m_nModified != m_Stamp.m_nModified)
    {
        Load();
    }
}

bool CRegistry::Load()
{
    m_pRoot = std::make_unique<SKey>();
    m_Stamp = SFileStamp();
    m_bDamaged = false;
    const int nFd = open(m_sFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (nFd < 0)
    {
        return errno == ENOENT; // a missing file is an empty store
    }
    struct stat st;
    if (fstat(nFd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(nFd);
        errno = EINVAL;
        return false;
    }
    m_Stamp = MakeStamp(st);
    if (st.st_size > s_nMaxFileSize)
    {
        close(nFd);
        m_bDamaged = true;
        const std::string sAside = m_sFile + ".damaged";
        std::fprintf(stderr, "Settings file '%s' is too large to be ours; it is moved to '%s'\n",
                     m_sFile.c_str(), sAside.c_str());
        rename(m_sFile.c_str(), sAside.c_str());
        return true;
    }
    std::string sText;
    char acBuffer[65536];
    for (;;)
    {
        const ssize_t nRead = read(nFd, acBuffer, sizeof(acBuffer));
        if (nRead < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            const int nError = errno;
            close(nFd);
            errno = nError;
            return false;
        }
        if (nRead == 0 || static_cast<int64_t>(sText.size()) > s_nMaxFileSize)
        {
            break;
        }
        sText.append(acBuffer, static_cast<size_t>(nRead));
    }
    close(nFd);
    if (!Parse(sText))
    {
        m_bDamaged = true;
        KeepDamagedCopy(sText);
    }
    return true;
}

bool CRegistry::Parse(const std::string& sText)
{
    int nLine = 0;
    int nBadLines = 0;
    int nFirstBad = 0;
    SKey* pCurrent = nullptr;
    size_t nPos = 0;
    while (nPos < sText.size())
    {
        size_t nEnd = sText.find('\n', nPos);
        if (nEnd == std::string::npos)
        {
            nEnd = sText.size();
        }
        std::string_view sLine(sText.data() + nPos, nEnd - nPos);
        nPos = nEnd + 1;
        ++nLine;
        if (!sLine.empty() && sLine.back() == '\r')
        {
            sLine.remove_suffix(1);
        }
        bool bGood = true;
        if (nLine == 1)
        {
            if (sLine != s_pszHeader)
            {
                // Not our format (or a later one): use none of it rather than guess.
                std::fprintf(stderr,
                             "Settings file '%s' does not start with \"%s\"; its settings are not used\n",
                             m_sFile.c_str(), s_pszHeader);
                m_pRoot = std::make_unique<SKey>();
                return false;
            }
            continue;
        }
        if (sLine.empty())
        {
            continue;
        }
        CLineReader reader(sLine);
        std::string_view sWord;
        std::string sName;
        std::string sValue;
        uint32_t nNumber = 0;
        reader.ReadWord(sWord);
        if (sWord == "key")
        {
            bool bChanged = false;
            bGood = reader.ReadQuoted(sName) && reader.AtEnd();
            pCurrent = bGood ? MakeKey(sName, bChanged) : nullptr;
            bGood = pCurrent != nullptr;
        }
        else if (sWord == "sz")
        {
            bGood = pCurrent != nullptr && reader.ReadQuoted(sName) && reader.ReadQuoted(sValue) &&
                    reader.AtEnd() && IsValidName(sName, s_nMaxValueName) &&
                    sValue.find('\0') == std::string::npos;
            if (bGood)
            {
                PutValue(pCurrent->m_aValues, sName, REG_SZ, MakeTextData(sValue));
            }
        }
        else if (sWord == "dword")
        {
            bGood = pCurrent != nullptr && reader.ReadQuoted(sName) && reader.ReadNumber(nNumber) &&
                    reader.AtEnd() && IsValidName(sName, s_nMaxValueName);
            if (bGood)
            {
                PutValue(pCurrent->m_aValues, sName, REG_DWORD, MakeDWordData(nNumber));
            }
        }
        else
        {
            bGood = false;
        }
        if (!bGood)
        {
            if (nBadLines++ == 0)
            {
                nFirstBad = nLine;
            }
        }
    }
    if (nLine == 0)
    {
        return true; // an empty file is an empty store
    }
    if (nBadLines > 0)
    {
        std::fprintf(stderr, "Settings file '%s': %d damaged line(s) skipped, the first is line %d\n",
                     m_sFile.c_str(), nBadLines, nFirstBad);
        return false;
    }
    return true;
}

void CRegistry::KeepDamagedCopy(const std::string& sText) const
{
    const std::string sCopy = m_sFile + ".damaged";
    if (ReplaceFile(sCopy, sText))
    {
        std::fprintf(stderr, "Settings file '%s': the file as found is kept in '%s'\n", m_sFile.c_str(),
                     sCopy.c_str());
    }
}

std::string CRegistry::Serialize() const
{
    std::string sOut = s_pszHeader;
    sOut += '\n';
    // Depth first, each key after its parent, with its full path.
    struct SPending
    {
        const SKey* pKey;
        std::string sPath;
    };
    std::vector<SPending> aStack;
    for (auto it = m_pRoot->m_aChildren.rbegin(); it != m_pRoot->m_aChildren.rend(); ++it)
    {
        aStack.push_back({it->get(), (*it)->m_sName});
    }
    while (!aStack.empty())
    {
        SPending item = std::move(aStack.back());
        aStack.pop_back();
        sOut += "key ";
        AppendQuoted(sOut, item.sPath);
        sOut += '\n';
        for (const SRegValue& value : item.pKey->m_aValues)
        {
            if (value.m_nType == REG_DWORD)
            {
                const uint32_t nValue = static_cast<uint32_t>(value.m_aData[0]) |
                                        (static_cast<uint32_t>(value.m_aData[1]) << 8) |
                                        (static_cast<uint32_t>(value.m_aData[2]) << 16) |
                                        (static_cast<uint32_t>(value.m_aData[3]) << 24);
                sOut += "dword ";
                AppendQuoted(sOut, value.m_sName);
                sOut += ' ';
                sOut += std::to_string(nValue);
            }
            else
            {
                sOut += "sz ";
                AppendQuoted(sOut, value.m_sName);
                sOut += ' ';
                // The stored terminator is implied by the type.
                AppendQuoted(sOut, std::string_view(reinterpret_cast<const char*>(value.m_aData.data()),
                                                    value.m_aData.size() - 1));
            }
            sOut += '\n';
        }
        const auto& aChildren = item.pKey->m_aChildren;
        for (auto it = aChildren.rbegin(); it != aChildren.rend(); ++it)
        {
            aStack.push_back({it->get(), item.sPath + "\\" + (*it)->m_sName});
        }
    }
    return sOut;
}

bool CRegistry::Save()
{
    // The rename alone keeps the file whole when the process is killed mid-write. Syncing every change
    // to disk would stall the game: a first start writes a couple of hundred defaults one by one.
    if (!MakeFolders(GetFolderOf(m_sFile)) || !ReplaceFile(m_sFile, Serialize()))
    {
        std::fprintf(stderr, "Cannot write the settings file '%s': %s\n", m_sFile.c_str(),
                     std::strerror(errno));
        return false;
    }
    struct stat st;
    if (stat(m_sFile.c_str(), &st) == 0)
    {
        m_Stamp = MakeStamp(st);
    }
    m_bDamaged = false;
    return true;
}

CRegistry::SKey* CRegistry::FindChild(SKey& key, std::string_view sName)
{
    for (const auto& pChild : key.m_aChildren)
    {
        if (EqualNoCase(pChild->m_sName, sName))
        {
            return pChild.get();
        }
    }
    return nullptr;
}

CRegistry::SKey* CRegistry::FindKey(std::string_view sKey)
{
    const std::vector<std::string_view> aParts = SplitKey(sKey);
    SKey* pKey = aParts.empty() ? nullptr : m_pRoot.get();
    for (size_t i = 0; i < aParts.size() && pKey != nullptr; ++i)
    {
        pKey = FindChild(*pKey, aParts[i]);
    }
    return pKey;
}

CRegistry::SKey* CRegistry::MakeKey(std::string_view sKey, bool& bChanged)
{
    const std::vector<std::string_view> aParts = SplitKey(sKey);
    if (!IsValidKeyPath(aParts))
    {
        return nullptr;
    }
    SKey* pKey = m_pRoot.get();
    for (std::string_view sPart : aParts)
    {
        SKey* pNext = FindChild(*pKey, sPart);
        if (pNext == nullptr)
        {
            auto pNew = std::make_unique<SKey>();
            pNew->m_sName = std::string(sPart);
            pNext = pNew.get();
            pKey->m_aChildren.push_back(std::move(pNew));
            bChanged = true;
        }
        pKey = pNext;
    }
    return pKey;
}

bool CRegistry::CommitChange(bool bChanged)
{
    return !bChanged || Save();
}

bool CRegistry::CreateKey(std::string_view sKey)
{
    if (m_sFile.empty() || !IsValidKeyPath(SplitKey(sKey)))
    {
        return false;
    }
    MakeFolders(GetFolderOf(m_sFile));
    CFolderLock lock(GetFolderOf(m_sFile));
    Refresh();
    bool bChanged = false;
    return MakeKey(sKey, bChanged) != nullptr && CommitChange(bChanged);
}

bool CRegistry::KeyExists(std::string_view sKey)
{
    Refresh();
    return !m_sFile.empty() && FindKey(sKey) != nullptr;
}

bool CRegistry::QueryValue(std::string_view sKey, std::string_view sName, uint32_t& nType,
                           std::vector<uint8_t>& aData)
{
    Refresh();
    const SKey* pKey = m_sFile.empty() ? nullptr : FindKey(sKey);
    if (pKey == nullptr)
    {
        return false;
    }
    for (const SRegValue& value : pKey->m_aValues)
    {
        if (EqualNoCase(value.m_sName, sName))
        {
            nType = value.m_nType;
            aData = value.m_aData;
            return true;
        }
    }
    return false;
}

bool CRegistry::SetValue(std::string_view sKey, std::string_view sName, uint32_t nType, const void* pData,
                         size_t nSize)
{
    if (m_sFile.empty() || !IsValidKeyPath(SplitKey(sKey)) || !IsValidName(sName, s_nMaxValueName) ||
        nSize > s_nMaxData || (pData == nullptr && nSize != 0))
    {
        return false;
    }
    std::vector<uint8_t> aData;
    if (nType == REG_DWORD && nSize == 4)
    {
        const auto* pBytes = static_cast<const uint8_t*>(pData);
        aData.assign(pBytes, pBytes + 4);
    }
    else if (nType == REG_SZ)
    {
        aData = MakeTextData(std::string_view(static_cast<const char*>(pData), nSize));
    }
    else
    {
        return false;
    }
    MakeFolders(GetFolderOf(m_sFile));
    CFolderLock lock(GetFolderOf(m_sFile));
    Refresh(); // merge with changes made since our last look
    bool bChanged = false;
    SKey* pKey = MakeKey(sKey, bChanged);
    if (pKey == nullptr)
    {
        return false;
    }
    if (PutValue(pKey->m_aValues, sName, nType, std::move(aData)))
    {
        bChanged = true;
    }
    return CommitChange(bChanged);
}

bool CRegistry::SetDWord(std::string_view sKey, std::string_view sName, uint32_t nValue)
{
    const std::vector<uint8_t> aData = MakeDWordData(nValue);
    return SetValue(sKey, sName, REG_DWORD, aData.data(), aData.size());
}

bool CRegistry::SetString(std::string_view sKey, std::string_view sName, std::string_view sText)
{
    return SetValue(sKey, sName, REG_SZ, sText.data(), sText.size());
}

bool CRegistry::QueryDWord(std::string_view sKey, std::string_view sName, uint32_t& nValue)
{
    uint32_t nType = 0;
    std::vector<uint8_t> aData;
    if (!QueryValue(sKey, sName, nType, aData) || nType != REG_DWORD || aData.size() != 4)
    {
        return false;
    }
    nValue = static_cast<uint32_t>(aData[0]) | (static_cast<uint32_t>(aData[1]) << 8) |
             (static_cast<uint32_t>(aData[2]) << 16) | (static_cast<uint32_t>(aData[3]) << 24);
    return true;
}

bool CRegistry::QueryString(std::string_view sKey, std::string_view sName, std::string& sText)
{
    uint32_t nType = 0;
    std::vector<uint8_t> aData;
    if (!QueryValue(sKey, sName, nType, aData) || nType != REG_SZ || aData.empty())
    {
        return false;
    }
    sText.assign(reinterpret_cast<const char*>(aData.data()), aData.size() - 1);
    return true;
}

bool CRegistry::EnumKeys(std::string_view sKey, std::vector<std::string>& aNames)
{
    aNames.clear();
    Refresh();
    const SKey* pKey = m_sFile.empty() ? nullptr : FindKey(sKey);
    if (pKey == nullptr)
    {
        return false;
    }
    for (const auto& pChild : pKey->m_aChildren)
    {
        aNames.push_back(pChild->m_sName);
    }
    return true;
}

bool CRegistry::EnumValues(std::string_view sKey, std::vector<SRegValue>& aValues)
{
    aValues.clear();
    Refresh();
    const SKey* pKey = m_sFile.empty() ? nullptr : FindKey(sKey);
    if (pKey == nullptr)
    {
        return false;
    }
    aValues = pKey->m_aValues;
    return true;
}

} // namespace Platform
