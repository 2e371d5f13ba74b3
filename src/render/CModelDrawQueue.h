#pragma once

// The model draw queue: models are not drawn one by one. While the render pass walks the visible
// things it queues each model instance, which becomes one entry per mesh part (or, for a
// translucent instance while alpha sorting is on, one per triangle) with a light set: the
// ambient colour and up to two lights as vertex program constants. Drawing the queue sorts the
// entries so that device state changes little, draws them through the three model programs
// (render/ModelPrograms.h) and leaves the device in the fixed-function state the rest of the
// frame expects. The render pass draws the queue whenever something else must be drawn between
// models, and once at the end.
//
// Owned by the model manager, which forwards its QueueModel and DrawQueue here and whose settings
// (Debug/DrawModels, Graphics/Models/SortAlpha, AlphaDistance, Graphics/Fog/ModelFogStartPart,
// the Debug/Display... overlays) and shared buffers it reads. Main thread only, inside the
// frame's scene.

#include "core/CDynArray.h"
#include "core/CMatrix4.h"
#include "core/CVector3.h"

#include <cstddef>
#include <cstdint>

class CModel;
struct CModelAnimationPrivateData;
class CModelLightTable;
class CModelManager;
class CModelMesh;
class IDirect3DDevice9;
class IDirect3DTexture9;
class IDirect3DVertexDeclaration9;
class IDirect3DVertexShader9;
struct SMeshPart;
struct SModelLight;

class CModelDrawQueue
{
public:
    // Entries and their order grow by this many at a time and keep their storage between batches.
    static constexpr int QUEUE_GROW = 1000;
    static constexpr int LIGHT_SLOTS = 8;
    static constexpr float WHOLE_PART_DEPTH = 1e20f;
    static constexpr uint16_t WHOLE_PART = 0xFFFF;

    // The shader pairs: a vertex program and its declaration (the 40-byte mesh vertex).
    enum EShaderPair
    {
        spSKINNED,    // parts with more than one bone, or none
        spRIGID,      // parts with exactly one bone
        spSILHOUETTE, // shadow textures and silhouettes
        spCOUNT,
    };

    struct SShaderPair
    {
        IDirect3DVertexShader9* m_pShader = nullptr;
        IDirect3DVertexDeclaration9* m_pDeclaration = nullptr;
    };

    // One set of lighting constants. The first five registers (ambient, then colour and
    // direction of slots 0 and 1) are c5..c9 in this order, so the set uploads in one call.
    struct SModelLightSet
    {
        struct SLightSlot
        {
            float m_afColor[4];     // red, green, blue, 0
            float m_afDirection[4]; // the way the light travels, 0
        };
        float m_afAmbient[4]; // red, green, blue (0..1), opacity of the mesh
        SLightSlot m_aLights[LIGHT_SLOTS];
        bool m_bPrivate;                   // may not be shared with another instance
        CVector3 m_vColorFactor;           // (1, 1, 1) for a plain set, the team colour for a team set
        CVector3 m_vBaseAmbient;           // the ambient before the instance's tint
        int32_t m_anLightIds[LIGHT_SLOTS]; // light table indices, -1 for an empty slot
    };

    // One draw of a mesh part, or of one triangle of it. The sort keys are taken from the part,
    // the mesh and the instance when the entry is made, so that sorting reads the entry alone.
    struct SModelQueueEntry
    {
        CModel* m_pModel;
        CModelMesh* m_pMesh; // the mesh of the level drawn
        const SMeshPart* m_pPart;
        int32_t m_nShader;    // EShaderPair
        uint8_t m_nLevelSlot; // 0 the instance's current level, 1 the level it fades away from
        uint16_t m_nTriangle; // first index of the triangle within the part; WHOLE_PART
        float m_fDepth;       // view-space depth of the triangle's centre; WHOLE_PART_DEPTH
        int32_t m_nLightSet;
        // Sort keys.
        bool m_bAlphaTested; // bit 0 of the part's flags
        IDirect3DTexture9* m_pTexture;
        int32_t m_nVertexAllocator;
        int32_t m_nIndexAllocator;
    };

    // What the light-set rule reads of one instance and of the world where it stands.
    struct SLightingInput
    {
        bool m_bFlatColor = false;
        CVector3 m_vFlatColor;
        CVector3 m_vTint = CVector3(1.0f, 1.0f, 1.0f);
        CVector3 m_vTeamColor = CVector3(1.0f, 1.0f, 1.0f);
        CVector3 m_vOwnerPosition;
        CVector3 m_vAmbient;
        int m_nLights = 0;
        int32_t m_anLightIds[LIGHT_SLOTS] = {};
        const SModelLight* m_apLights[LIGHT_SLOTS] = {};
        // Per level: drawn at all, its opacity.
        bool m_abLevel[2] = {false, false};
        float m_afOpacity[2] = {1.0f, 1.0f};
        // Whether the level meshes have parts without and with team colour.
        bool m_bNeedPlain = true;
        bool m_bNeedTeam = false;
    };

    explicit CModelDrawQueue(CModelManager* pManager);
    // Releases the shader pairs.
    ~CModelDrawQueue();
    CModelDrawQueue(const CModelDrawQueue&) = delete;
    CModelDrawQueue& operator=(const CModelDrawQueue&) = delete;

    // The three shader pairs, managed: they survive device resets. False (and nothing kept) when
    // the device runs no vertex programs; the queue then draws nothing.
    bool CreateShaders(IDirect3DDevice9* pDevice);
    void ReleaseShaders();
    const SShaderPair& GetShaderPair(EShaderPair pair) const { return m_aShaderPairs[pair]; }

    // The world's light table, or null (not owned).
    void SetLightTable(const CModelLightTable* pTable) { m_pLightTable = pTable; }
    // The name of an animation id for the debug overlays (the unit descriptions' table), or
    // null; the id is shown as a number without it.
    void SetAnimationNameSource(const char* (*pfnName)(uint32_t nId)) { m_pfnAnimationName = pfnName; }

    // Queues the instance's parts: nothing while models are off or when the instance has no level
    // to draw. bLate: queued after the shadows (counted apart).
    void QueueModel(CModel* pModel, bool bLate);
    // Sorts and draws the queue, then empties it and frees the light sets.
    void DrawQueue();

    // For each of the two levels, the plain and the team-colour light set (indices into the
    // batch's sets, -1 for a level not drawn), found or made.
    void FindLightSets(CModel* pModel, CModelMesh* const apMeshes[2], const float afOpacity[2],
                       int anPlain[2], int anTeam[2]);
    void FindLightSets(const SLightingInput& input, int anPlain[2], int anTeam[2]);
    // Appends one entry; the light set stored is the team-colour one for a part with team colour.
    void AddQueueEntry(CModel* pModel, CModelMesh* pMesh, int nLevelSlot, int nPart, int nPlainSet,
                       int nTeamSet, uint16_t nTriangle, float fDepth);
    // Fills the draw order (DrawsBefore); entries that neither draws before keep their queue order.
    void SortQueue();
    // The draw order: whole parts first, triangles far to near, then the state keys. bAlphaKeys
    // (a non-zero alpha distance) adds the alpha flag in front and instance and part at the end.
    static bool DrawsBefore(const SModelQueueEntry& a, const SModelQueueEntry& b, bool bAlphaKeys);

    // Device states around the drawing.
    void BeginModelStates();
    void EndModelStates();
    // The overlays of Debug/DisplayModelInfo, DisplayBoneInfo and DisplayVertexInfo.
    void DrawDebugInfo();
    // One line of the model overlay: five flag letters (weighted, playing, looping, target time,
    // started looping), weight, speed, time, the clip's length and the animation's name; green
    // while weighted and playing, red while neither, else yellow.
    static uint32_t FormatModelInfoLine(const CModelAnimationPrivateData& state, float fLength,
                                        const char* pszName, char* pszLine, size_t nSize);
    // The shadow code sets the same states: the next draw sets everything again.
    void ForgetDeviceState();

    int GetEntryCount() const { return m_aEntries.GetSize(); }
    const SModelQueueEntry& GetEntry(int i) const { return m_aEntries[i]; }
    // Entry index at place i of the draw order (after SortQueue).
    int GetDrawOrder(int i) const { return m_anOrder[i]; }
    int GetLightSetCount() const { return m_aLightSets.GetSize(); }
    const SModelLightSet& GetLightSet(int i) const { return m_aLightSets[i]; }
    // Empties the queue (keeping its storage) and frees the light sets.
    void Clear();
    // Entries point at instances until the queue is drawn. An instance destroyed in between (the
    // drawing of another thing may destroy an entity) leaves with its entries; a template pool
    // that moves (nOldBytes from pOldPool to pNewPool) takes its entries along.
    void ForgetModel(const CModel* pModel);
    void MovePool(const void* pOldPool, size_t nOldBytes, void* pNewPool);

private:
    // The set of a new batch light; -1 when the array cannot grow.
    int BuildLightSet(const SLightingInput& input, float fOpacity, bool bTeam, bool bPrivate);
    int FindSharedLightSet(const SLightingInput& input, bool bTeam) const;
    // One entry per triangle of a translucent part, with the depth of its skinned centre.
    void QueueTriangles(CModel* pModel, CModelMesh* pMesh, int nLevelSlot, int nPart, int nPlainSet,
                        int nTeamSet);
    void DrawEntry(const SModelQueueEntry& entry, bool bFlatColor, bool bTwoPass);
    // Everything of an entry's draw but its bone registers and the draw itself; false when the
    // entry cannot be drawn. bTwoPass is cleared for a translucent entry.
    bool SetEntryState(const SModelQueueEntry& entry, bool bFlatColor, bool& bTwoPass);
    bool IsTwoPass(const SModelQueueEntry& entry) const;
    static IDirect3DTexture9* GetEntryTexture(const SModelQueueEntry& entry);
    // How many entries from place nFirst of the draw order draw as instances of one draw.
    int CountInstanceRun(int nFirst) const;
    // The draw order visits the instances in texture order, not in memory order: the records of
    // the entries a few places after nPlace are asked for ahead of their turn (the entry, then the
    // instance's head, then its bone, each through the one before).
    void PrefetchAhead(int nPlace);
    void DrawInstances(int nFirst, int nCount);
    // The registers of a rigid part: its bone (normals) and bone x view x projection.
    static constexpr uint32_t RIGID_REGISTERS = 7;
    void GetRigidRegisters(const SModelQueueEntry& entry, float aafRigid[RIGID_REGISTERS][4]) const;
    void SetAlphaState(bool bBlend, uint32_t dwFunc, uint32_t dwReference, bool bDepthWrite,
                       bool bModulateAlpha);

    CModelManager* m_pManager;
    const CModelLightTable* m_pLightTable = nullptr;
    const char* (*m_pfnAnimationName)(uint32_t nId) = nullptr;
    SShaderPair m_aShaderPairs[spCOUNT];
    bool m_bShadersTried = false;

    CDynArray<SModelQueueEntry> m_aEntries;
    CDynArray<int32_t> m_anOrder;
    CDynArray<SModelLightSet> m_aLightSets;

    // The device state of the draw in progress (ForgetDeviceState clears it).
    IDirect3DDevice9* m_pDevice = nullptr;
    const void* m_pCurrentStream = nullptr;
    const void* m_pCurrentIndices = nullptr;
    int32_t m_nCurrentShader = -1;
    IDirect3DTexture9* m_pCurrentTexture = nullptr;
    bool m_bTextureKnown = false;
    int32_t m_nCurrentLightSet = -1;
    int32_t m_nCurrentColorOp = -1; // flat-colour flag of the last entry
    // Alpha state: blending, function, reference, depth writes, stage 0 alpha; -1 unknown.
    int32_t m_anAlphaState[5] = {-1, -1, -1, -1, -1};
    CMatrix4 m_mViewProjection;
    // How far the draw has asked for the records ahead (PrefetchAhead).
    int32_t m_anPrefetched[3] = {0, 0, 0};
    // The registers of one instanced draw.
    static constexpr int MAX_INSTANCES = 256;
    float m_aafInstanceRegisters[MAX_INSTANCES][RIGID_REGISTERS][4];
};
