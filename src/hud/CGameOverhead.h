#pragma once

#include "units/CEntityVector.h"

#include <cstdint>
#include <string>
#include <vector>

class CBinaryFile;
class CFire;
class CFlyingHits;
class CGUIManager;
class CTeletype;
class D3DWrapper;

// The part of the in-game interface that holds references into the world: the numbers rising over
// units, the units a script counter counts, the units tinted in their players' colours while the
// tint key is held, and the effect marks drawn over the minimap. The interface owns exactly one;
// it is updated and drawn only while the game state runs.
//
// Every held unit and mark carries one reference of this object; FreeReferences drops them all
// and must run before the world they belong to is cleared. Main thread only.
class CGameOverhead
{
public:
    // A saved section is outside data: its lists are capped (the marks are a few at a time; the
    // entity lists at most every entity a world holds).
    static constexpr int32_t MAX_SAVED_MARKS = 64;
    static constexpr int32_t MAX_SAVED_ENTITIES = 100000;

    // What the interface tells the game part each frame.
    struct SFrame
    {
        float m_fDt = 0.0f;          // the game frame's time (0 while paused)
        bool m_bTintKeyHeld = false; // the key that tints every unit in its player's colour
        bool m_bInScriptScene = false;
        bool m_bMapShown = false; // the minimap is loaded and the panel shown
    };

    CGameOverhead() = default;
    ~CGameOverhead();
    CGameOverhead(const CGameOverhead&) = delete;
    CGameOverhead& operator=(const CGameOverhead&) = delete;

    // Makes the rising numbers' list and the ticker (once).
    void Init();
    // Once a frame: drops dead counted units, ages the numbers, keeps the tints up to date (or
    // clears them all once the key is released or a scene runs), drops the ticker's expired lines
    // and drops ended marks (every mark while the map is not shown).
    void Update(const SFrame& frame);
    // Adds every entity of every player to the tinted list and tints each in its player's colour at
    // half strength; a dead unit leaves the list, and one without an owner leaves it untinted.
    void UpdatePlayerTints();
    // Clears the tint of every unit of the tinted list and empties it.
    void ClearPlayerTints();
    // The rising numbers, when bDrawFlyingHits is set; then the ticker at (nTeletypeX, nTeletypeY)
    // when bDrawTeletype is set.
    void Draw(bool bDrawFlyingHits, bool bDrawTeletype = false, int32_t nTeletypeX = 0,
              int32_t nTeletypeY = 0);
    // A chat line of a network player in the ticker for 20 seconds: the slot's name in its colour,
    // ": " and the text. Codes below 32 in the name and text are left out.
    void AddChatMessage(int32_t nSlot, const std::u16string& strText);
    // Each mark draws itself while the map is shown; otherwise every mark goes.
    void DrawMapMarks(bool bMapShown);
    // A mark of the named effect at a view point of the screen point (fScreenX, fScreenY) on the
    // minimap: fScaleX and fScaleY turn screen pixels into view units. Nothing when the map is not
    // shown, the effect is not listed or cannot be made. True when a mark was added.
    bool AddMapMark(float fScreenX, float fScreenY, const char* pszEffect, bool bMapShown, float fScaleX,
                    float fScaleY);
    // Lets go of every world object held (before the world is cleared).
    void FreeReferences();
    // A new game: the ticker's lines and the marks go; numbers and unit lists stay.
    void StartNewGame();
    // Its section of a saved game. A load appends what it reads; a failed load leaves what it read
    // held and counted, so a load reads into a game part of its own.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // Null before Init.
    CFlyingHits* GetFlyingHits() const { return m_pFlyingHits; }
    CTeletype* GetTeletype() const { return m_pTeletype; }
    int32_t GetMarkCount() const { return static_cast<int32_t>(m_aMarkEffects.size()); }
    CFire* GetMark(int32_t i) const { return m_aMarkEffects[static_cast<size_t>(i)]; }
    // Appends a mark (counted) without creating it (loads and tests).
    void AdoptMark(CFire* pFire);

    CEntityVector m_vecCounterUnits;
    CEntityVector m_vecTintedUnits;

private:
    // Destroys a mark that has not ended and lets go of it.
    static void DropMark(CFire* pFire);
    void DropAllMarks();
    static bool SaveLoadEntities(CEntityVector& vector, CBinaryFile& file, bool bSave);

    CFlyingHits* m_pFlyingHits = nullptr; // owned
    CTeletype* m_pTeletype = nullptr;     // owned
    std::vector<CFire*> m_aMarkEffects;   // counted, in the order they were added
};
