#pragma once

#include "ui/CGUIWindow.h"
#include "ui/menus/CMenuScreen.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CGUIEditWindow;
class CGUIScrollWindow;
class CGUIStaticSpriteWindow;

// What an entry of the saved-game list carries: the file's path ("Saves\" + its name) and its
// last-write time in 100-nanosecond units since 1601; the New entry has neither.
class CSaveEntryTag : public CGUIUserData
{
public:
    CSaveEntryTag(std::string strPath, uint64_t nWriteTime, bool bNew)
        : m_strPath(std::move(strPath)), m_nWriteTime(nWriteTime), m_bNew(bNew)
    {
    }

    std::string m_strPath;
    uint64_t m_nWriteTime = 0;
    bool m_bNew = false;
};

// The save screen or the load screen: the saved games of the folder "Saves" newest first, each
// with its thumbnail, name, date and time, and the large picture of the selected one. The save
// form puts a New entry on top that opens a name field with a numbered name. A double click, the
// Save or Load button or Enter in the name field asks the application to save or load (done once
// the game state runs) and asks for the game state; Delete removes the selected file after a
// question.
//
// Only files whose header block reads are listed; a name that could reach outside the folder (it
// holds a separator) is not. A name typed for a new save is checked as Enter checks it, whichever
// way the save is asked for, and is cut to MAX_NAME_BYTES of UTF-8.
//
// Main thread only.
class CSaveLoadScreen : public CMenuScreen
{
public:
    static constexpr int32_t ID_SAVE_LOAD = 1;
    static constexpr int32_t ID_DELETE = 2;
    static constexpr int32_t ENTRY_STEP = 70;
    // Two clicks on the same entry within this many seconds of the application clock are a double
    // click.
    static constexpr double DOUBLE_CLICK_SECONDS = 1.0;
    static constexpr int32_t MAX_NAME_BYTES = 200;
    // The proposed names count up to this; past it the template alone is proposed.
    static constexpr int32_t MAX_PROPOSED_NUMBER = 1000;

    explicit CSaveLoadScreen(bool bSave) : m_bSave(bSave) {}
    ~CSaveLoadScreen() override;

    // The common frame only: the manager builds this screen with Build.
    void Create(CMenuManager* pManager) override;
    // The whole screen for saving or loading.
    void Build(CMenuManager* pManager, bool bSave);
    // The entries again from the folder; nothing selected, the preview hidden.
    void RefreshList();
    void OnEntryClick(CGUIButtonWindow* pEntry);
    void OnNameEditDone(CGUIEditWindow* pEdit, bool bAccepted);
    void OnButton(CGUIButtonWindow* pButton) override;
    // The delete question's answer (the user value is the screen that asked).
    static void OnDeleteAnswer(int32_t nCode, intptr_t nUser);

    // The name proposed for a new save: the template with the number after the highest of
    // "Saves\<template>N.sav" (N 1 to MAX_PROPOSED_NUMBER), or the template alone past the last.
    static std::string ProposeName(std::string_view strTemplate);
    // "Saves\" + the name as UTF-8, cut to MAX_NAME_BYTES on a character boundary, + ".sav".
    static std::string MakeSavePath(std::u16string_view strName);

    bool m_bSave; // the save screen, else the load screen
    CGUIScrollWindow* m_pList = nullptr;
    std::vector<CGUIButtonWindow*> m_vecEntries; // list order, one reference each
    CGUIEditWindow* m_pNameEdit = nullptr;
    CGUIStaticSpriteWindow* m_pPreview = nullptr;
    int32_t m_nSelected = -1;
    double m_dLastClickTime = 0.0;

private:
    const CSaveEntryTag* GetEntryTag(int32_t nIndex) const;
    CGUIButtonWindow* GetNewEntry() const;
    void ShowPreview(const CSaveEntryTag& tag);
    // Destroys and lets go of the entries and their separators.
    void ClearEntries();
    void CloseNameEdit();
    // Asks for the save or load of the file and for the game state.
    void Request(const std::string& strPath);

    CGUIStaticSpriteWindow* m_pListFrame = nullptr;
    CGUIStaticSpriteWindow* m_pPreviewFrame = nullptr;
    std::vector<CGUIWindow*> m_vecSeparators; // one reference each
    // The video settings were applied by the Save button that pressed Enter in the name field.
    bool m_bVideoApplied = false;
};
