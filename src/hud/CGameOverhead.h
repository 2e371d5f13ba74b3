#pragma once

class CBinaryFile;
class CFlyingHits;

// The part of the in-game interface that holds references into the world: the numbers rising over
// units. The interface owns exactly one; it is updated and drawn only while the game state runs.
// Main thread only.
class CGameOverhead
{
public:
    CGameOverhead() = default;
    ~CGameOverhead();
    CGameOverhead(const CGameOverhead&) = delete;
    CGameOverhead& operator=(const CGameOverhead&) = delete;

    // Makes the rising numbers' list (once).
    void Init();
    // Ages the numbers by the game frame's time.
    void Update(float fGameSeconds);
    // Draws the numbers when bDrawFlyingHits is set.
    void Draw(bool bDrawFlyingHits);
    // Lets go of every world object held (before the world is cleared).
    void FreeReferences();
    // Its section of a saved game: the two markers; the numbers are not kept.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // Null before Init.
    CFlyingHits* GetFlyingHits() const { return m_pFlyingHits; }

private:
    CFlyingHits* m_pFlyingHits = nullptr; // owned
};
