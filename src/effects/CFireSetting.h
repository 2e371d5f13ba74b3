#pragma once

// One effect definition: the components of one ".fir" file under "Data\Fires\", in file order,
// and what the running effects need to know of them as a whole. The library (CFireSettings) owns
// every definition; running effects keep pointers to it, so a definition lives until the library
// goes. Reading the file again replaces its components.

#include "core/CDynArray.h"
#include "core/CStr.h"

#include <cstdint>

class CBinaryFile;
class CFireComponentSetting;

class CFireSetting
{
public:
    // The folder the names are relative to.
    static constexpr const char* FOLDER = "Data\\Fires\\";
    static constexpr const char* HEADER = "FIRE SETTINGS";

    // pName: the library's key of the file (see CFireSettings::NormaliseName).
    explicit CFireSetting(const char* pName);
    ~CFireSetting();
    CFireSetting(const CFireSetting&) = delete;
    CFireSetting& operator=(const CFireSetting&) = delete;

    // Reads the file again when its write time changed since the last reading; true when it is
    // unchanged or was read. A file that is missing or has the wrong header leaves the definition
    // without components and returns false.
    bool Load();
    // Reads the components from the file at a path, whatever its time; false (and no components)
    // when it cannot be opened or has the wrong header.
    bool Read(const char* pPath);

    int GetComponentCount() const { return m_aComponents.GetSize(); }
    CFireComponentSetting* GetComponent(int i) const { return m_aComponents[i]; }

    bool m_bLoaded; // a reading was attempted
    CStr m_strName;
    int64_t m_nLastWrite; // of the file when last read, in nanoseconds; 0 initially
    CStr m_strDescription;
    float m_fRenderOrderBias;
    bool m_bRealTimeKey;
    int32_t m_nIndex; // effect index; -1 until known
    // The "Particles" sum of the particle systems whose collisions damage what they hit.
    int32_t m_nDamagingParticles;
    // Runs while the game is paused, on the real frame time.
    bool m_bRealTime;
    // Has a component that draws (particles, lightning, air trail, scorched earth, light).
    bool m_bVisible;
    // A particle system is lit.
    bool m_bLit;
    CDynArray<CFireComponentSetting*> m_aComponents; // owned, file order
    // Rises whenever the components are read again: a running effect built for an older reading
    // checks that its components are still the same kinds.
    int32_t m_nRevision;

private:
    void DeleteComponents();
    // The summary fields from the components.
    void Summarise();
};
