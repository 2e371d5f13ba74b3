#pragma once

// The library of effect definitions, one per application. "Data\Misc\Fires.dat" numbers the
// effect files: the name at position p has the effect index FIRST_INDEX + p, and the first name is
// the speech effect. A definition is read the first time its name or index is asked for; saved
// games and network messages carry indices, which stay valid while the list is unchanged.
//
// Names are keyed in one form everywhere (NormaliseName: lower case, '\' separators), so two
// spellings of one file give one definition and one index. Asking loads files, which is why the
// lookups are const: what they change is the library's cache of read files, not its answers.

#include "core/CDynArray.h"
#include "core/CHashTable.h"
#include "core/CStr.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CBinaryFile;
class CFireSetting;

class CFireSettings
{
public:
    static constexpr int32_t FIRST_INDEX = 10000;
    // The speech effect: the first name of the list.
    static constexpr int32_t SPEECH_INDEX = FIRST_INDEX;
    static constexpr const char* LIST_PATH = "Data\\Misc\\Fires.dat";
    static constexpr const char* SPEECH_NAME = "System/Speech.fir";
    // A saved section naming more definitions than this comes from a damaged file.
    static constexpr int32_t MAX_SAVED_SETTINGS = 100000;

    CFireSettings();
    virtual ~CFireSettings();
    CFireSettings(const CFireSettings&) = delete;
    CFireSettings& operator=(const CFireSettings&) = delete;

    // Reads the list (a missing or broken list leaves it empty: every lookup then fails) and loads
    // the speech effect.
    void LoadList(const char* pListPath = LIST_PATH);
    // The effect index of a file name relative to "Data\Fires\", loading its definition on first
    // use; -1 for a null or empty name, a name the list lacks and a file that cannot be read.
    int GetIndex(const char* pName) const;
    // The definition of an effect index, loading it on first use; null when no listed name has the
    // index or its file cannot be read (one attempt per call).
    CFireSetting* GetSetting(int nIndex) const;
    // Reads again every loaded definition whose file changed since it was read.
    void ReloadChanged();

    // The section of a saved game: the loaded definitions' names and indices in load order. A load
    // checks every record before it changes anything: each name must be listed with its saved
    // index. Definitions already loaded are kept (running effects may point at them) and the saved
    // ones come first in the saved order; a saved one whose file is gone stays, empty.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // The one form of a name the list and the table are keyed by.
    static std::string NormaliseName(const char* pName);

    int GetListedCount() const { return static_cast<int>(m_aListedNames.size()); }
    int GetLoadedCount() const { return m_Settings.GetSize(); }
    CFireSetting* GetLoaded(int i) const { return m_Settings.GetEntries()[i]; }

private:
    // The loaded definition of a normalised name, or null.
    CFireSetting* FindLoaded(const std::string& name) const;
    void AddLoaded(CFireSetting* pSetting) const;
    // The listed index of a normalised name; -1 when not listed.
    int32_t FindListed(const std::string& name) const;

    // The loaded definitions in load order, keyed by their normalised names.
    mutable CHashTable<CFireSetting> m_Settings;
    // The loaded definition of each listed position (null until loaded): GetSetting's direct way.
    mutable std::vector<CFireSetting*> m_aByPosition;
    std::unordered_map<std::string, int32_t> m_mapIndexByName;
    std::vector<std::string> m_aListedNames; // normalised, by position
    // The names whose files are being read now, outermost first.
    mutable std::vector<std::string> m_aReading;
};
