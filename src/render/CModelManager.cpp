/*
 * Builds, shares and tears down what model instances have in common. CreateModel asks GetTemplate
 * for a template, which is found by key or built once, while GetMesh and GetAnimation go through
 * GetShared, so that a name is read from the pack on its first request and counted afterwards.
 * Geometry lives in ranges of large shared buffers: AllocRange hands them out, the Queue functions
 * collect the freed ones, and UpdateSkyLights returns those before it sets the light slots. Init
 * has to run its steps in order, because the settings decide which textures and shadow resources
 * are made. DestroyEverything undoes it all, templates before the meshes and clips.
 */
#include "render/CModelManager.h"

#include "core/AppHost.h"
#include "core/CResourcePack.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "platform/d3d9/D3D9.h"
#include "render/CBufferAllocator.h"
#include "render/CEntityShadow.h"
#include "render/CModel.h"
#include "render/CModelAnimation.h"
#include "render/CModelDrawQueue.h"
#include "render/CModelLoadStaging.h"
#include "render/CModelMesh.h"
#include "render/CModelTemplate.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "render/SModelDescription.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{

constexpr int TABLE_BUCKETS = 256;
constexpr int TABLE_GROW = 10;
// The number of posed samples of a computed animation box, from the clip's start to its end.
constexpr int BOX_SAMPLES = 10;
// Elevation is the z component of the unit vector towards the body, so 0.2 lies about 11.5 degrees
// above the horizon. The scale is 1 / (1 - 0.2), which makes the factor run from 0 at that limit
// to 1 straight overhead.
constexpr float SKY_LIGHT_MIN_ELEVATION = 0.2f;
constexpr float SKY_LIGHT_ELEVATION_SCALE = 1.25f;

D3DWrapper* GetWrapper()
{
    return g_pD3DWrapper;
}

// Null both without a wrapper and while the wrapper has no device, so callers need one test before
// they create device objects.
IDirect3DDevice9* GetDevice()
{
    D3DWrapper* pWrapper = GetWrapper();
    return pWrapper != nullptr ? pWrapper->m_pDevice : nullptr;
}

// The mesh and clip tables are keyed by this form, which is what makes their lookups ignore letter
// case; a null name becomes an empty one. The loaders receive the lower-cased name too.
CStr LowerName(const char* pszName)
{
    CStr strName(pszName != nullptr ? pszName : "");
    strName.MakeLower();
    return strName;
}

} // namespace

// The values stand until the settings are read, and stay when there are none. The pack object
// exists from the start, because GetMesh and GetAnimation dereference it without a test. The flag
// combined with the 4 marks the two allocator arrays as owners of their elements.
CModelManager::CModelManager()
    : m_bDrawModels(true), m_bDisableLod(false), m_fLodBlendRate(2.0f), m_bBumpMapping(false),
      m_fBumpDistance(40.0f), m_bSortAlpha(true), m_fModelFogStartPart(0.2f), m_bLodDistanceFromSize(false),
      m_fLodDistanceFromSizeMultiplier(150.0f), m_bShadowDownsample(true), m_nShadowTextureSize(128),
      m_nShadowFilterType(2), m_bDrawShadows(true), m_fShadowIntensity(2.0f), m_fFastShadowDistance(30.0f),
      m_fShadowFilterDistance(10000.0f), m_nShadowLods(3), m_bDisplayModelInfo(false),
      m_bDisplayBoneInfo(false), m_bDisplayVertexInfo(false), m_bEnvironmentMapping(true),
      m_fLodMultiplier(1.0f), m_fAlphaDistance(20.0f), m_pGeometryPack(new CResourcePack),
      m_Templates(TABLE_BUCKETS, 0, TABLE_GROW), m_Meshes(TABLE_BUCKETS, 0, TABLE_GROW),
      m_Animations(TABLE_BUCKETS, 0, TABLE_GROW), m_Bounds(TABLE_BUCKETS, 0, TABLE_GROW),
      m_aVertexAllocators(4 | CDynArray<CBufferAllocator*>::OWNS_ELEMENTS),
      m_aIndexAllocators(4 | CDynArray<CBufferAllocator*>::OWNS_ELEMENTS), m_aDeferredVertexFrees(32),
      m_aDeferredIndexFrees(32), m_pSkySource(nullptr), m_nInstanceAllocationStep(1),
      m_pHighlightTexture(nullptr), m_pRampTexture(nullptr), m_pLobbyTexture(nullptr), m_pDrawQueue(nullptr),
      m_bTearingDown(false), m_apShadowTargets{}, m_apFilteredTargets{}, m_apReadbackSurfaces{},
      m_pFilterVertices(nullptr), m_pFilterIndices(nullptr), m_anUsedSlots{}, m_apSlotShadows{},
      m_aFastShadows(32), m_aTextureShadows(32), m_bBatchNeedsFilter(false), m_nShadowBatches(0)
{
    // Computed in the body because it depends on two members set by the initializer list, the
    // wanted number of levels and the texture size.
    m_nShadowTextureLods = ShadowMath::ClampLods(m_nShadowLods, m_nShadowTextureSize);
    m_pDrawQueue = new CModelDrawQueue(this);
}

CModelManager::~CModelManager()
{
    DestroyEverything();
}

// The order matters: users go before what they use. Instances go with their templates, templates
// before meshes and clips, and these before the buffer allocators their ranges came from.
void CModelManager::DestroyEverything()
{
    // From here on GetTemplate, GetShared and LoadPrivateMesh return null, so nothing can be
    // created or entered again while the tables are being emptied.
    m_bTearingDown = true;
    m_pLoadStaging.reset();
    // Emptied while the instances it lists still exist; the queue object itself is kept until the
    // end.
    m_pDrawQueue->Clear();
    // The tables keep one reference of their own while the templates go, so that no shared mesh or
    // clip dies before the loop below deletes it: this does not depend on the objects finding this
    // manager through the application to unlink themselves.
    for (int i = 0; i < m_Meshes.GetSize(); ++i)
        m_Meshes[i]->m_pObject->AddRef();
    // The same extra reference for the clips; neither kind is released again, since the loops
    // below delete the objects outright whatever their counts.
    for (int i = 0; i < m_Animations.GetSize(); ++i)
        m_Animations[i]->m_pObject->AddRef();
    // Templates first, whatever their counts: deleting one destroys the instances still in its pool
    // (no instance may outlive the template it points into) and releases its meshes and clips.
    while (m_Templates.GetSize() > 0)
        delete m_Templates.RemoveNamedAt(m_Templates.GetSize() - 1);
    // Whoever else still holds a mesh or clip holds it no longer.
    while (m_Meshes.GetSize() > 0)
    {
        // The entry leaves the table before its object is deleted, so when the destructor calls
        // RemoveMesh the search finds nothing and the entry is deleted just once, here.
        SCacheEntry<CModelMesh>* pEntry = m_Meshes.RemoveNamedAt(m_Meshes.GetSize() - 1);
        delete pEntry->m_pObject;
        delete pEntry;
    }
    while (m_Animations.GetSize() > 0)
    {
        SCacheEntry<CModelAnimation>* pEntry = m_Animations.RemoveNamedAt(m_Animations.GetSize() - 1);
        delete pEntry->m_pObject;
        delete pEntry;
    }
    // Ranges queued while the meshes went are given back while the allocators they index still
    // exist.
    ReturnDeferredRanges();
    // Nothing is drawn any more.
    ReleaseShadowQueues();
    // Serves here as the plain release of the shadow targets and filter buffers; no device has to
    // be lost for it.
    OnDeviceLost();
    ReleaseReadbackSurfaces();
    ReleaseInterfaceTextures();
    delete m_pGeometryPack;
    m_pGeometryPack = nullptr;
    // The wrapper's buffer count goes down only where ReleaseBuffer reports true, to balance the
    // increments of CreateBuffer. An allocator may be without a buffer, either because creation
    // failed or because ReturnRanges let it go.
    for (CBufferAllocator* pAllocator : m_aVertexAllocators)
        if (pAllocator->ReleaseBuffer() && GetWrapper() != nullptr)
            --GetWrapper()->m_nDeviceBuffers;
    for (CBufferAllocator* pAllocator : m_aIndexAllocators)
        if (pAllocator->ReleaseBuffer() && GetWrapper() != nullptr)
            --GetWrapper()->m_nDeviceBuffers;
    m_aVertexAllocators.DeleteAll();
    m_aIndexAllocators.DeleteAll();
    // The bounds table deletes its records with itself; the programs go with the queue.
    delete m_pDrawQueue;
    m_pDrawQueue = nullptr;
}

// Settings come first, then the device check, which can only switch features off. The shadow
// surfaces and interface textures follow because they depend on the outcome: the lobby cube, for
// one, is loaded only while environment mapping is still on.
void CModelManager::Init()
{
    ReadMainSettings(g_pSettings);
    ReadSettings();
    CheckDeviceCaps();
    // A missing pack is not fatal: loose files may still serve, and missing models are skipped.
    OpenGeometryPack();
    CreateReadbackSurfaces(D3DFMT_A8R8G8B8);
    OnDeviceReset();
    LoadInterfaceTextures();
    ReadBoundsFile();
    if (IDirect3DDevice9* pDevice = GetDevice())
        m_pDrawQueue->CreateShaders(pDevice);
}

// Null settings leave the current values alone. Otherwise a missing key takes the default written
// beside it, so a second call overwrites whatever CheckDeviceCaps had switched off.
void CModelManager::ReadMainSettings(CSettings* pSettings)
{
    if (pSettings == nullptr)
        return;
    m_bDrawModels = pSettings->GetBool("Debug/DrawModels", true);
    m_bDisableLod = pSettings->GetBool("Graphics/Models/DisableLOD", false);
    // Stored as a rate: a blend time of 0.5 gives 1 / 0.5 = 2, the constructor's value, and 0.25
    // would give 4. Negative times take the same branch as 0.
    float fBlendTime = pSettings->GetFloat("Graphics/Models/LODBlendTime", 0.5f);
    // A blend time of 0 switches at once: a very fast fade does the same without dividing by 0.
    m_fLodBlendRate = fBlendTime > 0.0f ? 1.0f / fBlendTime : 1e6f;
    m_bBumpMapping = pSettings->GetBool("Graphics/Models/BumpMapping", false);
    m_fBumpDistance = pSettings->GetFloat("Graphics/Models/BumpDistance", 40.0f);
    m_bSortAlpha = pSettings->GetBool("Graphics/Models/SortAlpha", false);
    m_fModelFogStartPart = pSettings->GetFloat("Graphics/Fog/ModelFogStartPart", 0.2f);
    m_bLodDistanceFromSize = pSettings->GetBool("Graphics/Models/LODDistanceFromSize", false);
    m_fLodDistanceFromSizeMultiplier =
        pSettings->GetFloat("Graphics/Models/LODDistanceFromSizeMultiplier", 150.0f);
    m_bShadowDownsample = pSettings->GetBool("Graphics/Shadows/Downsample", true);
    m_nShadowTextureSize = pSettings->GetInt("Graphics/Shadows/TextureSize", 128);
    m_nShadowFilterType = pSettings->GetInt("Graphics/Shadows/FilterType", 2);
    m_bDrawShadows = pSettings->GetBool("Debug/DrawShadows", true);
    m_fShadowIntensity = pSettings->GetFloat("Graphics/Shadows/Intensity", 2.0f);
    m_fFastShadowDistance = pSettings->GetFloat("Graphics/Shadows/FastShadowDistance", 30.0f);
    m_fShadowFilterDistance = pSettings->GetFloat("Graphics/Shadows/FilterDistance", 10000.0f);
    m_nShadowLods = pSettings->GetInt("Graphics/Shadows/LODs", 3);
    // The per-level tables hold eight levels, and every level's side must stay at least 2.
    m_nShadowTextureLods = ShadowMath::ClampLods(m_nShadowLods, m_nShadowTextureSize);
    m_bDisplayModelInfo = pSettings->GetBool("Debug/DisplayModelInfo", false);
    m_bDisplayBoneInfo = pSettings->GetBool("Debug/DisplayBoneInfo", false);
    m_bDisplayVertexInfo = pSettings->GetBool("Debug/DisplayVertexInfo", false);
    m_bEnvironmentMapping = pSettings->GetBool("Debug/EnvironmentMapping", true);
}

// Kept apart from ReadMainSettings so that it can be repeated without touching the settings that
// the device check has corrected.
void CModelManager::ReadSettings()
{
    if (g_pSettings == nullptr)
        return;
    CSettings& settings = *g_pSettings;
    const int nQuality = settings.GetInt("Options/Video/Quality", 1);
    const float fMultiplier = settings.GetFloat("Graphics/Models/LODMultiplier", 1.0f);
    const float fAlphaDistance = settings.GetFloat("Graphics/Models/AlphaDistance", 20.0f);
    // Set before the switch so that quality 1, and any value outside 0 to 2, uses the setting as
    // it is.
    m_fAlphaDistance = fAlphaDistance;
    // With the defaults of 1 and 20, quality 0 gives a multiplier of 0.5 and an alpha distance of
    // 0, quality 1 gives 1 and 20, and quality 2 gives 2 and 200. Any other quality keeps the
    // multiplier already in force.
    switch (nQuality)
    {
    case 0:
        m_fLodMultiplier = fMultiplier * 0.5f;
        m_fAlphaDistance = 0.0f;
        break;
    case 1:
        m_fLodMultiplier = fMultiplier;
        break;
    case 2:
        m_fLodMultiplier = fMultiplier * 2.0f;
        m_fAlphaDistance = fAlphaDistance * 10.0f;
        break;
    default:
        break;
    }
}

// Only ever clears flags, so it must run after ReadMainSettings, which would set them again.
// Without a device the flags stay as the settings left them.
void CModelManager::CheckDeviceCaps()
{
    D3DWrapper* pWrapper = GetWrapper();
    if (pWrapper == nullptr || pWrapper->m_pDevice == nullptr)
        return;
    if ((pWrapper->m_Caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) == 0)
        m_bBumpMapping = false;
    if ((pWrapper->m_Caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) == 0)
        m_bEnvironmentMapping = false;
}

// The old pack is replaced even when the new one fails to open, so the pointer is never null
// afterwards. Meshes and clips already in the tables are not reloaded: their names keep giving the
// objects read from the earlier pack.
bool CModelManager::OpenGeometryPack(const char* pszPackPath, const char* pszBaseFolder,
                                     const char* pszLooseFolder)
{
    delete m_pGeometryPack;
    m_pGeometryPack = new CResourcePack;
    return m_pGeometryPack->Open(pszPackPath, pszBaseFolder, pszLooseFolder);
}

void CModelManager::LoadInterfaceTextures()
{
    D3DWrapper* pWrapper = GetWrapper();
    if (pWrapper == nullptr || pWrapper->m_pDevice == nullptr)
        return;
    // Held for the life of the manager; no model drawing uses them, so a missing one is left out
    // rather than stood in for by the default texture (whose absence would be fatal).
    m_pHighlightTexture = pWrapper->LoadTexture("Highlight.tga", true);
    m_pRampTexture = pWrapper->LoadTexture("ramp.tga", true);
    // The cube's faces would be stood in for by the default texture: it is loaded only when its
    // first face exists.
    if (m_bEnvironmentMapping)
        if (IDirect3DTexture9* pFace = pWrapper->LoadTexture("lobby_pos_x.tga", true))
        {
            pFace->Release();
            m_pLobbyTexture = pWrapper->LoadCubeTexture("lobby");
        }
}

// The pointers are cleared after the release, so a second call does nothing.
void CModelManager::ReleaseInterfaceTextures()
{
    if (m_pHighlightTexture != nullptr)
        m_pHighlightTexture->Release();
    if (m_pRampTexture != nullptr)
        m_pRampTexture->Release();
    if (m_pLobbyTexture != nullptr)
        m_pLobbyTexture->Release();
    m_pHighlightTexture = nullptr;
    m_pRampTexture = nullptr;
    m_pLobbyTexture = nullptr;
}

// Whether the file could be read is not looked at: without records the loop has nothing to add,
// and GetAnimationBox computes the boxes it needs.
void CModelManager::ReadBoundsFile(const char* pszPath)
{
    std::vector<SBoundsRecord> aRecords;
    CBoundsFile::Read(pszPath, aRecords);
    for (SBoundsRecord& record : aRecords)
    {
        // The hash must be taken before the record is moved from. A braced list is evaluated from
        // left to right, which guarantees this; the same two values as ordinary function arguments
        // would have no such order.
        SBoundsEntry* pEntry = new SBoundsEntry{record.m_strMesh.GetHash(), std::move(record)};
        if (!m_Bounds.AddById(pEntry))
            delete pEntry;
    }
}

CModel* CModelManager::CreateModel(const SModelDescription* pDescription, const SModelVariant* pVariant,
                                   CModelOwner* pOwner)
{
    CModelTemplate* pTemplate = GetTemplate(pDescription, pVariant);
    if (pTemplate == nullptr)
        return nullptr;
    // The template's reference passes to the instance, or is released when none can be made.
    return pTemplate->CreateInstance(pOwner);
}

// Returns null during teardown as well as for null arguments. The caller owns one reference in
// both successful cases, whether the template was found or built.
CModelTemplate* CModelManager::GetTemplate(const SModelDescription* pDescription,
                                           const SModelVariant* pVariant)
{
    if (pDescription == nullptr || pVariant == nullptr || m_bTearingDown)
        return nullptr;
    const int nVariant = pDescription->GetVariantIndex(pVariant);
    CStr strKey;
    // The key joins the description's name and the variant's index: a description named Knight
    // with variant 2 gives "Knight____2". FindTemplate expects the same full key.
    strKey.Format("%s____%d", pDescription->m_strName.GetString(), nVariant);
    if (CModelTemplate* pTemplate = m_Templates.FindNamed(strKey.GetString()))
    {
        pTemplate->AddRef();
        return pTemplate;
    }
    CModelTemplate* pTemplate = new CModelTemplate(this);
    pTemplate->m_strName = strKey;
    // This is the caller's reference. It is taken before Build so that a failed build can be
    // undone with a single Release; where the table refuses the template, it is deleted directly
    // instead.
    pTemplate->AddRef();
    if (!m_Templates.AddNamed(pTemplate))
    {
        delete pTemplate;
        return nullptr;
    }
    if (!pTemplate->Build(pDescription, pVariant, nVariant))
    {
        pTemplate->Release(); // deletes it, and it unlinks itself
        return nullptr;
    }
    return pTemplate;
}

// Adds no reference, unlike GetTemplate: a caller who keeps the result must take one.
CModelTemplate* CModelManager::FindTemplate(const char* pszKey) const
{
    return m_Templates.FindNamed(pszKey);
}

// The table holds no reference of its own. A new object starts with a count of 1, which goes
// straight to the caller; each later request adds one. When the last is released, the object's
// destructor removes the entry through RemoveMesh or RemoveAnimation.
template <class T, class TLoad>
T* CModelManager::GetShared(CHashTable<SCacheEntry<T>>& table, const char* pszName, TLoad fnLoad)
{
    if (m_bTearingDown)
        return nullptr;
    CStr strName = LowerName(pszName);
    if (SCacheEntry<T>* pEntry = table.FindNamed(strName.GetString()))
    {
        pEntry->m_pObject->AddRef();
        return pEntry->m_pObject;
    }
    T* pObject = new T;
    // Entered before it is loaded, so a failure from here on must take the entry out again. A
    // refused entry is deleted separately, since deleting it does not touch the object.
    SCacheEntry<T>* pEntry = new SCacheEntry<T>{strName, pObject};
    if (!table.AddNamed(pEntry))
    {
        delete pEntry;
        pObject->Release();
        return nullptr;
    }
    if (!fnLoad(*pObject, strName.GetString()))
    {
        // Unlinked here as well as by the object itself, which finds its manager through the
        // application: a manager that is not the application's must not keep a dead entry.
        RemoveShared(table, pObject);
        pObject->Release();
        return nullptr;
    }
    return pObject;
}

// Bump data needs both the caller's wish and the setting. The wish counts only on the first load:
// a mesh already in the table is returned as it was loaded, whatever bBump says now.
CModelMesh* CModelManager::GetMesh(const char* pszName, bool bBump)
{
    return GetShared(m_Meshes, pszName,
                     [&](CModelMesh& mesh, const char* pszLower)
                     { return mesh.Load(pszLower, *m_pGeometryPack, bBump && m_bBumpMapping, false); });
}

CModelAnimation* CModelManager::GetAnimation(const char* pszName)
{
    return GetShared(m_Animations, pszName,
                     [&](CModelAnimation& animation, const char* pszLower)
                     { return animation.Load(*m_pGeometryPack, pszLower); });
}

// Bypasses the table, so each call reads the entry again and returns a separate mesh. Here bBump
// goes to the loader as given, without regard to m_bBumpMapping.
CModelMesh* CModelManager::LoadPrivateMesh(const char* pszName, bool bBump)
{
    if (m_bTearingDown)
        return nullptr;
    CStr strName = LowerName(pszName);
    CModelMesh* pMesh = new CModelMesh;
    if (!pMesh->Load(strName.GetString(), *m_pGeometryPack, bBump, true))
    {
        pMesh->Release();
        return nullptr;
    }
    return pMesh;
}

// Searches by address, because an object on its way out is known by its pointer and not by its
// key. The cost grows with the table, but it is paid only when something is removed.
template <class T>
int CModelManager::FindCacheEntry(const CHashTable<SCacheEntry<T>>& table, const T* pObject)
{
    for (int i = 0; i < table.GetSize(); ++i)
        if (table[i]->m_pObject == pObject)
            return i;
    return -1;
}

// Takes the template out without deleting it, and does nothing when it is not in the table. Both
// matter, since DestroyEverything removes a template first and its destructor calls this
// afterwards.
void CModelManager::RemoveTemplate(CModelTemplate* pTemplate)
{
    for (int i = 0; i < m_Templates.GetSize(); ++i)
        if (m_Templates[i] == pTemplate)
        {
            m_Templates.RemoveNamedAt(i);
            return;
        }
}

// Deletes the entry, never the object. An object that is not in the table is ignored, so the
// second call after a failed load, from the destructor, is harmless, as is the one for a private
// mesh.
template <class T>
void CModelManager::RemoveShared(CHashTable<SCacheEntry<T>>& table, const T* pObject)
{
    int i = FindCacheEntry(table, pObject);
    if (i >= 0)
        delete table.RemoveNamedAt(i);
}

void CModelManager::RemoveMesh(CModelMesh* pMesh)
{
    RemoveShared(m_Meshes, pMesh);
}

void CModelManager::RemoveAnimation(CModelAnimation* pAnimation)
{
    RemoveShared(m_Animations, pAnimation);
}

// The hash covers the mesh name alone, so all clips of one mesh share an id and a lookup by id
// could not tell them apart. The scan uses the hash to skip most records cheaply, then compares
// both names. nIndex is -1 when nothing matches.
CModelManager::SBoundsEntry* CModelManager::FindBounds(const char* pszMesh, const char* pszAnimation,
                                                       int& nIndex) const
{
    nIndex = -1;
    const uint32_t nHash = HashString(pszMesh);
    for (int i = 0; i < m_Bounds.GetSize(); ++i)
    {
        SBoundsEntry* pEntry = m_Bounds[i];
        if (pEntry->m_nId == nHash && pEntry->m_record.m_strMesh == pszMesh &&
            pEntry->m_record.m_strAnimation == pszAnimation)
        {
            nIndex = i;
            return pEntry;
        }
    }
    return nullptr;
}

// The returned reference is always the caller's box, never the table's record, so it stays valid
// when that record is replaced later. The instance is posed only when no usable record exists.
const SBoundingBox& CModelManager::GetAnimationBox(SBoundingBox& box, CModel* pInstance,
                                                   const CModelMesh* pMesh, const CModelAnimation* pAnimation,
                                                   int nMeshSet, uint32_t nAnimationId)
{
    const char* pszMesh = pMesh->GetName().GetString();
    const char* pszAnimation = pAnimation->GetName().GetString();
    int nIndex = -1;
    if (SBoundsEntry* pEntry = FindBounds(pszMesh, pszAnimation, nIndex))
    {
        if (CBoundsFile::Matches(pEntry->m_record, pszMesh, pszAnimation, pMesh->GetEntrySize(),
                                 pAnimation->GetEntrySize()))
        {
            box = pEntry->m_record.m_box;
            return box;
        }
        // Made for another version of the mesh or the clip: replaced, in memory only.
        delete m_Bounds.RemoveAt(nIndex);
    }
    SBoundsEntry* pEntry = new SBoundsEntry;
    pEntry->m_nId = HashString(pszMesh);
    pEntry->m_record.m_strMesh = pszMesh;
    pEntry->m_record.m_strAnimation = pszAnimation;
    pEntry->m_record.m_nMeshSize = int32_t(pMesh->GetEntrySize());
    pEntry->m_record.m_nAnimationSize = int32_t(pAnimation->GetEntrySize());
    ComputeAnimationBox(pEntry->m_record.m_box, pInstance, nMeshSet, nAnimationId);
    // Copied out before the entry is offered to the table, because a refused entry is deleted at
    // once. The result is then still right, but will be computed again next time.
    box = pEntry->m_record.m_box;
    if (!m_Bounds.AddById(pEntry))
        delete pEntry;
    return box;
}

// Borrows the instance for posing. The mesh set is put back afterwards, but the clip's time and
// weight end at 0 rather than at their earlier values, so a clip that is already playing would be
// stopped.
void CModelManager::ComputeAnimationBox(SBoundingBox& box, CModel* pInstance, int nMeshSet,
                                        uint32_t nAnimationId)
{
    box = SBoundingBox();
    const int nSavedMeshSet = pInstance->m_nMeshSet;
    pInstance->m_nMeshSet = nMeshSet;
    pInstance->SetAnimationWeight(nAnimationId, 1.0f);
    const float fLength = pInstance->GetAnimationLength(nAnimationId);
    for (int i = 0; i < BOX_SAMPLES; ++i)
    {
        // Dividing by BOX_SAMPLES - 1 makes the last sample fall on the clip's end: a length of
        // 1.8 is sampled at 0, 0.2, 0.4 and so on up to 1.8. A length of 0 samples the first pose
        // ten times.
        pInstance->SetAnimationTime(nAnimationId, float(i) * fLength * (1.0f / float(BOX_SAMPLES - 1)));
        pInstance->ComputeExactBounds();
        box.Merge(pInstance->m_ExactBounds);
    }
    pInstance->SetAnimationTime(nAnimationId, 0.0f);
    pInstance->SetAnimationWeight(nAnimationId, 0.0f);
    pInstance->m_nMeshSet = nSavedMeshSet;
    // The instance's exact bounds now describe the last sampled pose, so they are marked as not
    // valid.
    pInstance->m_dwFlags &= ~CModel::mfEXACT_BOUNDS;
}

void CModelManager::SetInstanceAllocationStep(int n)
{
    if (n > 1)
    {
        m_nInstanceAllocationStep = n;
        return;
    }
    for (int i = 0; i < m_Templates.GetSize(); ++i)
        m_Templates[i]->CompactPool();
    m_nInstanceAllocationStep = 1;
}

// Groups the list by template, then lets each template lay out its own pool. Refused while models
// are queued, because slots may move and the queue still refers to the instances.
bool CModelManager::OrderInstances(const CDynArray<CModel*>& aModels)
{
    if (m_pDrawQueue != nullptr && m_pDrawQueue->GetEntryCount() > 0)
        return false;
    // The slots of each template in the list's order; an area has few templates, and the models
    // of one come in long runs.
    std::vector<std::pair<CModelTemplate*, std::vector<int32_t>>> aOrders;
    size_t nLast = 0;
    for (const CModel* pModel : aModels)
    {
        CModelTemplate* pTemplate = pModel->GetTemplate();
        // nLast remembers the group of the previous model, so a run of one template needs no
        // search. The list A, A, B, A gives group A the slots of the first, second and fourth
        // model, in that order, and B that of the third.
        if (nLast >= aOrders.size() || aOrders[nLast].first != pTemplate)
        {
            nLast = 0;
            while (nLast < aOrders.size() && aOrders[nLast].first != pTemplate)
                ++nLast;
            if (nLast == aOrders.size())
                aOrders.emplace_back(pTemplate, std::vector<int32_t>());
        }
        aOrders[nLast].second.push_back(pTemplate->GetInstanceIndex(pModel));
    }
    bool bAll = true;
    // The call stands before the &&, so the remaining templates are still laid out after one has
    // failed.
    for (const auto& [pTemplate, anSlots] : aOrders)
        bAll = pTemplate->OrderInstances(anSlots) && bAll;
    return bAll;
}

// The array is added to, not cleared, and its receiver must release each template once.
void CModelManager::AddRefAllTemplates(CDynArray<CModelTemplate*>& aTemplates)
{
    for (int i = 0; i < m_Templates.GetSize(); ++i)
    {
        m_Templates[i]->AddRef();
        aTemplates.Add(m_Templates[i]);
    }
}

// A staging that is still open is dropped without being applied.
void CModelManager::BeginLoadStaging()
{
    m_pLoadStaging = std::make_unique<CModelLoadStaging>();
}

void CModelManager::CommitLoadStaging()
{
    if (m_pLoadStaging == nullptr)
        return;
    std::vector<CModelTemplate*> aTemplates;
    aTemplates.reserve(size_t(m_Templates.GetSize()));
    for (int i = 0; i < m_Templates.GetSize(); ++i)
        aTemplates.push_back(m_Templates[i]);
    // Taken out first: applying releases templates, and one that goes unlinks itself from here.
    std::unique_ptr<CModelLoadStaging> pStaging = std::move(m_pLoadStaging);
    pStaging->Apply(aTemplates);
}

// Moved to a local first, so that m_pLoadStaging is already null while the staging is being
// destroyed, as in CommitLoadStaging.
void CModelManager::DiscardLoadStaging()
{
    std::unique_ptr<CModelLoadStaging> pStaging = std::move(m_pLoadStaging);
}

// True when the device was created for software processing, when the hardware lacks vertex shader
// 1.1, or when shaders are disabled. CreateBuffer asks this, and the answer is fixed into a buffer
// when it is made.
bool CModelManager::UsesSoftwareVertexProcessing() const
{
    D3DWrapper* pWrapper = GetWrapper();
    if (pWrapper == nullptr)
        return false;
    return (pWrapper->m_dwBehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0 ||
           pWrapper->m_Caps.VertexShaderVersion < D3DVS_VERSION(1, 1) || pWrapper->m_bDisableVS;
}

// First fit: the allocators are tried in creation order and a new one is added only when none has
// room. The returned index stays valid until teardown, because allocators are never taken out of
// the array. On failure nFirst is 0.
int CModelManager::AllocRange(CDynArray<CBufferAllocator*>& aAllocators, int nCount, int& nFirst)
{
    nFirst = 0;
    if (nCount <= 0 || nCount > BUFFER_ENTRIES)
        return -1;
    for (int i = 0; i < aAllocators.GetSize(); ++i)
    {
        int n = aAllocators[i]->Alloc(nCount);
        if (n >= 0)
        {
            nFirst = n;
            return i;
        }
    }
    CBufferAllocator* pAllocator = new CBufferAllocator;
    int nIndex = aAllocators.Add(pAllocator);
    if (nIndex < 0)
    {
        delete pAllocator;
        return -1;
    }
    nFirst = pAllocator->Alloc(nCount);
    return nIndex;
}

// Does nothing when the allocator already has its buffer, so every allocation may call it. A
// failure is retried by the next allocation from the same allocator.
void CModelManager::CreateBuffer(CBufferAllocator* pAllocator, bool bIndices)
{
    IDirect3DDevice9* pDevice = GetDevice();
    if (pDevice == nullptr || pAllocator->GetBuffer() != nullptr)
        return;
    // Write-only memory can be placed where the device reads it fastest; in return, nobody may
    // read vertices or indices back through a lock.
    uint32_t dwUsage = D3DUSAGE_WRITEONLY;
    if (UsesSoftwareVertexProcessing())
        dwUsage |= D3DUSAGE_SOFTWAREPROCESSING;
    // Creation failures are left to the drawing, which skips what has no buffer.
    if (bIndices)
    {
        if (GetWrapper()->m_Caps.DevCaps & D3DDEVCAPS_NPATCHES)
            dwUsage |= D3DUSAGE_NPATCHES;
        IDirect3DIndexBuffer9* pBuffer = nullptr;
        // 65,536 entries of 2 bytes make 131,072 bytes. A 16-bit index reaches 0 to 65,535, which
        // is as many vertices as one vertex buffer holds.
        if (SUCCEEDED(pDevice->CreateIndexBuffer(BUFFER_ENTRIES * INDEX_BYTES, dwUsage, D3DFMT_INDEX16,
                                                 D3DPOOL_MANAGED, &pBuffer)))
        {
            pAllocator->SetBuffer(pBuffer);
            ++GetWrapper()->m_nDeviceBuffers;
        }
    }
    else
    {
        IDirect3DVertexBuffer9* pBuffer = nullptr;
        // 65,536 vertices of 40 bytes make 2,621,440 bytes. The 0 stands for no fixed vertex
        // format, which leaves the layout to whatever the drawing sets.
        if (SUCCEEDED(pDevice->CreateVertexBuffer(BUFFER_ENTRIES * VERTEX_BYTES, dwUsage, 0, D3DPOOL_MANAGED,
                                                  &pBuffer)))
        {
            pAllocator->SetBuffer(pBuffer);
            ++GetWrapper()->m_nDeviceBuffers;
        }
    }
}

// A null result has two meanings. With nAllocator at -1 nothing was reserved; with a valid index
// the range is reserved but has no device buffer, and it must still be given back through
// QueueVertexFree.
IDirect3DVertexBuffer9* CModelManager::AllocVertices(int nCount, int& nAllocator, int& nFirst)
{
    nAllocator = AllocRange(m_aVertexAllocators, nCount, nFirst);
    if (nAllocator < 0)
        return nullptr;
    CreateBuffer(m_aVertexAllocators[nAllocator], false);
    return GetVertexBuffer(nAllocator);
}

IDirect3DIndexBuffer9* CModelManager::AllocIndices(int nCount, int& nAllocator, int& nFirst)
{
    nAllocator = AllocRange(m_aIndexAllocators, nCount, nFirst);
    if (nAllocator < 0)
        return nullptr;
    CreateBuffer(m_aIndexAllocators[nAllocator], true);
    return GetIndexBuffer(nAllocator);
}

// Accepts any index, including the -1 of a failed allocation, and answers null outside the array.
const CBufferAllocator* CModelManager::GetVertexAllocator(int i) const
{
    return i >= 0 && i < m_aVertexAllocators.GetSize() ? m_aVertexAllocators[i] : nullptr;
}

const CBufferAllocator* CModelManager::GetIndexAllocator(int i) const
{
    return i >= 0 && i < m_aIndexAllocators.GetSize() ? m_aIndexAllocators[i] : nullptr;
}

IDirect3DVertexBuffer9* CModelManager::GetVertexBuffer(int nAllocator) const
{
    const CBufferAllocator* pAllocator = GetVertexAllocator(nAllocator);
    return pAllocator != nullptr ? static_cast<IDirect3DVertexBuffer9*>(pAllocator->GetBuffer()) : nullptr;
}

IDirect3DIndexBuffer9* CModelManager::GetIndexBuffer(int nAllocator) const
{
    const CBufferAllocator* pAllocator = GetIndexAllocator(nAllocator);
    return pAllocator != nullptr ? static_cast<IDirect3DIndexBuffer9*>(pAllocator->GetBuffer()) : nullptr;
}

// Ignores a negative allocator and an empty range, so the results of a failed allocation can be
// passed on without a test.
void CModelManager::QueueVertexFree(int nAllocator, int nFirst, int nCount)
{
    if (nAllocator >= 0 && nCount > 0)
        m_aDeferredVertexFrees.Add(SDeferredFree{nAllocator, nFirst, nCount});
}

void CModelManager::QueueIndexFree(int nAllocator, int nFirst, int nCount)
{
    if (nAllocator >= 0 && nCount > 0)
        m_aDeferredIndexFrees.Add(SDeferredFree{nAllocator, nFirst, nCount});
}

// Entries that name no existing allocator are skipped. The list is emptied at the end, so no range
// is returned twice.
void CModelManager::ReturnRanges(CDynArray<CBufferAllocator*>& aAllocators, CDynArray<SDeferredFree>& aFrees)
{
    for (int i = aFrees.GetSize() - 1; i >= 0; --i)
    {
        const SDeferredFree& range = aFrees[i];
        if (range.m_nAllocator < 0 || range.m_nAllocator >= aAllocators.GetSize())
            continue;
        CBufferAllocator* pAllocator = aAllocators[range.m_nAllocator];
        // The allocator stays (its index is in use) and makes a new buffer on its next request.
        if (pAllocator->Free(range.m_nFirst, range.m_nCount) && pAllocator->ReleaseBuffer() &&
            GetWrapper() != nullptr)
            --GetWrapper()->m_nDeviceBuffers;
    }
    aFrees.RemoveAll();
}

void CModelManager::ReturnDeferredRanges()
{
    ReturnRanges(m_aVertexAllocators, m_aDeferredVertexFrees);
    ReturnRanges(m_aIndexAllocators, m_aDeferredIndexFrees);
}

void CModelManager::UpdateSkyLights()
{
    const CStateClock* pState = GetRunningState();
    UpdateSkyLights(pState != nullptr ? pState->GetDayTime() : 0.0);
}

// The index i is both the body asked of the sky source and the slot it fills, so the slots keep
// the order of CSkyLightSource's enum.
void CModelManager::UpdateSkyLights(double dDayTime)
{
    // Stands before any test of the sky source, so that buffer ranges come back each frame even
    // while no world exists.
    ReturnDeferredRanges();
    // Whole days are taken off to leave 0 up to 24: a day time of 90,000 seconds is 25 hours less
    // one day of 24, so 1 o'clock.
    const float fHour = float(dDayTime / 3600.0 - std::floor(dDayTime / 86400.0) * 24.0);
    for (int i = 0; i < SKY_LIGHTS; ++i)
    {
        SSkyLight& light = m_aSkyLights[i];
        // A slot that is skipped below keeps its old direction and intensity, so a reader must
        // look at m_bEnabled first.
        light.m_bEnabled = false;
        if (m_pSkySource == nullptr)
            continue;
        CVector3 vDirection;
        uint32_t dwColor = 0;
        m_pSkySource->GetCelestialLight(i, fHour, vDirection, dwColor);
        // A low body and a black one cast no shadow light. The mask leaves out the top byte, which
        // is no part of the colour.
        if (vDirection.z <= SKY_LIGHT_MIN_ELEVATION || (dwColor & 0xFFFFFF) == 0)
            continue;
        // At an elevation of 0.6 the factor is (0.6 - 0.2) * 1.25 = 0.5. A white body then has an
        // intensity of 0.5 as well, because the three colour weights add up to 1.
        const float fFactor = (vDirection.z - SKY_LIGHT_MIN_ELEVATION) * SKY_LIGHT_ELEVATION_SCALE;
        const float fRed = float((dwColor >> 16) & 0xFF);
        const float fGreen = float((dwColor >> 8) & 0xFF);
        const float fBlue = float(dwColor & 0xFF);
        const float fIntensity = fFactor * (0.3f * fRed + 0.59f * fGreen + 0.11f * fBlue) / 255.0f;
        if (fIntensity <= 0.0f)
            continue;
        light.m_bEnabled = true;
        light.m_fElevationFactor = fFactor;
        light.m_fIntensity = fIntensity;
        // The source points from the scene to the body; the slot stores the opposite, the way the
        // light travels.
        light.m_vDirection = -vDirection;
    }
}

void CModelManager::OnDeviceLost()
{
    // The shadow targets and the filter's buffers live in the default pool; the read-back
    // surfaces (system memory), the programs and the mesh buffers (managed) survive.
    ReleaseShadowResources();
}

// Releases before it creates, so that a call without a preceding loss, as from Init, leaves no
// second set of targets behind.
void CModelManager::OnDeviceReset()
{
    ReleaseShadowResources();
    CreateShadowResources();
}

void CModelManager::QueueModel(CModel* pModel, bool bLate)
{
    m_pDrawQueue->QueueModel(pModel, bLate);
}

void CModelManager::DrawQueue()
{
    m_pDrawQueue->DrawQueue();
}

// The distance stays squared, so thresholds must be squared before they are compared with it.
// Without a wrapper it is measured from the origin, and the zoom and far planes keep SLodView's
// defaults.
void CModelManager::GetLodView(const CVector3& vPosition, SLodView& view) const
{
    view = SLodView();
    view.m_fMultiplier = m_fLodMultiplier;
    view.m_bDisableLod = m_bDisableLod;
    if (D3DWrapper* pWrapper = GetWrapper())
    {
        view.m_fDistanceSquared = (vPosition - pWrapper->m_vCameraPos).LengthSquared();
        view.m_fFarPlane = pWrapper->m_fFarPlane;
        view.m_fObjectsFar = pWrapper->m_fObjectsFarPlane;
        view.m_fZoom = GetCameraZoom();
    }
    else
        view.m_fDistanceSquared = vPosition.LengthSquared();
}

double CModelManager::GetGameTime() const
{
    const CStateClock* pState = GetRunningState();
    return pState != nullptr ? pState->GetGameTime() : 0.0;
}
