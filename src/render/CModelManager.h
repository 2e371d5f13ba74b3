#pragma once

// The single owner of everything that model instances share: the geometry pack and the caches of
// meshes, clips and templates read from it, the shared vertex and index buffers the meshes live
// in, the cached animation boxes of "Data\Misc\Bounds.bin", the sky light slots of the entity
// shadows and the model settings. Reached through g_pModelManager. Main thread only; the
// reference counts of templates, meshes and clips are atomic.

#include "core/CDynArray.h"
#include "core/CHashTable.h"
#include "core/CMatrix4.h"
#include "core/CStr.h"
#include "core/SBoundingBox.h"
#include "platform/d3d9/D3D9Types.h"
#include "render/CBoundsFile.h"
#include "render/DeviceListeners.h"
#include "render/RenderServices.h"
#include "render/SSkyLight.h"
#include "render/ShadowMath.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBufferAllocator;
class CEntityShadow;
class CShadowGround;
class CMatrix4;
class CModel;
class CModelAnimation;
class CModelDrawQueue;
class CModelLoadStaging;
class CModelMesh;
class CModelOwner;
class CModelTemplate;
class CResourcePack;
class CSettings;
class IDirect3DCubeTexture9;
class IDirect3DIndexBuffer9;
class IDirect3DSurface9;
class IDirect3DTexture9;
class IDirect3DVertexBuffer9;
struct SLodView;
struct SModelDescription;
struct SModelVariant;

// Where the sky light slots come from: the world's sky while a world exists.
class CSkyLightSource
{
public:
    enum
    {
        slSUN,
        slMOON,
        slSELENA,
        slCOUNT,
    };
    virtual ~CSkyLightSource() = default;
    // The unit vector from the scene towards body nBody at fHour (0..24) and its colour as packed
    // RGB (blue in the low byte).
    virtual void GetCelestialLight(int nBody, float fHour, CVector3& vDirection, uint32_t& dwColor) const = 0;
};

// The ground the model shadows are drawn onto (the world's landscape); the application hangs the
// link in. Null, or a null answer: the shadows are not drawn onto the ground.
extern CShadowGround* (*g_pfnGetShadowGround)();

class CModelManager
{
public:
    // Shared buffers: 65,536 entries each, 40-byte vertices and 16-bit indices.
    static constexpr int BUFFER_ENTRIES = 65536;
    static constexpr int VERTEX_BYTES = 40;
    static constexpr int INDEX_BYTES = 2;
    static constexpr int SKY_LIGHTS = CSkyLightSource::slCOUNT;

    CModelManager();
    // Destroys every instance still alive before the templates, meshes and clips it shares: after
    // this nobody may touch a model, a template or a pair (template, slot) again.
    ~CModelManager();
    CModelManager(const CModelManager&) = delete;
    CModelManager& operator=(const CModelManager&) = delete;

    // Settings, device checks, the geometry pack, the interface textures and "Bounds.bin".
    void Init();
    // The quality-dependent level-of-detail settings (again after a display mode change).
    void ReadSettings();
    // The pack every mesh and clip is read from. Entry names begin with the base folder
    // ("Data\\Geometry\\Units\\Knight.geo"), so that a name the pack lacks is found as a loose file
    // of that path; a loose folder, when given, is put before the names of loose files.
    bool OpenGeometryPack(const char* pszPackPath = "Data\\Geometry.res",
                          const char* pszBaseFolder = "Data\\Geometry", const char* pszLooseFolder = nullptr);
    // Adds the records of a bounds file to the bounds table (a missing file adds nothing).
    void ReadBoundsFile(const char* pszPath = "Data\\Misc\\Bounds.bin");

    // A new instance of the description's variant for pOwner, or null (missing or broken data).
    // The instance holds the template reference that the lookup took.
    CModel* CreateModel(const SModelDescription* pDescription, const SModelVariant* pVariant,
                        CModelOwner* pOwner);
    // The template of the description's variant with one more reference, built on first use; null
    // when it cannot be built.
    CModelTemplate* GetTemplate(const SModelDescription* pDescription, const SModelVariant* pVariant);
    // Shared meshes and clips by name (letter case ignored), with one more reference; null when the
    // entry is missing or damaged.
    CModelMesh* GetMesh(const char* pszName, bool bBump);
    CModelAnimation* GetAnimation(const char* pszName);
    // An unshared copy (reference count 1), never entered in the mesh table.
    CModelMesh* LoadPrivateMesh(const char* pszName, bool bBump);
    // Unlinks an object from its table; called by its destructor.
    void RemoveTemplate(CModelTemplate* pTemplate);
    void RemoveMesh(CModelMesh* pMesh);
    void RemoveAnimation(CModelAnimation* pAnimation);
    CModelTemplate* FindTemplate(const char* pszKey) const;
    int GetTemplateCount() const { return m_Templates.GetSize(); }
    int GetMeshCount() const { return m_Meshes.GetSize(); }
    int GetAnimationCount() const { return m_Animations.GetSize(); }

    // The box of pMesh posed by clip pAnimation (slot nAnimationId of pInstance, mesh set
    // nMeshSet): from the bounds table while its record matches the entry sizes, else computed
    // from ten poses and entered in the table (in memory only).
    const SBoundingBox& GetAnimationBox(SBoundingBox& box, CModel* pInstance, const CModelMesh* pMesh,
                                        const CModelAnimation* pAnimation, int nMeshSet,
                                        uint32_t nAnimationId);
    int GetBoundsRecordCount() const { return m_Bounds.GetSize(); }

    // Pools grow by n slots at least (by half their size when that is more); 1 or less compacts
    // every pool and sets the step back to 1. Saved games and scenery raise it to 500 while they
    // load.
    void SetInstanceAllocationStep(int n);
    int GetInstanceAllocationStep() const { return m_nInstanceAllocationStep; }
    // Lays out every template's pool with its instances of aModels first, in that order
    // (CModelTemplate::OrderInstances): a list in the order the frame visits the things lets it
    // read their instances in sequence. False when a pool could not be laid out (it stays as it
    // was) or while the draw queue holds instances.
    bool OrderInstances(const CDynArray<CModel*>& aModels);
    // Appends every template to aTemplates with one more reference each (the world keeps the models
    // of one area until the next area is loaded).
    void AddRefAllTemplates(CDynArray<CModelTemplate*>& aTemplates);

    // While a saved game is read, what its model records write into the shared templates waits in
    // the staging (CModelLoadStaging.h); null otherwise, and a model record read then writes into
    // its template at once.
    void BeginLoadStaging();
    CModelLoadStaging* GetLoadStaging() const { return m_pLoadStaging.get(); }
    // The load was accepted: every template drops the run-time events of the game that ended and
    // takes the loaded ones.
    void CommitLoadStaging();
    // The load was refused: the templates stay as they were.
    void DiscardLoadStaging();

    // A range of nCount entries of a shared buffer: the allocator index and first entry, and that
    // allocator's buffer (null without a device). nAllocator is -1 when nCount cannot be served
    // (0 or more than one buffer holds).
    IDirect3DVertexBuffer9* AllocVertices(int nCount, int& nAllocator, int& nFirst);
    IDirect3DIndexBuffer9* AllocIndices(int nCount, int& nAllocator, int& nFirst);
    // Ranges come back one frame late: queued draws may still read them.
    void QueueVertexFree(int nAllocator, int nFirst, int nCount);
    void QueueIndexFree(int nAllocator, int nFirst, int nCount);
    // Returns the queued ranges now (the frame update does it).
    void ReturnDeferredRanges();
    int GetVertexAllocatorCount() const { return m_aVertexAllocators.GetSize(); }
    int GetIndexAllocatorCount() const { return m_aIndexAllocators.GetSize(); }
    const CBufferAllocator* GetVertexAllocator(int i) const;
    const CBufferAllocator* GetIndexAllocator(int i) const;
    IDirect3DVertexBuffer9* GetVertexBuffer(int nAllocator) const;
    IDirect3DIndexBuffer9* GetIndexBuffer(int nAllocator) const;

    // Per frame: returns the deferred ranges and sets the sky light slots for the day time of the
    // current application state.
    void UpdateSkyLights();
    void UpdateSkyLights(double dDayTime);
    // The world's sky, or null while no world exists. Not owned.
    void SetSkyLightSource(const CSkyLightSource* pSource) { m_pSkySource = pSource; }
    const SSkyLight& GetSkyLight(int i) const { return m_aSkyLights[i]; }

    // Device loss: the manager's default-pool resources go and come back. Meshes live in managed
    // buffers and survive.
    void OnDeviceLost();
    void OnDeviceReset();

    // The draw queue: the render pass queues every visible instance (late: after the shadows) and
    // draws the queue whenever something else must be drawn between models, and once at the end.
    void QueueModel(CModel* pModel, bool bLate);
    void DrawQueue();
    CModelDrawQueue* GetDrawQueue() const { return m_pDrawQueue; }

    // Projected model shadows (CModelManager_Shadows.cpp). The render pass queues the visible
    // shadow things and draws them once, after the models are queued: far ones as the template's
    // blob, near ones as silhouettes seen from the light, rendered into small targets, blurred and
    // projected onto the terrain through its patches. A silhouette is one flat colour: it is drawn
    // without a depth test, and its target is cleared without touching the depth buffer, which
    // stays the frame's.
    void QueueShadow(CEntityShadow* pShadow);
    void DrawShadows();
    // Renders a shadow's silhouette into the next free slot of its level.
    void RenderShadowTexture(CEntityShadow* pShadow);
    // One instance's level-0 mesh with mViewProjection into the smallest shadow target whose side
    // is at least 2^nSizeLevel, copied into that level's system-memory surface (*ppSurface, owned
    // by the manager). False when shadows are off or the instance has nothing to draw.
    bool RenderSilhouette(CModel* pInstance, const CMatrix4& mViewProjection, int nSizeLevel,
                          IDirect3DSurface9** ppSurface);
    // Draws every part of a mesh with the silhouette program.
    void DrawSkinnedMesh(CModel* pInstance, CModelMesh* pMesh, const CMatrix4& mViewProjection);
    // The level (log2 of the side) of the render target the lightmaps' silhouettes of wanted level
    // nRequested are drawn into.
    int GetShadowLevel(int nRequested) const;
    // The system-memory surfaces the silhouettes are read back into, one per level.
    void CreateReadbackSurfaces(D3DFORMAT format);
    // The shadows queued this frame.
    int GetFastShadowCount() const { return m_aFastShadows.GetSize(); }
    int GetTextureShadowCount() const { return m_aTextureShadows.GetSize(); }
    // The shadow resources of level i (null while not made).
    IDirect3DTexture9* GetShadowTarget(int nLevel, int nSlot) const
    {
        return m_apShadowTargets[nLevel][nSlot];
    }
    IDirect3DTexture9* GetFilteredTarget(int nLevel, int nSlot) const
    {
        return m_apFilteredTargets[nLevel][nSlot];
    }
    IDirect3DSurface9* GetReadbackSurface(int nLevel) const { return m_apReadbackSurfaces[nLevel]; }
    // Batches drawn by the last DrawShadows.
    int GetShadowBatchCount() const { return m_nShadowBatches; }
    const CMatrix4& GetSlotTextureMatrix(int nLevel, int nSlot) const
    {
        return m_amSlotTexture[nLevel][nSlot];
    }

    // Level-of-detail inputs for an instance at vPosition: camera, zoom, far distances, settings.
    void GetLodView(const CVector3& vPosition, SLodView& view) const;
    // Game time of the current application state (0 without one).
    double GetGameTime() const;
    float GetLodBlendRate() const { return m_fLodBlendRate; }

    // Settings.
    bool m_bDrawModels;
    bool m_bDisableLod;
    float m_fLodBlendRate; // 1 / LODBlendTime
    bool m_bBumpMapping;
    float m_fBumpDistance;
    bool m_bSortAlpha;
    float m_fModelFogStartPart;
    bool m_bLodDistanceFromSize;
    float m_fLodDistanceFromSizeMultiplier;
    bool m_bShadowDownsample;
    int32_t m_nShadowTextureSize;
    int32_t m_nShadowFilterType;
    bool m_bDrawShadows;
    float m_fShadowIntensity;
    float m_fFastShadowDistance;
    float m_fShadowFilterDistance;
    int32_t m_nShadowLods;
    int32_t m_nShadowTextureLods; // Graphics/Shadows/LODs, clamped: the levels actually made
    bool m_bDisplayModelInfo;
    bool m_bDisplayBoneInfo;
    bool m_bDisplayVertexInfo;
    bool m_bEnvironmentMapping;
    float m_fLodMultiplier;
    float m_fAlphaDistance;

private:
    // Lets go of the queued shadows (each holds its thing while queued) and empties both queues.
    void ReleaseShadowQueues();
    // A cache entry of a shared mesh or clip by lower-cased name. The table holds the entry, not
    // the object: the object deletes itself with its last reference and unlinks its entry.
    template <class T>
    struct SCacheEntry
    {
        CStr m_strName;
        T* m_pObject;
    };
    // A bounds record by the hash of its mesh name.
    struct SBoundsEntry
    {
        uint32_t m_nId;
        SBoundsRecord m_record;
    };
    struct SDeferredFree
    {
        int32_t m_nAllocator;
        int32_t m_nFirst;
        int32_t m_nCount;
    };

    void ReadMainSettings(CSettings* pSettings);
    void CheckDeviceCaps();
    void LoadInterfaceTextures();
    void ReleaseInterfaceTextures();
    // The allocator that serves nCount entries (a new one when none can), or -1.
    int AllocRange(CDynArray<CBufferAllocator*>& aAllocators, int nCount, int& nFirst);
    void CreateBuffer(CBufferAllocator* pAllocator, bool bIndices);
    void ReturnRanges(CDynArray<CBufferAllocator*>& aAllocators, CDynArray<SDeferredFree>& aFrees);
    bool UsesSoftwareVertexProcessing() const;
    SBoundsEntry* FindBounds(const char* pszMesh, const char* pszAnimation, int& nIndex) const;
    void ComputeAnimationBox(SBoundingBox& box, CModel* pInstance, int nMeshSet, uint32_t nAnimationId);
    template <class T>
    static int FindCacheEntry(const CHashTable<SCacheEntry<T>>& table, const T* pObject);
    // The shared object of this lower-cased name with one more reference, loaded by fnLoad and
    // entered on first use; null when loading fails.
    template <class T, class TLoad>
    T* GetShared(CHashTable<SCacheEntry<T>>& table, const char* pszName, TLoad fnLoad);
    template <class T>
    static void RemoveShared(CHashTable<SCacheEntry<T>>& table, const T* pObject);
    void DestroyEverything();
    // Shadow resources (CModelManager_Shadows.cpp).
    bool ShadowsAllowed() const;
    IDirect3DTexture9* CreateShadowTarget(int nSide);
    void CreateShadowResources();
    void ReleaseShadowResources();
    void ReleaseReadbackSurfaces();
    void FillFilterBuffers();
    bool FilteringUsed() const { return m_bShadowDownsample || m_nShadowFilterType != 0; }
    void SetShadowStates(bool bFast);
    void SetFinalShadowStates();
    void DrawFastShadows();
    // Renders, filters and projects the texture shadows from nFirst on until a level runs out of
    // slots; returns the first shadow left for the next batch.
    int DrawTextureShadowBatch(int nFirst);
    // Reorders the texture list so that each batch fills the five slots of every level it can.
    void OrderTextureShadowsForBatches();
    void FilterBatch();
    void ProjectBatch();
    void DrawShadowPatch(CEntityShadow* pShadow, const CMatrix4& mTexture);
    int GetTargetSide(int nLevel) const;

    CResourcePack* m_pGeometryPack;
    CHashTable<CModelTemplate> m_Templates;
    CHashTable<SCacheEntry<CModelMesh>> m_Meshes;
    CHashTable<SCacheEntry<CModelAnimation>> m_Animations;
    CHashTable<SBoundsEntry> m_Bounds;
    CDynArray<CBufferAllocator*> m_aVertexAllocators; // owning, in creation order
    CDynArray<CBufferAllocator*> m_aIndexAllocators;
    CDynArray<SDeferredFree> m_aDeferredVertexFrees;
    CDynArray<SDeferredFree> m_aDeferredIndexFrees;
    SSkyLight m_aSkyLights[SKY_LIGHTS];
    const CSkyLightSource* m_pSkySource;
    int32_t m_nInstanceAllocationStep;
    IDirect3DTexture9* m_pHighlightTexture;
    IDirect3DTexture9* m_pRampTexture;
    IDirect3DCubeTexture9* m_pLobbyTexture;
    CModelDrawQueue* m_pDrawQueue;
    std::unique_ptr<CModelLoadStaging> m_pLoadStaging;
    bool m_bTearingDown;

    // Shadow resources: per level, SLOTS render targets and their filtered copies.
    IDirect3DTexture9* m_apShadowTargets[ShadowMath::MAX_LODS][ShadowMath::SLOTS];
    IDirect3DTexture9* m_apFilteredTargets[ShadowMath::MAX_LODS][ShadowMath::SLOTS];
    IDirect3DSurface9* m_apReadbackSurfaces[ShadowMath::MAX_LODS];
    IDirect3DVertexBuffer9* m_pFilterVertices;
    IDirect3DIndexBuffer9* m_pFilterIndices;
    int32_t m_anUsedSlots[ShadowMath::MAX_LODS];
    CEntityShadow* m_apSlotShadows[ShadowMath::MAX_LODS][ShadowMath::SLOTS];
    CMatrix4 m_amSlotTexture[ShadowMath::MAX_LODS][ShadowMath::SLOTS];
    CDynArray<CEntityShadow*> m_aFastShadows; // counted while queued
    CDynArray<CEntityShadow*> m_aTextureShadows;
    bool m_bBatchNeedsFilter;
    int32_t m_nShadowBatches;
    // The batch order's working lists, kept between frames.
    std::vector<int> m_anBatchScratch;
    std::vector<CEntityShadow*> m_apShadowScratch;
    CDeviceListener m_DeviceListener{
        dlrMODELS, "CModelManager",
        ReleaseAndRecreate(this, &CModelManager::OnDeviceLost, &CModelManager::OnDeviceReset)};
};
