#pragma once

// The settings store: every setting of the program by a slash-separated key ("Graphics/ScreenWidth")
// under one root key of the per-user settings file (platform/Registry.h).
//
// Every getter takes a default and writes it back at once when the value is missing, so the file
// fills itself with every key the program has ever asked for. On/off settings are stored as numbers;
// integers, floats, vectors and colours as text ("%d", "%g", "%g; %g; %g", "%i; %i; %i") that is
// parsed on each read, so one key can be read as an integer or a float alike. Nothing is cached:
// callers read at initialisation or when an option changes and keep the value themselves.
//
// Main thread only: the store has no lock.

#include "core/CSettings.h"
#include "core/CStr.h"
#include "core/CVector3.h"

#include <cstdint>
#include <string>

namespace Platform
{
class CRegistry;
}

// What the store asks of the input recorder: while it plays a recording back, settings come from
// the snapshot taken when the recording was made, so the replay sees the settings of that run.
class CSettingsPlayback
{
public:
    virtual ~CSettingsPlayback() = default;
    // True in the recorder's two playback modes.
    virtual bool IsPlayingBack() const = 0;
    // Found in the snapshot: true, with the recorded value.
    virtual bool GetBool(const char* pszKey, bool& bValue) const = 0;
    virtual bool GetString(const char* pszKey, CStr& strValue) const = 0;
};

class CSettings
{
public:
    // Longest value name (the last component of a key); longer names are cut to it.
    static constexpr int MAX_VALUE_NAME = 255;

    CSettings();
    virtual ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    // Opens (creating it when missing) the root key, e.g. "Software\Tarvel\Castelon". Without an
    // open root every getter answers its default and every write is lost.
    bool Open(const char* pszRoot);
    bool IsOpen() const { return m_hRoot != nullptr; }
    // The root key's path, as given to Open.
    const CStr& GetRoot() const { return m_strRoot; }
    // The store behind the settings (the recorder enumerates it for its snapshot); null until Open.
    Platform::CRegistry* GetRegistry() const { return m_hRoot; }

    // The recorder whose snapshot answers during playback; null for none. Not owned.
    void SetPlayback(const CSettingsPlayback* pPlayback) { m_pPlayback = pPlayback; }

    bool GetBool(const char* pszKey, bool bDefault);
    // The leading decimal integer of the text (0 when there is none).
    int GetInt(const char* pszKey, int nDefault);
    // A missing value returns the default as read back from its "%g" text (six significant digits).
    float GetFloat(const char* pszKey, float fDefault);
    // Components the text does not supply keep the default's.
    CVector3 GetVector(const char* pszKey, const CVector3& vDefault);
    // Packed ARGB with alpha 255; components may be written in hexadecimal (0x10) or octal (010) and
    // keep their low 8 bits; components the text does not supply keep the default's.
    uint32_t GetColor(const char* pszKey, uint32_t nDefault);
    CStr GetString(const char* pszKey, const char* pszDefault);

    // Setters always write, also during a playback.
    void SetBool(const char* pszKey, bool bValue);
    void SetInt(const char* pszKey, int nValue);
    void SetFloat(const char* pszKey, float fValue);
    void SetString(const char* pszKey, const char* pszValue);

private:
    // The path of the key that holds the value (the root's path for a one-component key) and the
    // value name, cut to MAX_VALUE_NAME characters. Empty components are skipped. False when the
    // store is not open or the key has no component.
    bool OpenValueKey(const char* pszKey, std::string& sKeyPath, std::string& sValueName) const;
    // The stored text, or the default (written back) when the value is missing.
    CStr ReadText(const char* pszKey, const char* pszDefault);
    void WriteText(const char* pszKey, const char* pszValue);

    CStr m_strRoot;
    Platform::CRegistry* m_hRoot; // owned
    const CSettingsPlayback* m_pPlayback;
};
