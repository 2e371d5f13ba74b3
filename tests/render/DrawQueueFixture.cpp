/*
 * Builds mesh entries in memory and sets up a device, a model manager and a camera so that tests
 * can draw them through a queue and read the pixels. A test makes its parts, packs them into an
 * entry, writes that to the private geometry folder, and then creates a model by the entry's name;
 * the writing has to come first. The constructor hangs the window, wrapper, manager and state on
 * the shared application object, and the destructor takes them off again in an order that matters.
 * Drawing and reading back are separate steps, so several frames can be compared.
 */
#include "DrawQueueFixture.h"

#include "GeometryFixture.h"
#include "TextureFixtures.h"
#include "platform/Window.h"
#include "support/BackBuffer.h"
#include "support/TestSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace GeometryFormat;

// Writes the sections in the order the reader expects: header, all vertices, all indices, part
// table, nodes. The two leading counts are totals over the parts, while the part table repeats
// each part's share. Two strips of two rows have 6 vertices and 12 indices each, so the totals are
// 12 and 24. Indices are copied as they are, local to their part.
std::string MakeMeshEntry(const std::vector<SPartSpec>& aParts)
{
    std::vector<uint8_t> d;
    // The bounds are fixed and do not follow the parts. They fit the strip, which spans z 0 to 2
    // around the centre (0, 0, 1) with its corners about 1.12 away; a larger part would stick out
    // of them.
    SMeshHeader header{};
    header.m_dwVersion = MESH_VERSION;
    header.m_fRadius = 1.5f;
    header.m_vCenter = CVector3(0, 0, 1);
    header.m_vHalfExtents = CVector3(1.0f, 1.0f, 1.0f);
    AppendBytes(d, &header, sizeof(header));
    uint32_t nVertices = 0;
    uint32_t nIndices = 0;
    for (const SPartSpec& part : aParts)
    {
        nVertices += uint32_t(part.m_aVertices.size());
        nIndices += uint32_t(part.m_anIndices.size());
    }
    AppendU32(d, nVertices);
    for (const SPartSpec& part : aParts)
        AppendBytes(d, part.m_aVertices.data(), part.m_aVertices.size() * sizeof(SMeshVertex));
    AppendU32(d, nIndices);
    for (const SPartSpec& part : aParts)
        for (uint16_t n : part.m_anIndices)
            AppendU16(d, n);
    AppendU32(d, uint32_t(aParts.size()));
    for (const SPartSpec& part : aParts)
    {
        AppendU32(d, part.m_dwFlags);
        AppendU32(d, uint32_t(part.m_aVertices.size()));
        AppendU32(d, uint32_t(part.m_anIndices.size()));
        AppendString(d, part.m_sTexture);
        AppendU32(d, uint32_t(part.m_anPalette.size()));
        for (uint16_t n : part.m_anPalette)
            AppendU16(d, n);
    }
    // This count must agree with the two nodes appended next.
    AppendU32(d, 2);
    AppendTwoBoneNodes(d);
    // A section that is absent still needs its zero count, or the reader would run past the end.
    for (int i = 0; i < 5; ++i) // footprint, surface, outline, marked points, contours: none
        AppendU32(d, 0);
    // The length is passed because the data contains zero bytes, at which a plain C string would
    // end.
    return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

// Expects nRows from 1 up to 32767: zero would divide by zero, and beyond that the highest index,
// 2 * nRows + 1, no longer fits 16 bits. Four rows give z 0, 0.5, 1, 1.5 and 2 with weights 1, 1,
// 0.5, 0 and 0. An odd number has no row at z 1, so no vertex is shared half and half.
SPartSpec MakeStripPart(int nRows, const std::vector<uint16_t>& anPalette)
{
    SPartSpec part;
    part.m_anPalette = anPalette;
    // With a one-entry palette both bone bytes are 0, since a 1 would point past its end.
    const uint8_t nSecond = anPalette.size() > 1 ? 1 : 0;
    for (int r = 0; r <= nRows; ++r)
    {
        const float z = 2.0f * float(r) / float(nRows);
        // Weight of bone byte 0: all of it below z 1, none above, half at z 1.
        const float fWeight = z < 1.0f - 1e-4f ? 1.0f : (z > 1.0f + 1e-4f ? 0.0f : 0.5f);
        for (int c = 0; c < 2; ++c)
        {
            SMeshVertex v{};
            v.m_vPosition = CVector3(c == 0 ? -0.5f : 0.5f, 0.0f, z);
            v.m_fWeight = fWeight;
            v.m_anBones[0] = 0;
            v.m_anBones[1] = nSecond;
            const CVector3 vNormal(c == 0 ? -0.4f : 0.3f, -1.0f, 0.25f * float(r) - 0.5f);
            // Lighting needs unit normals; y is always -1 before scaling, so the length cannot be
            // zero.
            v.m_vNormal = vNormal * (1.0f / std::sqrt(vNormal.LengthSquared()));
            v.m_fU = float(c);
            v.m_fV = z * 0.5f;
            part.m_aVertices.push_back(v);
        }
    }
    for (int r = 0; r < nRows; ++r)
    {
        const uint16_t n = uint16_t(r * 2);
        // The first row gives triangles 0, 2, 1 and 1, 2, 3, which share the edge 1-2 and wind the
        // same way.
        for (uint16_t i :
             {n, uint16_t(n + 2), uint16_t(n + 1), uint16_t(n + 1), uint16_t(n + 2), uint16_t(n + 3)})
            part.m_anIndices.push_back(i);
    }
    return part;
}

// Hands out the indices that GetLight accepts, starting at 0 and cut at nMax: with three lights
// and room for two, it writes 0 and 1 and returns 2.
int CTestLightTable::GetLightsForOwner(const CModelOwner*, CVector3& vAmbient, int32_t* pnLights,
                                       int nMax) const
{
    vAmbient = m_vAmbient;
    const int nCount = std::min(int(m_aLights.size()), nMax);
    for (int i = 0; i < nCount; ++i)
        pnLights[i] = i;
    return nCount;
}

// An index outside the list gives null. The pointer leads into m_aLights, so it holds only until a
// test changes that list.
const SModelLight* CTestLightTable::GetLight(int32_t nIndex) const
{
    return nIndex >= 0 && size_t(nIndex) < m_aLights.size() ? &m_aLights[size_t(nIndex)] : nullptr;
}

CDrawQueueFixture::CDrawQueueFixture(bool bNullDevice) : m_App(bNullDevice)
{
    if (!bNullDevice)
    {
        Platform::SWindowDesc desc;
        desc.m_sCaption = "draw queue";
        desc.m_nClientWidth = BACK_BUFFER_WIDTH;
        desc.m_nClientHeight = BACK_BUFFER_HEIGHT;
        desc.m_bVisible = false;
        m_App.m_pApp->m_pWindow = new Platform::CWindow;
        // EXPECT and not ASSERT, because ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(m_App.m_pApp->m_pWindow->Create(desc));
    }
    // The size has to be in the settings before the wrapper is created.
    m_App.Settings().SetInt("Graphics/ScreenWidth", BACK_BUFFER_WIDTH);
    m_App.Settings().SetInt("Graphics/ScreenHeight", BACK_BUFFER_HEIGHT);
    m_pWrapper = m_App.CreateWrapper();
    m_pDevice = m_pWrapper->m_pDevice;
    // The texture of every part: 0x80 grey, which the texture stage's doubling turns into the
    // lighting itself.
    const std::vector<uint8_t> tga = TextureFixtures::MakeSolidTga(4, 4, 32, 0xFF808080u);
    m_Textures.Write("midgrey.tga", std::string(tga.begin(), tga.end()));
    const std::string sData = GetTestDataFolder();
    m_pWrapper->OpenTexturePack((sData + "/Textures.res").c_str(), m_Textures.Path().c_str());
    m_pWrapper->m_nFogMode = D3DFOG_LINEAR;
    m_pWrapper->m_dwFogColor = 0xFF306090;

    m_pManager = new CModelManager;
    m_App.m_pApp->m_pModelManager = m_pManager;
    m_pManager->OpenGeometryPack((m_Geometry / "missing.res").c_str(), nullptr, m_Geometry.Path().c_str());
    m_App.m_pApp->m_pState = &m_State;
    m_State.SkipTime(1.0);

    const CVector3 vRest(0, 0, 1);
    // Both keys keep "Weapon" at its rest place one unit up and differ only in the angle, 0 and a
    // quarter turn, so the bone turns on the spot.
    WriteEntry("bend.anm", MakeClipEntry(2.0f, {{"Weapon",
                                                 0,
                                                 {MakeKey(vRest, CVector3(0, 1, 0), 0.0f),
                                                  MakeKey(vRest, CVector3(0, 1, 0), float(M_PI / 2))}}}));
    // From 3 units away, 90 degrees across shows x -3 to 3 at the strip, about 21 pixels to a
    // unit.
    LookAlongY(CVector3(0.0f, -3.0f, 1.0f), 0.5f, 100.0f);
}

void CDrawQueueFixture::WriteEntry(const std::string& sName, const std::string& sData)
{
    m_Geometry.Write(sName, sData);
}

CDrawQueueFixture::~CDrawQueueFixture()
{
    // m_State is a member and is destroyed before m_App, which would otherwise keep a pointer to
    // it.
    m_App.m_pApp->m_pState = nullptr;
    delete m_pManager;
    m_App.m_pApp->m_pModelManager = nullptr;
    // The device goes before its window.
    delete m_App.m_pApp->m_pD3DWrapper;
    m_App.m_pApp->m_pD3DWrapper = nullptr;
    delete m_App.m_pApp->m_pWindow;
    m_App.m_pApp->m_pWindow = nullptr;
}

CModel* CDrawQueueFixture::Create(const std::string& sMesh, CModelOwner* pOwner)
{
    // The description is kept in a deque because adding to its end leaves earlier elements where
    // they are; models made before hold on to their addresses.
    SModelDescription& description = m_aDescriptions.emplace_back();
    description.m_strName = sMesh.c_str();
    SModelVariant& variant = description.m_aVariants.emplace_back();
    variant.m_aMeshSets.emplace_back().m_aLevels.emplace_back().m_strMesh = sMesh.c_str();
    SAnimationDescription& animation = variant.m_aAnimations.emplace_back();
    // Bend plays the animation by this id.
    animation.m_nId = 1;
    animation.m_strClip = "bend.anm";
    return m_pManager->CreateModel(&description, &variant, pOwner != nullptr ? pOwner : &m_Owner);
}

void CDrawQueueFixture::Bend(CModel* pModel)
{
    pModel->PlayAnimation(1, 1.5f, 0.0f, CModel::pfONCE);
    pModel->SetAnimationWeight(1, 1.0f);
    // An update of zero time works out the pose without moving the animation on.
    pModel->Update(0.0f, 0.0f, nullptr);
}

// The rows are right-handed, forward times left being up, so world +x lies on the right of the
// picture.
void CDrawQueueFixture::LookAlongY(const CVector3& vEye, float fNear, float fFar)
{
    CMatrix3 axes;
    axes.SetRow(0, CVector3(0.0f, 1.0f, 0.0f));  // forward
    axes.SetRow(1, CVector3(-1.0f, 0.0f, 0.0f)); // left
    axes.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));  // up
    m_pWrapper->SetViewFromCamera(vEye, axes);
    // SetProjection takes the far distance before the near one, the reverse of this method's own
    // parameters.
    m_pWrapper->SetProjection(90.0f, -1.0f, fFar, fNear);
}

void CDrawQueueFixture::DrawFrame(CModelDrawQueue& queue, D3DCOLOR dwClear)
{
    // With culling off the strip shows from both sides, whichever way its triangles wind.
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, dwClear, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    queue.DrawQueue();
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
}

std::vector<D3DCOLOR> CDrawQueueFixture::ReadBackBuffer()
{
    Support::SPicture picture = Support::ReadBackBuffer(m_pDevice);
    // A picture of the wrong size is replaced by zeros of the right size, so tests can index by
    // row and column and fail on the colours without reading out of range.
    if (picture.m_nWidth != uint32_t(BACK_BUFFER_WIDTH) || picture.m_nHeight != uint32_t(BACK_BUFFER_HEIGHT))
        return std::vector<D3DCOLOR>(size_t(BACK_BUFFER_WIDTH) * BACK_BUFFER_HEIGHT, 0);
    return std::move(picture.m_aPixels);
}
