#pragma once

// The in-game interface: the overhead interface object with its saved sections, and the numbers rising over
// hit units. It may use the folders below it; today core, render and units.
//
// Numbers rising over units: damage as its value, healing as "+" and the amount, experience as
// "Exp:" and the amount, each in the colour its caller chose. A number rises for LIFE_TIME seconds
// of game time (it stands still while the game is paused) and then goes. It holds its unit while
// the unit lives; once the unit is dead it rises on from where the unit fell.
//
// The interface cannot draw its own text yet, so the numbers are drawn with the renderer's debug
// text and show only while debug drawing is on. Main thread only.

#include "core/CDynArray.h"
#include "core/CStr.h"
#include "core/CVector3.h"

#include <cstdint>

class CEntity;
class CRefCounted;
class D3DWrapper;

class CFlyingHits
{
public:
    static constexpr float LIFE_TIME = 2.0f;

    CFlyingHits() = default;
    ~CFlyingHits();
    CFlyingHits(const CFlyingHits&) = delete;
    CFlyingHits& operator=(const CFlyingHits&) = delete;

    // Builds the text (damage part, then experience part, no separator) and adds it.
    void AddHit(int nDamage, int nExperience, CEntity* pEntity, uint32_t dwColour, bool bDead);
    void Add(const CStr& strText, CEntity* pEntity, uint32_t dwColour, bool bExperience);
    // Ages every number by the game's frame time and drops those that have risen long enough.
    void Update(float fDt);
    void Draw(D3DWrapper& wrapper) const;
    // Lets go of every unit and drops every number (before the world is cleared).
    void FreeReferences();
    // How many numbers hold the object. The numbers are not part of a saved game, so a save leaves
    // these references out of the object's stored count.
    int32_t CountReferencesTo(const CRefCounted* pObject) const;

    int GetCount() const { return m_aHits.GetSize(); }
    const CStr& GetText(int i) const { return m_aHits[i]->m_strText; }
    uint32_t GetColour(int i) const { return m_aHits[i]->m_dwColour; }
    // Where the number rises from: over its unit, or where the unit fell.
    CVector3 GetOrigin(int i) const;
    float GetAge(int i) const { return m_aHits[i]->m_fAge; }

private:
    struct SHit
    {
        CStr m_strText;
        CEntity* m_pEntity = nullptr; // counted; null once the unit is dead
        CVector3 m_vStart{0.0f, 0.0f, 0.0f};
        float m_fAge = 0.0f;
        uint32_t m_dwColour = 0;
        bool m_bExperience = false;
    };
    CDynArray<SHit*> m_aHits; // owning, in the order they were added
};
