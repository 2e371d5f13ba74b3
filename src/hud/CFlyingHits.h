#pragma once

// The in-game interface: the overhead interface object with its saved sections, and the numbers rising over
// hit units. It may use the folders below it; today core, render and units.
//
// Numbers rising over units: damage as its value, healing as "+" and the amount, experience as
// "Exp:" and the amount, each in the colour its caller chose. A number rises for LIFE_TIME seconds
// of game time (it stands still while the game is paused) and then goes. It holds its unit while
// the unit lives; once the unit is dead it rises on from where the unit fell.
//
// The numbers are part of a saved game (their section is read by a load that may still be refused,
// so a load reads into a list of its own). Main thread only.

#include "core/CDynArray.h"
#include "core/CStr.h"
#include "core/CVector3.h"

#include <cstdint>

class CBinaryFile;
class CEntity;
class CGUIFont;
class CGUIManager;
class CRefCounted;
class D3DWrapper;

class CFlyingHits
{
public:
    static constexpr float LIFE_TIME = 3.0f;
    // A number farther from the eye than this (divided by the zoom) is not drawn; it fades out over
    // the last FADE_DISTANCE before it.
    static constexpr float DRAW_DISTANCE = 500.0f;
    static constexpr float FADE_DISTANCE = 100.0f;
    // Where a number rises from before its unit has fallen (each coordinate).
    static constexpr float UNSET_START = -1e10f;
    // A saved section is outside data: at most this many numbers, each text at most this long (the
    // longest a number and its experience can make is 26 characters).
    static constexpr int32_t MAX_SAVED_HITS = 10000;
    static constexpr int32_t MAX_TEXT = 64;

    // Where and how one number is drawn this frame.
    struct SPlacement
    {
        int32_t m_nX = 0;
        int32_t m_nY = 0;
        uint32_t m_dwColour = 0; // the text
        uint32_t m_dwShadow = 0; // the two black copies beside it
    };

    CFlyingHits() = default;
    // Lets go of every unit and drops every number.
    ~CFlyingHits();
    CFlyingHits(const CFlyingHits&) = delete;
    CFlyingHits& operator=(const CFlyingHits&) = delete;

    // Builds the text (damage part, then experience part, no separator) and adds it.
    void AddHit(int nDamage, int nExperience, CEntity* pEntity, uint32_t dwColour, bool bDead);
    // A text longer than MAX_TEXT keeps its first MAX_TEXT bytes, so that a save can be read back.
    void Add(const CStr& strText, CEntity* pEntity, uint32_t dwColour, bool bExperience);
    // Ages every number by the game's frame time and drops those that have risen long enough.
    void Update(float fDt);
    // Every number in order, with the font "UISmallNumbers"; nothing during a script scene.
    void Draw(CGUIManager& gui, const D3DWrapper& wrapper, float fZoom) const;
    // Where number i is drawn for an eye at vEye, a zoom and its point projected to the screen (z the
    // depth); false when it is not drawn (behind the eye, too far, or not a finite point).
    bool Place(int i, const CVector3& vEye, float fZoom, const CVector3& vScreen,
               SPlacement& placement) const;
    // Lets go of every unit and drops every number (before the world is cleared).
    void FreeReferences();
    // Drops every number without letting go of their units (a list whose references are gone).
    void DeleteAll();
    // Its section of a saved game. A load appends the numbers read; false at the first wrong marker,
    // count, reference or number, with what was read so far kept (counted) in the list.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    int GetCount() const { return m_aHits.GetSize(); }
    const CStr& GetText(int i) const { return m_aHits[i]->m_strText; }
    uint32_t GetColour(int i) const { return m_aHits[i]->m_dwColour; }
    CEntity* GetEntity(int i) const { return m_aHits[i]->m_pEntity; }
    // Where the number rises from: its unit, or where the unit fell.
    CVector3 GetOrigin(int i) const;
    float GetAge(int i) const { return m_aHits[i]->m_fAge; }
    bool HasExperience(int i) const { return m_aHits[i]->m_bExperience; }

private:
    struct SHit
    {
        CStr m_strText;
        CEntity* m_pEntity = nullptr; // counted; null once the unit is dead
        CVector3 m_vStart{UNSET_START, UNSET_START, UNSET_START};
        float m_fAge = 0.0f;
        uint32_t m_dwColour = 0;
        bool m_bExperience = false;
    };
    bool LoadHit(CBinaryFile& file);

    CDynArray<SHit*> m_aHits; // owning, in the order they were added
};
