// Clip entries: the tracks and keys of a valid entry, key lookup over the length, and refusal of
// damaged entries without a read outside them.

#include "GeometryFixture.h"
#include "render/CModelAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// Builds a clip entry in memory, reads it through ReadExact and checks either the getters or the
// load error. Damaged entries come from the same valid fixture, cut short or with one named field
// replaced. Replacement values are 32-bit words, so a float field goes in as its bit pattern. Each
// test builds its own clips and fixtures, and no state passes between tests.
uint32_t FloatBits(float f)
{
    uint32_t n = 0;
    // Copying the bytes keeps the exact pattern, NaN included, where a numeric conversion would
    // change the value.
    std::memcpy(&n, &f, 4);
    return n;
}

} // namespace

TEST(CModelAnimation, ReadsTracksLayersAndKeys)
{
    const SGeometryFixture fixture = MakeClipFixture();
    CModelAnimation clip;
    ASSERT_TRUE(ReadExact(clip, fixture.m_anData)) << clip.GetLoadError();
    EXPECT_EQ(clip.GetVersion(), GeometryFormat::ANIMATION_VERSION);
    EXPECT_EQ(clip.GetEntrySize(), fixture.m_anData.size());
    EXPECT_FLOAT_EQ(clip.GetLength(), 1.0f);
    // Fatal on a mismatch, since the lines below index tracks 0 and 1.
    ASSERT_EQ(clip.GetTrackCount(), 2);
    const SAnimationTrack& root = clip.GetTracks()[0];
    EXPECT_EQ(root.m_strName, "Bip01");
    EXPECT_EQ(root.m_nUnused, 7);
    ASSERT_EQ(root.m_aKeys.size(), 2u);
    EXPECT_FLOAT_EQ(root.m_aKeys[1].m_vTranslation.x, 2.0f);
    EXPECT_EQ(clip.GetTracks()[1].m_nLayer, 3);
    EXPECT_EQ(clip.FindTrack("weapon"), 1);
    EXPECT_EQ(clip.FindTrack("Center"), -1);
}

TEST(CModelAnimation, KeysAreSpacedEvenlyOverTheLength)
{
    SAnimationTrack track;
    track.m_aKeys.resize(4);
    struct SCase
    {
        float m_fLength;
        float m_fTime;
        int m_nKey;
    };
    // Four keys over 2.0 last 0.5 each: 0.49 is still key 0, 0.5 starts key 1, and 1.99 / 0.5 =
    // 3.98 gives key 3. Time 2.0 would come out as key 4, so the last key holds from there on.
    // 1e30 checks that a quotient too large for an int also ends at the last key.
    const SCase aCases[] = {
        {2.0f, 0.0f, 0},  {2.0f, 0.49f, 0}, {2.0f, 0.5f, 1},  {2.0f, 1.99f, 3}, {2.0f, 2.0f, 3},
        {2.0f, 50.0f, 3}, {2.0f, -1.0f, 0}, {2.0f, 1e30f, 3}, {0.0f, 1.0f, 0}, // a static pose
        {-1.0f, 1.0f, 0},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(CModelAnimation::GetKeyIndex(track, c.m_fLength, c.m_fTime), c.m_nKey)
            << c.m_fLength << " " << c.m_fTime;
    // One key holds over the whole length.
    track.m_aKeys.resize(1);
    for (float fTime : {0.0f, 0.3f, 0.999f, 1.0f})
        EXPECT_EQ(CModelAnimation::GetKeyIndex(track, 1.0f, fTime), 0);
}

TEST(CModelAnimation, RefusesAMeshEntryAndEveryTruncation)
{
    CModelAnimation clip;
    EXPECT_FALSE(ReadExact(clip, MakeMeshFixture().m_anData));
    EXPECT_STREQ(clip.GetLoadError(), "not an animation entry");

    const SGeometryFixture fixture = MakeClipFixture();
    // Starts with an empty entry and stops one byte short of the whole one, which is valid.
    for (size_t n = 0; n < fixture.m_anData.size(); ++n)
    {
        CModelAnimation cut;
        // The cut bytes get a vector of their own, so a read past the cut leaves that vector
        // instead of finding the rest of the entry.
        EXPECT_FALSE(ReadExact(
            cut, std::vector<uint8_t>(fixture.m_anData.begin(), fixture.m_anData.begin() + ptrdiff_t(n))))
            << "cut at " << n;
        EXPECT_EQ(cut.GetTrackCount(), 0);
    }
}

TEST(CModelAnimation, RefusesDamagedFields)
{
    struct SCase
    {
        const char* m_pField;
        uint32_t m_nValue;
        const char* m_pError;
    };
    const char* const cszBadLength = "length is neither 0 nor a normal positive number";
    // The two oversized key counts fail differently: 0xFFFFFFFF is -1 as a signed number and
    // counts as no keys, while 0x7FFFFFFF stays positive and fails against the entry's size.
    const SCase aCases[] = {
        {"version", 0x20030303, "not an animation entry"},
        {"length", FloatBits(std::numeric_limits<float>::quiet_NaN()), cszBadLength},
        {"length", FloatBits(std::numeric_limits<float>::infinity()), cszBadLength},
        {"length", FloatBits(std::numeric_limits<float>::denorm_min()), cszBadLength},
        {"length", FloatBits(std::numeric_limits<float>::min() / 2.0f), cszBadLength},
        {"length", FloatBits(-1.0f), cszBadLength},
        {"trackCount", 0x10000000, "track count runs past the end of the entry"},
        {"track0.layer", 4, "track blend layer outside 0..3"},
        {"track1.layer", 7, "track blend layer outside 0..3"},
        {"track0.layer", 0xFFFFFFFF, "track blend layer outside 0..3"},
        {"track0.keyCount", 0, "track without keys"},
        {"track1.keyCount", 0xFFFFFFFF, "track without keys"},
        {"track0.keyCount", 5, "track keys run past the end of the entry"},
        {"track1.keyCount", 0x7FFFFFFF, "track keys run past the end of the entry"},
        // A name longer than the entry reads empty and the name's bytes are read as what follows
        // it: "on" and two zero bytes make the layer.
        {"track1.nameLength", 0x7FFFFFFF, "track blend layer outside 0..3"},
    };
    const SGeometryFixture fixture = MakeClipFixture();
    for (const SCase& c : aCases)
    {
        CModelAnimation clip;
        EXPECT_FALSE(ReadExact(clip, fixture.With(c.m_pField, c.m_nValue)))
            << c.m_pField << " = " << c.m_nValue;
        EXPECT_STREQ(clip.GetLoadError(), c.m_pError) << c.m_pField << " = " << c.m_nValue;
        // A refusal at the second track must not leave the first one behind.
        EXPECT_EQ(clip.GetTrackCount(), 0);
    }
}

TEST(CModelAnimation, TakesAStaticPoseAndEveryNormalPositiveLength)
{
    const SGeometryFixture fixture = MakeClipFixture();
    // min() is the smallest normal float, the lower edge of the accepted positive lengths.
    for (float fLength : {0.0f, -0.0f, std::numeric_limits<float>::min(), 1e30f})
    {
        CModelAnimation clip;
        EXPECT_TRUE(ReadExact(clip, fixture.With("length", FloatBits(fLength)))) << fLength;
        // Negative zero compares equal to zero, so this holds whichever sign is stored.
        EXPECT_EQ(clip.GetLength(), fLength);
    }
}

TEST(CModelAnimation, ReferenceCountDeletesAtZero)
{
    // Made with one reference; the last Release deletes (the sanitizer reports a leak otherwise).
    CModelAnimation* pClip = new CModelAnimation;
    EXPECT_EQ(pClip->GetRefCount(), 1);
    pClip->AddRef();
    // Takes the count from 2 back to 1, so the clip is still alive for the next check.
    pClip->Release();
    EXPECT_EQ(pClip->GetRefCount(), 1);
    // The pointer dangles after this, so the count can't be checked again.
    pClip->Release();
}
