#pragma once

// The line-based parameter format of the effect definitions (".fir", header "FIRE SETTINGS"), the
// area files (".are", header "AREA PARAMETERS") and the settings blocks read from them: a header
// line, then lines of 'key = value' pairs.
//
// Reading: Open with the expected header, then while NextLine offer the current pair to every
// getter the caller knows. A getter whose name does not match does nothing, so the order of the
// calls does not matter, unknown keys are ignored and missing keys leave the caller's defaults.
//
//     CParamFile file;
//     if (file.Open("Data\\Fires\\Smoke.fir", "FIRE SETTINGS", false))
//         while (file.NextLine())
//         {
//             file.GetString("Description", m_sDescription);
//             file.GetFloat("RenderOrderBias", m_fBias);
//         }
//
// Line rules: '#' outside double quotes starts a comment; a ',' outside quotes ends a pair and the
// text after it is a further value of the same key ('Boundary = 1, 2, 3' gives three pairs); a
// value in double quotes is the text between them, blanks, '#', ',' and '=' included; a line
// without '=' is a pair with only a key (section lines such as "[LANDSCAPE]"). Files that start
// with "==" are unscrambled while reading.

#include "core/CBinaryFile.h"
#include "core/CStr.h"

#include <cstddef>
#include <cstdint>

class CVector3;

class CParamFile
{
public:
    // Longest line, key and value text read (longer lines are read in pieces).
    static constexpr size_t MAX_LINE_LENGTH = 9999;

    CParamFile() = default;
    virtual ~CParamFile();
    CParamFile(const CParamFile&) = delete;
    CParamFile& operator=(const CParamFile&) = delete;

    // Reading: the first line must equal pHeader exactly (every character, after the line end is
    // removed), plain or after a "==" start unscrambled. Writing: creates the file and writes the
    // header line. False when the file cannot be opened or the header does not match.
    bool Open(const char* pPath, const char* pHeader, bool bWrite);
    void Close();
    bool IsOpen() const { return m_bOpen; }

    // Makes the next pair current; false when the file is not open for reading or has no further
    // pair.
    bool NextLine();

    // The current pair. Keys compare without case.
    bool IsKey(const char* pName) const;
    // Each getter takes the value only when the current key matches pName; otherwise it returns
    // false and leaves the output alone.
    bool GetFloat(const char* pName, float& fValue) const;
    // The number truncated toward zero.
    bool GetInt(const char* pName, int32_t& nValue) const;
    // True when the number is not 0.
    bool GetBool(const char* pName, bool& bValue) const;
    // The value text, cut to fit nBufferSize (with its NUL).
    bool GetText(const char* pName, char* pBuffer, size_t nBufferSize) const;
    bool GetString(const char* pName, CStr& str) const;
    // Up to three ';'-separated integers shifted in from the right (red, green, blue), then alpha
    // 0xFF: "255; 128; 0" gives 0xFFFF8000, "255" gives 0xFF0000FF.
    bool GetColor(const char* pName, uint32_t& nColor) const;
    // Set to 0, then up to three (two) ';'-separated numbers fill x, y, z in order.
    bool GetVector(const char* pName, CVector3& v) const;
    bool GetVector2(const char* pName, float& fX, float& fY) const;

    const char* GetKey() const { return m_szKey; }
    const char* GetValue() const { return m_szValue; }
    float GetNumber() const { return m_fNumber; }
    // The last line as read from the file, before comments and pairs were cut from it.
    const CStr& GetCurrentLine() const { return m_sCurrentLine; }
    const CStr& GetPath() const { return m_sPath; }

    // Writing, with LF line ends. Texts are written whole (no line length limit), in double quotes
    // and without escapes; a text holding a quote or a line end can't be written (false).
    bool WriteLine(const char* pText);
    bool WriteNewLine();
    bool WriteInt(const char* pName, int32_t nValue);
    bool WriteBool(const char* pName, bool bValue);
    bool WriteFloat(const char* pName, float fValue);
    bool WriteText(const char* pName, const char* pText);
    bool WriteString(const char* pName, const CStr& str);
    bool WriteColor(const char* pName, uint32_t nColor);
    bool WriteVector(const char* pName, const CVector3& v);
    bool WriteVector2(const char* pName, float fX, float fY);

private:
    // Reads the next raw line into m_szLine; false at the end of the file.
    bool ReadLine();
    bool ReadScrambledLine();
    // Reads the first line and compares it with the header.
    bool ReadHeader(const char* pHeader);
    // Splits m_szLine into the current pair; see NextLine.
    void ParseLine();
    // Runs fnTake when the current key is pName; the getters' common frame.
    template <typename TTake>
    bool Take(const char* pName, TTake&& fnTake) const
    {
        if (!IsKey(pName))
            return false;
        fnTake();
        return true;
    }

    CBinaryFile m_File;
    bool m_bNextLine = true; // false while the rest of a line split at ',' waits in m_szLine
    CStr m_sCurrentLine;
    char m_szLine[MAX_LINE_LENGTH + 1] = {};
    char m_szKey[MAX_LINE_LENGTH + 1] = {};
    char m_szValue[MAX_LINE_LENGTH + 1] = {};
    float m_fNumber = 0.0f;
    bool m_bOpen = false;
    bool m_bValid = false; // open for reading and not yet at the end
    bool m_bScrambled = false;
    size_t m_nKeyPos = 0; // scrambling key position of the next byte read
    CStr m_sPath;
};
