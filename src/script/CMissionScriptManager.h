#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class CBinaryFile;

// The mission scripts. This form runs none: StartScript reports that nothing was started, and
// events reach no script.
class CMissionScriptManager
{
public:
    // The events the rest of the game raises for the scripts' waits.
    enum EScriptEvent : int32_t
    {
        seMESSAGE_BOX_CLOSED = 3,
        seMESSAGE_BOX_CLOSED_IMMEDIATE = 4,
        seCAMERA_ROTATED = 5,
        seCAMERA_SHIFTED = 6,
        seCAMERA_ZOOMED = 7,
    };

    CMissionScriptManager();
    virtual ~CMissionScriptManager();

    // Registers the console entries.
    void Init();
    // Per-frame wait handling.
    void UpdateWaits();
    // Destroys every running script.
    void StopAllScripts();
    // Delivers one event, by its type and name, to every running script that waits for it.
    virtual void FireEvent(int32_t nType, std::string_view strName);
    // The message box closed: "MessageBoxClosedImmediate" (whose scripts run before this returns),
    // then "MessageBoxClosed".
    void OnMessageBoxClosed();
    // Starts a mission script; its id, or -1.
    int StartScript(std::string_view strFile);
    // Writes the running scripts' state for the crash log into the buffer and returns its length.
    // Called from the crash handler: must not allocate, lock or call anything not async-signal-safe.
    size_t GetStateText(char* pBuffer, size_t nSize) const;

    // Its section of a saved game: this form keeps no running scripts.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    static constexpr uint32_t NO_WINDOW = 0xFFFFFFFF;
    // The loading-screen sprite and the last static picture window a script shows, NO_WINDOW when
    // none: while either is up, a host holds its computer players and its unit replication.
    uint32_t m_dwLoadingScreenSpriteId = NO_WINDOW;
    uint32_t m_dwStaticPictureWindowId = NO_WINDOW;
};
