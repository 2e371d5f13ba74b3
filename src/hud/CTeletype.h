#pragma once

#include "ui/SRect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBinaryFile;
class CGUIFont;
class CGUIManager;

// The message ticker at the top of the game screen: the few newest lines of the mission scripts,
// the strategic map's areas, network chat and notices, each shown for its own time on the game
// clock. A line said by the current area has its own colour and sound; a new line flashes toward
// white for its first three seconds. The game part of the interface owns one. Main thread only.
class CTeletype
{
public:
    static constexpr size_t MAX_LINES = 4;
    // The longest text a line keeps, in UTF-16 units; a longer one is cut on a character boundary.
    static constexpr size_t MAX_TEXT = 1000;
    // A saved speaker (an area's name) holds at most this many bytes.
    static constexpr int32_t MAX_SAVED_SPEAKER = 256;
    static constexpr double FLASH_SECONDS = 3.0;
    static constexpr const char* SOUND_OTHER = "UI\\Teletype.wav";
    static constexpr const char* SOUND_CURRENT = "UI\\TeletypeCurrent.wav";

    struct SLine
    {
        double m_dStart = 0.0; // the game time it was added at
        std::u16string m_strText;
        double m_dDuration = 0.0;
        std::string m_strSpeaker; // the area that said it; empty for chat and notices
        int32_t m_anValues[3] = {0, 0, 0};
    };
    // Where a line is drawn this frame and in which colour.
    struct SPlacedLine
    {
        SRect m_rc;
        uint32_t m_dwColor;
        bool m_bHovered;
    };

    CTeletype();
    virtual ~CTeletype();
    CTeletype(const CTeletype&) = delete;
    CTeletype& operator=(const CTeletype&) = delete;

    // Appends a line ("Speaker: text", or the text alone) starting now; the oldest lines give way
    // beyond MAX_LINES. Plays the line's sound unless bSilent.
    void AddLine(const std::u16string& strText, const std::string& strSpeaker, double dDuration,
                 int32_t nValue1 = 0, int32_t nValue2 = 0, int32_t nValue3 = 0, bool bSilent = false);
    // Drops every line whose time is over (none while the game time stands still).
    void Update();
    void Clear();
    // The lines at the ticker's top-left point, from the oldest down; with the cursor's point.
    void Draw(CGUIManager& gui, int32_t nX, int32_t nY, int32_t nMouseX, int32_t nMouseY) const;
    std::vector<SPlacedLine> PlaceLines(const CGUIFont& font, int32_t nX, int32_t nY, int32_t nMouseX,
                                        int32_t nMouseY) const;
    // The ticker's section of a saved game. A load that does not check out leaves the lines as
    // they were.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // The speaker is the strategic map's current area (any letter case; no area: the empty name).
    bool IsCurrentAreaSpeaker(const std::string& strSpeaker) const;
    const char* GetSoundName(const std::string& strSpeaker) const
    {
        return IsCurrentAreaSpeaker(strSpeaker) ? SOUND_CURRENT : SOUND_OTHER;
    }
    // The colour of a line of that speaker and age, hovered or not, flash included.
    uint32_t GetLineColor(const std::string& strSpeaker, bool bHovered, double dAge) const;
    // The text as a line shows it: the speaker widened and ": " before it, at most MAX_TEXT units.
    static std::u16string FormatLine(const std::u16string& strText, const std::string& strSpeaker);
    // A chat line's text: the player's name in a colour block of the colour, an empty block (back
    // to the line's colour), ": ", the text and a line break. Codes below 32 in the name and the
    // text are left out, so a player cannot forge colour blocks or breaks.
    static std::u16string ComposeChatLine(const std::string& strName, uint32_t dwColor,
                                          const std::u16string& strText);

    size_t GetLineCount() const { return m_aLines.size(); }
    const SLine& GetLine(size_t i) const { return *m_aLines[i]; }

    // The game time and the current area's name; the running state's clock and the strategic map
    // unless replaced (tests).
    double (*m_pfnGameTime)() = nullptr;
    std::string (*m_pfnCurrentArea)() = nullptr;

    uint32_t m_dwOtherColor = 0xFF6464FFu;
    uint32_t m_dwOtherHoverColor = 0xFF6464FFu;
    uint32_t m_dwCurrentColor = 0xFF64C8FFu;
    uint32_t m_dwCurrentHoverColor = 0xFF64C8FFu;

private:
    double Now() const;
    std::string CurrentArea() const;

    std::vector<std::unique_ptr<SLine>> m_aLines; // oldest first
};
