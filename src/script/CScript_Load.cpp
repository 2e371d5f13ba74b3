// Loading a script (the compiled cache or the compiler) and the script's section of a saved game.

#include "script/CScript.h"

#include "core/CBinaryFile.h"
#include "core/CMappedFile.h"
#include "core/Scramble.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace
{

// A FILETIME counts 100 ns steps from 1601; the file system gives nanoseconds from 1970.
constexpr int64_t FILETIME_UNIX_EPOCH = 116444736000000000LL;

// The bound of the stored counts: far above any script, far below what could exhaust memory.
constexpr int32_t MAX_STORED_OPERATORS = 4 * 1024 * 1024;
constexpr int32_t MAX_STORED_ENTRIES = 4 * 1024 * 1024;
// The least bytes of one stored operator (code, text length, operand, line), of one external name,
// of one stack entry and of one variable.
constexpr int64_t OPERATOR_BYTES = 16;
// A compiled cache is read whole: one beyond this (a 2,000-line script's is 300 KB) is no cache.
constexpr int64_t MAX_CACHE_BYTES = 256 * 1024 * 1024;
constexpr int64_t NAME_BYTES = 4;
constexpr int64_t STACK_ENTRY_BYTES = 5;
constexpr int64_t VARIABLE_BYTES = 8;

// A cache's operators read from its bytes in memory, each field with the check CBinaryFile makes
// of it: a call per field was most of the time a cache took to load.
class CByteCursor
{
public:
    CByteCursor(const uint8_t* pBytes, size_t nCount) : m_pNext(pBytes), m_nLeft(nCount) {}

    bool ReadInt(int32_t& nValue)
    {
        if (m_nLeft < sizeof(nValue))
            return false;
        std::memcpy(&nValue, m_pNext, sizeof(nValue));
        Skip(sizeof(nValue));
        return true;
    }
    // As CBinaryFile::ReadScrambledStdString: a length in 0..MAX_STORED_STRING_LENGTH within the
    // bytes left, the text unscrambled from the key's start.
    bool ReadScrambledText(std::string& sText)
    {
        int32_t nLength = 0;
        if (!ReadInt(nLength) || nLength < 0 || nLength > MAX_STORED_STRING_LENGTH ||
            static_cast<size_t>(nLength) > m_nLeft)
            return false;
        sText.assign(reinterpret_cast<const char*>(m_pNext), static_cast<size_t>(nLength));
        ScrambleData(sText.data(), sText.size());
        Skip(static_cast<size_t>(nLength));
        return true;
    }

private:
    void Skip(size_t nCount)
    {
        m_pNext += nCount;
        m_nLeft -= nCount;
    }

    const uint8_t* m_pNext;
    size_t m_nLeft;
};

// The path with its extension (after the last separator) replaced by "csc".
std::string GetCachePath(const std::string& sPath)
{
    const size_t nSeparator = sPath.find_last_of("/\\");
    const size_t nDot = sPath.rfind('.');
    const bool bHasExtension =
        nDot != std::string::npos && (nSeparator == std::string::npos || nDot > nSeparator);
    return (bHasExtension ? sPath.substr(0, nDot) : sPath) + ".csc";
}

// Where the cache goes when the source's folder cannot be written:
// $XDG_CACHE_HOME/Tarvel/Castelon/Scripts/ ($HOME/.cache without it) and the source's relative
// path. "" when neither is set, or when the path could climb out of that folder.
std::string GetFallbackCachePath(const std::string& sPath)
{
    const char* pszCache = std::getenv("XDG_CACHE_HOME");
    const char* pszHome = std::getenv("HOME");
    std::string sRoot;
    if (pszCache != nullptr && pszCache[0] == '/')
        sRoot = pszCache;
    else if (pszHome != nullptr && pszHome[0] == '/')
        sRoot = std::string(pszHome) + "/.cache";
    if (sRoot.empty())
        return std::string();
    std::string sRelative = GetCachePath(sPath);
    for (char& c : sRelative)
        if (c == '\\')
            c = '/';
    while (!sRelative.empty() && sRelative[0] == '/')
        sRelative.erase(0, 1);
    // No component may be "..": the cache must stay under its folder.
    size_t nStart = 0;
    while (nStart <= sRelative.size())
    {
        const size_t nEnd = std::min(sRelative.find('/', nStart), sRelative.size());
        if (sRelative.compare(nStart, nEnd - nStart, "..") == 0 && nEnd - nStart == 2)
            return std::string();
        nStart = nEnd + 1;
    }
    if (sRelative.empty())
        return std::string();
    return sRoot + "/Tarvel/Castelon/Scripts/" + sRelative;
}

} // namespace

int64_t CScript::GetSourceFileTime(const char* pszPath)
{
    const int64_t nNanoseconds = Platform::GetFileWriteTime(pszPath);
    return nNanoseconds < 0 ? -1 : nNanoseconds / 100 + FILETIME_UNIX_EPOCH;
}

bool CScript::ReadOperator(CBinaryFile& file, SScriptOperator& op)
{
    if (!file.ReadInt(op.m_nCode) || !file.ReadScrambledStdString(op.m_sText) ||
        !file.ReadInt(op.m_nOperand) || !file.ReadInt(op.m_nLine))
        return false;
    return op.m_nCode >= soJUMP && op.m_nCode <= soWAIT;
}

bool CScript::WriteOperator(CBinaryFile& file, const SScriptOperator& op)
{
    return file.WriteInt(op.m_nCode) && file.WriteScrambledString(CStr(op.m_sText.c_str())) &&
           file.WriteInt(op.m_nOperand) && file.WriteInt(op.m_nLine);
}

bool CScript::CheckOperators(const std::vector<SScriptOperator>& aOperators, int nExternals) const
{
    const int nCount = static_cast<int>(aOperators.size());
    for (const SScriptOperator& op : aOperators)
    {
        switch (op.m_nCode)
        {
        case soJUMP:
        case soJUMP_IF_FALSE:
            if (op.m_nOperand < 0 || op.m_nOperand >= nCount)
                return false;
            break;
        case soCALL:
            // A resolved call holds an entry; an unresolved one its name and argument count.
            if (op.m_sText.empty() ? op.m_nOperand < 0 || op.m_nOperand >= nCount : op.m_nOperand < 0)
                return false;
            break;
        case soCALL_EXTERNAL:
            if (op.m_nOperand < 0 || op.m_nOperand >= nExternals)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

bool CScript::ReadCache(const std::string& sPath, int64_t nSourceTime)
{
    CBinaryFile file;
    if (sPath.empty() || !file.Open(sPath.c_str(), CBinaryFile::OPEN_READ))
        return false;
    int32_t nExternals = 0;
    uint32_t dwTimeLow = 0;
    uint32_t dwTimeHigh = 0;
    int32_t nMain = -1;
    int32_t nCount = 0;
    if (!file.ReadInt(nExternals) || nExternals != static_cast<int32_t>(m_aExternals.size()) ||
        !file.ReadInt(dwTimeLow) || !file.ReadInt(dwTimeHigh) ||
        ((static_cast<int64_t>(dwTimeHigh) << 32) | dwTimeLow) != nSourceTime || !file.ReadInt(nMain) ||
        !file.ReadCount(nCount, MAX_STORED_OPERATORS, OPERATOR_BYTES))
        return false;
    // The rest of the file at once; a cache larger than any script's is recompiled instead.
    const int64_t nRemaining = file.GetRemaining();
    if (nRemaining < 0 || nRemaining > MAX_CACHE_BYTES)
        return false;
    const size_t nBytes = static_cast<size_t>(nRemaining);
    const std::unique_ptr<uint8_t[]> pBytes(new (std::nothrow) uint8_t[std::max<size_t>(nBytes, 1)]);
    if (pBytes == nullptr || (nBytes > 0 && !file.Read(pBytes.get(), nBytes)))
        return false;
    CByteCursor cursor(pBytes.get(), nBytes);
    std::vector<SScriptOperator> aOperators(static_cast<size_t>(nCount));
    for (SScriptOperator& op : aOperators)
        if (!cursor.ReadInt(op.m_nCode) || !cursor.ReadScrambledText(op.m_sText) ||
            !cursor.ReadInt(op.m_nOperand) || !cursor.ReadInt(op.m_nLine) || op.m_nCode < soJUMP ||
            op.m_nCode > soWAIT)
            return false;
    int32_t nNamesHash = 0;
    if (!cursor.ReadInt(nNamesHash) || static_cast<uint32_t>(nNamesHash) != GetExternalNamesHash() ||
        nMain < -1 || nMain >= nCount || !CheckOperators(aOperators, nExternals))
        return false;
    m_aOperators = std::move(aOperators);
    m_nMain = nMain;
    return true;
}

bool CScript::WriteCache(const std::string& sPath, int64_t nSourceTime) const
{
    CBinaryFile file;
    if (sPath.empty() || !file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE_FOLDERS))
        return false;
    bool bOk = file.WriteInt(static_cast<int32_t>(m_aExternals.size())) &&
               file.WriteInt(static_cast<int32_t>(static_cast<uint64_t>(nSourceTime) & 0xFFFFFFFFu)) &&
               file.WriteInt(static_cast<int32_t>(static_cast<uint64_t>(nSourceTime) >> 32)) &&
               file.WriteInt(m_nMain) && file.WriteInt(static_cast<int32_t>(m_aOperators.size()));
    for (size_t i = 0; bOk && i < m_aOperators.size(); ++i)
        bOk = WriteOperator(file, m_aOperators[i]);
    bOk = bOk && file.WriteInt(static_cast<int32_t>(GetExternalNamesHash()));
    return file.Close() && bOk;
}

bool CScript::Load(const char* pszPath)
{
    m_strName = pszPath;
    RegisterBuiltins();
    ResetProgram();
    const std::string sPath(pszPath);
    const int64_t nSourceTime = GetSourceFileTime(pszPath);
    if (nSourceTime < 0)
        return false;
    const std::string sBeside = GetCachePath(sPath);
    const std::string sFallback = GetFallbackCachePath(sPath);
    if (ReadCache(sBeside, nSourceTime) || ReadCache(sFallback, nSourceTime))
    {
        m_nPC = m_nMain;
        return true;
    }
    ResetProgram();

    CMappedFile source;
    const uint8_t* pData = source.Open(pszPath);
    if (pData == nullptr)
        return false;
    CompileSource(pszPath, std::string_view(reinterpret_cast<const char*>(pData), source.GetSize()));
    source.Close();
    if (m_nMain == -1)
        ReportError("Function 'main' not found", -1);
    // The cache is written even after compile errors: it holds no report, so later loads from it
    // are silent. A cache that can be written nowhere is skipped.
    if (!WriteCache(sBeside, nSourceTime))
    {
        Platform::DeleteFile(sBeside);
        if (!WriteCache(sFallback, nSourceTime) && !sFallback.empty())
            Platform::DeleteFile(sFallback);
    }
    m_nPC = m_nMain;
    return true;
}

bool CScript::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (bSave)
    {
        bool bOk =
            file.WriteMarker("CScriptStart") && file.WriteInt(static_cast<int32_t>(m_aOperators.size()));
        for (size_t i = 0; bOk && i < m_aOperators.size(); ++i)
            bOk = WriteOperator(file, m_aOperators[i]);
        bOk = bOk && file.WriteString(m_strName) && file.WriteInt(static_cast<int32_t>(m_aExternals.size()));
        for (size_t i = 0; bOk && i < m_aExternals.size(); ++i)
            bOk = file.WriteStdString(m_aExternals[i].m_sName);
        bOk = bOk && file.WriteInt(static_cast<int32_t>(m_aCallStack.size()));
        for (size_t i = 0; bOk && i < m_aCallStack.size(); ++i)
            bOk = file.WriteInt(m_aCallStack[i]);
        bOk = bOk && file.WriteInt(static_cast<int32_t>(m_aStack.size()));
        for (size_t i = 0; bOk && i < m_aStack.size(); ++i)
        {
            uint8_t nReference = m_aStack[i].m_bReference ? 1 : 0;
            bOk = file.SaveLoadValue(nReference, true) && file.WriteStdString(m_aStack[i].GetText());
        }
        bOk = bOk && file.WriteInt(m_Variables.GetSize());
        for (int i = 0; bOk && i < m_Variables.GetSize(); ++i)
            bOk = file.WriteString(m_Variables[i]->m_strName) &&
                  file.WriteStdString(m_Variables[i]->GetValue());
        // A script without main stands before its list (-1) and runs nothing; the reader takes
        // counters inside the list or at its end only, so it is saved standing at the end, which
        // runs nothing either and is written the same again after a load.
        const int32_t nCount = static_cast<int32_t>(m_aOperators.size());
        const int32_t nPC = m_nPC >= 0 && m_nPC <= nCount ? m_nPC : nCount;
        uint8_t nFinished = m_bFinished ? 1 : 0;
        return bOk && file.WriteInt(nPC) && file.SaveLoadValue(nFinished, true) &&
               file.WriteMarker("CScriptEnd");
    }

    // Everything is read and checked before the script takes any of it.
    int32_t nCount = 0;
    if (!file.CheckMarker("CScriptStart") || !file.ReadCount(nCount, MAX_STORED_OPERATORS, OPERATOR_BYTES))
        return false;
    std::vector<SScriptOperator> aOperators(static_cast<size_t>(nCount));
    for (SScriptOperator& op : aOperators)
        if (!ReadOperator(file, op))
            return false;
    CStr strName;
    int32_t nNames = 0;
    if (!file.ReadString(strName) || !file.ReadCount(nNames, MAX_STORED_ENTRIES, NAME_BYTES))
        return false;
    std::vector<std::string> asNames(static_cast<size_t>(nNames));
    for (std::string& sName : asNames)
        if (!file.ReadStdString(sName))
            return false;
    int32_t nCalls = 0;
    if (!file.ReadCount(nCalls, MAX_STORED_ENTRIES, 4))
        return false;
    std::vector<int32_t> aCallStack(static_cast<size_t>(nCalls));
    for (int32_t& nReturn : aCallStack)
        if (!file.ReadInt(nReturn) || nReturn < 0 || nReturn >= nCount)
            return false;
    int32_t nEntries = 0;
    if (!file.ReadCount(nEntries, MAX_STORED_ENTRIES, STACK_ENTRY_BYTES))
        return false;
    std::vector<SScriptValue> aStack(static_cast<size_t>(nEntries));
    for (SScriptValue& entry : aStack)
    {
        uint8_t nReference = 0;
        if (!file.SaveLoadValue(nReference, false) || nReference > 1 || !file.ReadStdString(entry.m_sText))
            return false;
        entry.m_bReference = nReference != 0;
    }
    int32_t nVariables = 0;
    if (!file.ReadCount(nVariables, MAX_STORED_ENTRIES, VARIABLE_BYTES))
        return false;
    std::vector<std::pair<CStr, std::string>> aVariables(static_cast<size_t>(nVariables));
    for (auto& variable : aVariables)
        if (!file.ReadString(variable.first) || !file.ReadStdString(variable.second))
            return false;
    int32_t nPC = 0;
    uint8_t nFinished = 0;
    if (!file.ReadInt(nPC) || nPC < 0 || nPC > nCount || !file.SaveLoadValue(nFinished, false) ||
        nFinished > 1 || !file.CheckMarker("CScriptEnd"))
        return false;

    // A saved call names its external by the saved list; the external of that name now
    // registered takes it. One no longer registered becomes a no-op under its name.
    m_strName = strName;
    RegisterBuiltins();
    for (SScriptOperator& op : aOperators)
    {
        if (op.m_nCode != soCALL_EXTERNAL)
            continue;
        if (op.m_nOperand < 0 || op.m_nOperand >= nNames)
            return false;
        const std::string& sName = asNames[static_cast<size_t>(op.m_nOperand)];
        int nExternal = FindExternal(sName);
        if (nExternal < 0)
        {
            ReportError("External function '" + sName + "' not found.", op.m_nLine);
            RegisterExternal(sName.c_str(), nullptr, nullptr);
            nExternal = FindExternal(sName);
            if (nExternal < 0)
                return false;
        }
        op.m_nOperand = nExternal;
    }
    if (!CheckOperators(aOperators, static_cast<int>(m_aExternals.size())))
        return false;

    // The machine finds the first of equal names; a saved state never holds two.
    CScriptVariableTable variables;
    if (!TakeSavedVariables(aVariables, variables))
        return false;
    ClearVariables();
    m_Variables.Swap(variables);
    ResetProgram();
    m_aOperators = std::move(aOperators);
    m_aCallStack = std::move(aCallStack);
    m_aStack = std::move(aStack);
    m_nPC = nPC;
    m_bFinished = nFinished != 0;
    return true;
}
