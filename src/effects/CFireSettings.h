#pragma once

// The effect definitions.
class CFireSettings
{
public:
    CFireSettings();
    virtual ~CFireSettings();

    // Reads the effect list and the effect files it names.
    void LoadList();
    // The effect index of an effect file name; -1 for a null or empty name and for a name the list
    // lacks. The list is not read yet, so every name is unknown for now.
    int GetIndex(const char* pName) const;
};
