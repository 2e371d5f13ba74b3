#pragma once

class CBinaryFile;
class CFlyingHits;
class CSprite;

// The in-game interface. This form draws the numbers rising over units and offers the nominal
// game speed.
class COverhead
{
public:
    COverhead();
    ~COverhead();

    // Reads the layout table and builds the layout.
    void Init();
    void Update();
    void Render();
    // Called by the game state's Enter and Leave.
    void Activate(bool bFlag);
    void Deactivate(bool bFlag);
    // Resets the interface for a new game.
    void StartNewGame();
    void RebuildLayoutIfResized();
    // The chosen game speed, 0 while paused.
    float GetGameSpeed() const;
    // Chooses the game speed (0 pauses); negative and non-finite speeds are taken as 0.
    void SetGameSpeed(float fSpeed);
    // Shows the main window only in the running game outside script scenes; this form has no
    // windows, so there is nothing to show or hide.
    void UpdateVisibility();
    // Pending or finished notice of a quick save or load.
    void ShowQuickSaveText(bool bSave, bool bPending);
    // The interface's sections of a saved game: this form keeps no state, so both are empty.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    bool SaveLoad2(CBinaryFile& file, bool bSave);
    // A data file was opened: 0 as a stream, 1 mapped whole (the file-open statistics).
    void LogFileOpen(const char* pszPath, int nKind);
    // The numbers rising over units; never null.
    CFlyingHits* GetFlyingHits() const { return m_pFlyingHits; }
    // Lets go of the world's units it holds (before the world is cleared).
    void ReleaseWorldObjects();

private:
    // A plain health bar over each unit the local player has selected, so that a selection is seen.
    void DrawSelectionHealth();

    CFlyingHits* m_pFlyingHits;      // owned
    CSprite* m_pBarSprite = nullptr; // owned; the white piece the bars are drawn with, loaded at first use
    float m_fGameSpeed = 1.0f;
};
