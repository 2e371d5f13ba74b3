#pragma once

// The per-user settings store in place of the registry: a tree of keys holding named values, each
// a 32-bit number (REG_DWORD) or a text (REG_SZ), kept in one text file per user:
//   $XDG_CONFIG_HOME/Tarvel/Castelon/Settings.txt   (~/.config/... when XDG_CONFIG_HOME is unset)
// Key paths are '\'-separated ("Software\Tarvel\Castelon\Graphics"; '/' is accepted too, empty
// components are skipped); key and value names are looked up without regard to ASCII case and
// keep the case they were created with. Keys and values enumerate in creation order.
//
// Every change is written through at once (temporary file, then rename), so a kill mid-write
// leaves the old or the new file, never a torn one. There is no fsync: a power loss may lose the
// latest changes. Every call first re-reads the file when it changed on disk, so several stores
// on one file (or several processes) see each other's changes.
// A damaged file never stops the program: the lines that make sense are kept, the reason goes to
// stderr, and the file as found is copied to "<file>.damaged" before it is replaced.
// NOT thread safe: use from the main thread (or guard it yourself).
//
// File format (lines end with LF; CR LF is read as well):
//   CastelonSettings 1
//   key "Software\Tarvel\Castelon\Graphics"      starts a key; values below belong to it
//   sz "ScreenWidth" "800"                       a text value
//   dword "Windowed" 0                           a number, decimal 0..4294967295
// Inside quotes, bytes 0x20..0x7E other than '"' and '%' stand as they are; every other byte is
// written %HH (two hex digits).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace Platform
{

// Value types, numbered as the registry's own so recorded snapshots keep their codes.
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_DWORD = 4;

struct SRegValue
{
    std::string m_sName;
    uint32_t m_nType;
    std::vector<uint8_t> m_aData; // REG_DWORD: 4 bytes little-endian; REG_SZ: the text and one zero byte
};

class CRegistry
{
public:
    CRegistry();
    ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // Binds the store to a file and reads it. A missing file is an empty store (the file and its
    // folder are created at the first change). False only when an existing file cannot be read.
    bool Open(const std::string& sFile);
    // Binds to the current user's file; false when no home folder can be found.
    bool OpenUser();
    void Close();
    bool IsOpen() const { return !m_sFile.empty(); }
    const std::string& GetFile() const { return m_sFile; }
    // The last read found lines it could not use (see above).
    bool IsDamaged() const { return m_bDamaged; }

    // The current user's settings folder ($XDG_CONFIG_HOME/Tarvel/Castelon or
    // ~/.config/Tarvel/Castelon); empty when there is no home. bCreate makes it (mode 0700).
    static std::string GetUserFolder(bool bCreate);
    static std::string GetUserFile();

    // Creates every missing key on the path. False when the path is empty or a name is invalid
    // (longer than 255 bytes or holding a zero byte) or the file cannot be written.
    bool CreateKey(std::string_view sKey);
    bool KeyExists(std::string_view sKey);

    // Reads a value's type and data; false when the key or the value is missing.
    bool QueryValue(std::string_view sKey, std::string_view sName, uint32_t& nType,
                    std::vector<uint8_t>& aData);
    // Writes a value, creating the key path. REG_DWORD takes exactly 4 bytes; REG_SZ takes text up
    // to its first zero byte (a terminator is added). False for other types or sizes, a value over
    // 1 MB, an invalid name, or when the file cannot be written (the change then lasts only as long
    // as this store does not re-read the file).
    bool SetValue(std::string_view sKey, std::string_view sName, uint32_t nType, const void* pData,
                  size_t nSize);
    bool SetDWord(std::string_view sKey, std::string_view sName, uint32_t nValue);
    bool SetString(std::string_view sKey, std::string_view sName, std::string_view sText);
    // Typed reads; false when missing or of the other type.
    bool QueryDWord(std::string_view sKey, std::string_view sName, uint32_t& nValue);
    bool QueryString(std::string_view sKey, std::string_view sName, std::string& sText);

    // Names of a key's direct subkeys, and its values; false when the key is missing.
    bool EnumKeys(std::string_view sKey, std::vector<std::string>& aNames);
    bool EnumValues(std::string_view sKey, std::vector<SRegValue>& aValues);

private:
    struct SKey;
    struct SFileStamp
    {
        bool m_bExists = false;
        uint64_t m_nDevice = 0;
        uint64_t m_nInode = 0;
        int64_t m_nSize = 0;
        int64_t m_nModified = 0; // nanoseconds
    };

    static SFileStamp MakeStamp(const struct stat& st);
    void Refresh();
    bool Load();
    bool Parse(const std::string& sText);
    std::string Serialize() const;
    bool Save();
    void KeepDamagedCopy(const std::string& sText) const;
    static SKey* FindChild(SKey& key, std::string_view sName);
    SKey* FindKey(std::string_view sKey);
    // Creates missing keys; bChanged tells whether anything was added.
    SKey* MakeKey(std::string_view sKey, bool& bChanged);
    bool CommitChange(bool bChanged);

    std::string m_sFile;
    std::unique_ptr<SKey> m_pRoot;
    SFileStamp m_Stamp; // of the file as last read or written
    bool m_bDamaged;
};

} // namespace Platform
