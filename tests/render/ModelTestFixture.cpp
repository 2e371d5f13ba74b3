#include "ModelTestFixture.h"

#include "GeometryFixture.h"

using namespace GeometryFormat;

namespace
{

std::string ToString(const std::vector<uint8_t>& data)
{
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

} // namespace

SAnimationKey MakeKey(const CVector3& vTranslation, const CVector3& vAxis, float fAngle)
{
    SAnimationKey key{};
    const float s = std::sin(fAngle * 0.5f);
    key.m_afRotation[0] = vAxis.x * s;
    key.m_afRotation[1] = vAxis.y * s;
    key.m_afRotation[2] = vAxis.z * s;
    key.m_afRotation[3] = std::cos(fAngle * 0.5f);
    key.m_vTranslation = vTranslation;
    return key;
}

std::string MakeClipEntry(float fLength, const std::vector<STrackData>& aTracks)
{
    std::vector<uint8_t> d;
    AppendU32(d, ANIMATION_VERSION);
    AppendFloat(d, fLength);
    AppendU32(d, uint32_t(aTracks.size()));
    for (const STrackData& track : aTracks)
    {
        AppendString(d, track.m_sNode);
        AppendI32(d, 0);
        AppendI32(d, track.m_nLayer);
        AppendI32(d, int32_t(track.m_aKeys.size()));
        for (const SAnimationKey& key : track.m_aKeys)
            AppendBytes(d, &key, sizeof(key));
    }
    return ToString(d);
}

std::string MakeTwoBoneMeshEntry(int nExtraNodes)
{
    std::vector<uint8_t> d;
    SMeshHeader header{};
    header.m_dwVersion = MESH_VERSION;
    header.m_fRadius = 1.5f;
    header.m_vCenter = CVector3(0, 0, 1);
    header.m_vHalfExtents = CVector3(0.5f, 0.5f, 1.0f);
    header.m_fBaseOffset = 0.25f;
    AppendBytes(d, &header, sizeof(header));

    // Two vertices on the root, one on "Weapon", one halfway between them.
    const SMeshVertex aVertices[4] = {
        MakeFixtureVertex(0.5f, 0, 0, 1, 0, 0), MakeFixtureVertex(-0.5f, 0, 0, 1, 0, 0),
        MakeFixtureVertex(0, 0, 2, 0, 0, 1), MakeFixtureVertex(0, 0.5f, 1, 0.5f, 0, 1)};
    AppendU32(d, 4);
    AppendBytes(d, aVertices, sizeof(aVertices));
    AppendU32(d, 6);
    for (uint16_t n : {0, 1, 2, 1, 2, 3})
        AppendU16(d, n);
    AppendU32(d, 1);
    AppendU32(d, 0);
    AppendU32(d, 4);
    AppendU32(d, 6);
    AppendString(d, "default.tga");
    AppendU32(d, 2);
    AppendU16(d, 0);
    AppendU16(d, 1);

    AppendU32(d, uint32_t(2 + nExtraNodes));
    AppendTwoBoneNodes(d);
    for (int i = 0; i < nExtraNodes; ++i)
    {
        AppendString(d, "Extra" + std::to_string(i));
        AppendI32(d, i + 1);
        AppendTranslation(d, 0, 0, float(i + 2));
        AppendTranslation(d, 0, 0, 1);
    }
    for (int i = 0; i < 5; ++i) // footprint, surface, outline, marked points, contours: none
        AppendU32(d, 0);
    return ToString(d);
}

CModelFixture::CModelFixture() : m_pManager(new CModelManager)
{
    m_App.m_pApp->m_pModelManager = m_pManager;
    // No pack: every entry is a loose file of the geometry folder.
    m_pManager->OpenGeometryPack((m_Geometry / "missing.res").c_str(), nullptr, m_Geometry.Path().c_str());

    const CVector3 vRest(0, 0, 1);
    WriteEntry("twobone.geo", MakeTwoBoneMeshEntry());
    WriteEntry("walk.anm",
               MakeClipEntry(1.0f, {{"Bip01",
                                     0,
                                     {MakeKey(CVector3(0, 0, 0)), MakeKey(CVector3(0.25f, 0, -0.1f)),
                                      MakeKey(CVector3(0.5f, 0, 0)), MakeKey(CVector3(0.75f, 0, -0.1f))}},
                                    {"Weapon", 0, {MakeKey(vRest)}}}));
    WriteEntry("bend.anm", MakeClipEntry(2.0f, {{"Weapon",
                                                 0,
                                                 {MakeKey(vRest, CVector3(0, 1, 0), 0.0f),
                                                  MakeKey(vRest, CVector3(0, 1, 0), float(M_PI / 2))}}}));
    WriteEntry("overlay.anm",
               MakeClipEntry(1.0f, {{"Weapon", 3, {MakeKey(vRest, CVector3(1, 0, 0), float(M_PI / 2))}}}));
    WriteEntry("static.anm", MakeClipEntry(0.0f, {{"Bip01", 0, {MakeKey(CVector3(0, 0, 0.5f))}}}));
    WriteEntry("idle.anm",
               MakeClipEntry(1.0f, {{"Bip01", 0, {MakeKey(CVector3())}}, {"Weapon", 0, {MakeKey(vRest)}}}));
    WriteEntry("events.anm", MakeClipEntry(1.0f, {{"Bip01", 0, {MakeKey(CVector3())}}}));

    m_Description.m_strName = "TwoBone";
    SModelVariant& variant = m_Description.m_aVariants.emplace_back();
    variant.m_aMeshSets.emplace_back().m_aLevels.emplace_back().m_strMesh = "TwoBone.geo";
    const char* apClips[] = {"walk.anm", "bend.anm", "overlay.anm", "static.anm", "idle.anm", "events.anm"};
    for (uint32_t i = 0; i < 6; ++i)
    {
        SAnimationDescription& animation = variant.m_aAnimations.emplace_back();
        animation.m_nId = i + 1;
        animation.m_strClip = apClips[i];
    }
    auto addEvent = [&](uint32_t nEventId, float fTime, bool bOnce, int nEffect, int nBone, float fStop)
    {
        SAnimationEvent& event = m_Description.m_aEvents.emplace_back();
        event.m_nEventId = nEventId;
        event.m_fTime = fTime;
        event.m_nAnimationId = taEVENTS;
        event.m_nEffectIndex = nEffect;
        event.m_nBoneId = nBone;
        event.m_fStopTime = fStop;
        event.m_bOnce = bOnce ? 1 : 0;
    };
    addEvent(1, 0.0f, false, 0, 0, 0.0f);
    addEvent(2, 0.25f, true, 0, 0, 0.0f);
    addEvent(0, 0.5f, false, 7, 26, 0.75f);
}

CModelFixture::~CModelFixture()
{
    // Before the description the templates point into.
    delete m_pManager;
    m_App.m_pApp->m_pModelManager = nullptr;
}

CModel* CModelFixture::Create(CModelOwner* pOwner)
{
    return m_pManager->CreateModel(&m_Description, &m_Description.m_aVariants[0], pOwner ? pOwner : &m_Owner);
}

void ExpectMatrixNear(const SMatrix34& a, const SMatrix34& b, float fTolerance)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], fTolerance) << "element " << i << ", " << j;
}
