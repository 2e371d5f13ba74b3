#pragma once

// Reads how a unit type looks and moves: the "Model" blocks of a "Unit" block of the unit table,
// one model variant each, and the effects its animations start ("Effects" of the unit and of each
// mesh set), into the type's model description.
//
// Names turn into codes as they are read: animation names through the animation table (the keys of
// a "Model" block exactly, names given as values without regard to case), bone names of effects
// exactly, other bone names without regard to case, effect names through the effect list.

#include <cstdint>

class CFireSettings;
class CModelManager;
class CTextTreeNode;
struct SControllerDescription;
struct SMeshSetDescription;
struct SModelDescription;
struct SModelVariant;

class CModelDescriptionReader
{
public:
    // Aiming animations made by a "Targeting" block get ids from this value on, again for every
    // "Model" block (the ids of the targeting rows of the animation table).
    static constexpr uint32_t FIRST_SYNTHETIC_ID = 65580;
    // Effects of mesh set n play under this id plus n.
    static constexpr uint32_t MESH_SET_EFFECT_ID = 0x11000;
    // Frames of the unit table are thirtieths of a second.
    static constexpr float FRAME_TIME = 0.033333335f;
    static constexpr float DEGREE = 0.017453292f;
    // The stop time of an effect that runs until its animation ends.
    static constexpr float NEVER = 1e20f;

    // pModels: where the clip of a coupled aiming animation is measured; pFires: effect names to
    // indices. Either may be null (no clip is then found, every effect name gives -1).
    CModelDescriptionReader(CModelManager* pModels, const CFireSettings* pFires);
    virtual ~CModelDescriptionReader() = default;

    // Appends one variant per "Model" block of unit in file order, then reads the unit's own
    // "Effects".
    void ReadUnit(const CTextTreeNode& unit, SModelDescription& description) const;
    // Appends the variant of one "Model" block (and the effects of its mesh sets).
    void ReadModel(const CTextTreeNode& model, SModelDescription& description) const;
    // Appends the effect entries of the block's "Effects" block to the description's events; a
    // negative nMeshSet reads a unit's (children named by animation names), else a mesh set's
    // ("HealthEffect" children). Reads nothing unless the block holds exactly one "Effects".
    void ReadEffects(const CTextTreeNode& block, SModelDescription& description, int nMeshSet) const;
    // The index of an effect name, -1 for none (the unit table's own effect keys use it too).
    virtual int GetEffectIndex(const char* pName) const;

protected:
    // The length in seconds of a clip of the geometry pack; false when there is no such clip.
    virtual bool GetClipLength(const char* pClip, float& fLength) const;

private:
    void ReadMeshSet(const CTextTreeNode& block, int nIndex, SMeshSetDescription& meshSet,
                     SModelDescription& description) const;
    void ReadTargeting(const CTextTreeNode& block, SModelVariant& variant, uint32_t& nNextId) const;
    // A direction key of a directional targeting: given exactly once, its clip becomes a new
    // animation under the next synthetic id, which goes to nId.
    void ReadTargetingAnimation(const CTextTreeNode& block, const char* pKey, uint32_t& nId,
                                SModelVariant& variant, uint32_t& nNextId) const;
    void ReadCorrections(const CTextTreeNode& block, SControllerDescription& controller) const;
    float GetCouplingFactor(const char* pHorizontalClip, float fStart, float fEnd) const;

    CModelManager* m_pModels;
    const CFireSettings* m_pFires;
};
