#pragma once

// The unit thing: every unit, building and scenery object of the battle map is one, made of a type
// of the unit description table. This form carries what the world and the model code use today:
// the type, the thing id, the owner, the flags word, the model instances of the type (one per
// variant of its model description) and the placement; orders, life, AI and the other components
// come with their own code.
//
// Models are kept as pairs (template, slot index), never as pointers across frames: a template's
// pool moves its instances when it grows.

#include "core/CDynArray.h"
#include "render/CModelOwner.h"
#include "world/CThing.h"

#include <cstdint>

class CEntityShadow;
class CModel;
class CModelTemplate;
struct SUnitDescription;

// Bits of CEntity::m_dwEntityFlags.
enum EEntityFlags : uint32_t
{
    efAMBIENT_LIGHT_ONLY = 0x1,
    efSCENERY = 0x2,
    efTOWN_BUILDING = 0x10,
    efPLACEMENT_DIRTY = 0x400,
    efIN_AI_MAP = 0x800,
    efAI_MAP_QUEUED = 0x1000,
    efDYNAMIC_SHADOW = 0x2000,
    efPREVIEW = 0x80000,
    efBUILT = 0x800000,
    efHIDDEN = 0x1000000,
    efDEAD = 0x2000000,
};

// One model instance of an entity.
struct SEntityModel
{
    CModelTemplate* m_pTemplate;
    int32_t m_nSlot;
};

// An entity's models in order. Nearly every entity has one: it lives inside the entity, so the
// update and the drawing of thousands of visible things find it in the lines they read anyway
// (and making an entity costs no heap block for it); any further ones go to an array.
class CEntityModelList
{
public:
    int GetSize() const { return m_nCount; }
    SEntityModel& operator[](int i) { return i == 0 ? m_First : m_aMore[i - 1]; }
    const SEntityModel& operator[](int i) const { return i == 0 ? m_First : m_aMore[i - 1]; }
    // The new entry's index, or -1 when the heap is exhausted.
    int Add(const SEntityModel& model)
    {
        if (m_nCount > 0 && m_aMore.Add(model) < 0)
            return -1;
        if (m_nCount == 0)
            m_First = model;
        return m_nCount++;
    }
    void RemoveAll()
    {
        m_aMore.RemoveAll();
        m_nCount = 0;
    }

private:
    SEntityModel m_First{nullptr, -1};
    int32_t m_nCount = 0;
    CDynArray<SEntityModel> m_aMore{4};
};

class CEntity : public CThing, public CModelOwner
{
public:
    // The animation every idle unit without an AI plays.
    static constexpr uint32_t ANIMATION_IDLE = 65537;

    CEntity();
    ~CEntity() override;
    // Entities live in a slab of their own (CRecordSlab): every frame walks thousands of them, and
    // there they lie on huge pages in the order they were made. Anything else comes from the heap.
    static void* operator new(size_t nBytes);
    static void operator delete(void* pEntity, size_t nBytes);

    // Makes a constructed entity a unit of a type and puts it into the world. The arguments follow
    // the creation call of the unit code; those of components not built yet are accepted and
    // ignored. False for a type without a description or a model that cannot be made: the caller
    // then destroys the entity.
    bool Create(int nType, uint32_t nId, const CVector3& vPosition, const CMatrix3& mOrientation,
                bool bNoMapAtOnce, bool bKeepMovingRef, bool bClientIdle, bool bNoBroadcast, bool bToGround,
                bool bNotStateListed);
    // Stores the type and the flags that follow from it; false (the index stored all the same) for
    // an index without a description.
    bool SetType(int nType);
    // One instance per variant of the type's model description; true only when every one was made
    // (those made before a failure stay).
    bool CreateModels(int nType);

    // CThing
    // The entity's record of a saved game (CEntity_SaveLoad.cpp): owner, the thing's part, origin,
    // type, flags, id, the model instances' states and the last owner. Loading needs an empty
    // entity: it makes the type's models and registers the id.
    bool SaveLoad(CBinaryFile& file, bool bSave) override;
    void Update(float fGameDt, float fAppDt) override;
    void PrefetchForUpdate(int nStage) const override;
    void Render() override {}
    const char* GetName() override;
    bool GetBonePosition(int nBone, CVector3& vPosition, CMatrix3& mOrientation) override;

    // CModelOwner
    void GetModelPlacement(CMatrix3& mRotation, CVector3& vPosition) const override;
    bool IsShadowCaster() const override { return (m_dwFlags & tfSHADOW_CASTER) != 0; }
    void MarkPlacementDirty() override { m_dwEntityFlags |= efPLACEMENT_DIRTY; }
    uint32_t GetOwnerThingId() const override { return m_dwId; }
    int GetOwnerModelIndex(const CModel* pModel) const override;
    void SetOwnerModelSlot(int nIndex, int nSlot) override;

    // Life and experience, the least forms until the unit's soul exists: damage lowers the hit
    // points and a unit at 0 dies (leaves the world); healing stops at the type's full health.
    void Damage(float fAmount, const CVector3& vPoint);
    void Heal(float fAmount);
    void AddExperience(int nAmount) { m_nExperience += nAmount; }

    // Projected shadows (CEntity_Shadows.cpp): for a type with a dynamic shadow, one shadow thing
    // per lit sky light, placed where the light's ray through the unit meets the ground; made,
    // moved, faded and removed as the light and the ground under the unit change.
    static constexpr int SHADOW_SLOTS = 3;
    void UpdateShadows();
    void FreeReferences() override;
    CEntityShadow* GetShadow(int i) const { return m_apShadows[i]; }

    // The entity leaves its player and mobile-units grids and the navigation-map queue too.
    void RemoveFromWorld() override;
    // A new owner: the entity moves to the owner's player grid (its grids are brought in line).
    void SetTeamNumber(int nPlayer);

    // Stores a new placement, recomputes the box from the current model and re-files the thing.
    void ApplyPlacement(const CVector3& vPosition, const CMatrix3& mOrientation);
    // The position with its height on the loaded terrain; unchanged off the map.
    static CVector3 OnGround(CVector3 vPosition);
    // The model instance in use, or null.
    CModel* GetCurrentModel() const override;
    int GetModelCount() const { return m_aModels.GetSize(); }
    const SUnitDescription* GetDescription() const;

    // Navigation (CEntity_Navigation.cpp). Whether the entity closes the way for good: false for a
    // gate (its type has an opening "Wide" above 0) and for a type outside the navigation maps.
    bool IsPermanentObstacle() const;
    // The current model's footprint polygons placed at the entity (turned by its heading, moved to
    // its origin): the points as x, y pairs one polygon after another, and each polygon's point
    // count. The polygon count; 0 for a model without a footprint.
    int BuildPlacedFootprint(CDynArray<float>& aPoints, CDynArray<int32_t>& aCounts) const;

    uint32_t m_dwId; // thing id; 0 for a thing without one
    int32_t m_nType; // unit description index
    // The entity's own bits (above); the thing's are CThing::m_dwFlags.
    uint32_t m_dwEntityFlags;
    int32_t m_nOwner; // owner player; -1 neutral
    int32_t m_nLastOwner;
    // The entity's origin on the map (its models stand on it); the thing's m_vPosition is the
    // centre of its box.
    CVector3 m_vOrigin;
    // Before the list, so that both the index and the first model lie within the bytes the frame's
    // passes fetch ahead of a thing (THING_PREFETCH_BYTES).
    int32_t m_nCurrentModel;
    CEntityModelList m_aModels;
    float m_fHitPoints;
    float m_fMaxHitPoints;
    int32_t m_nExperience;
    CEntityShadow* m_apShadows[SHADOW_SLOTS]; // counted; null for a light without a shadow

private:
    void DropShadow(int i);
    bool SaveLoadModels(CBinaryFile& file, bool bSave);
    // A loaded entity back into the player and mobile grids its flags name; false for a grid the
    // world does not have.
    bool RefileInEntityGrids();
    // A loaded id that another thing of the registry holds fails the load.
    bool RegisterLoadedId(uint32_t dwId);
    // Half extents and the box centre in the entity's own axes, from the current model's box.
    void ComputeBox(CVector3& vCentre, CVector3& vExtents);
    void ReleaseModels();
};
