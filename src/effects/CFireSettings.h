#pragma once

class CBinaryFile;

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

    // The effect definitions' section of a saved game; this form has no definitions to store.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
