// The reader of the "Model" and "Effects" blocks of a unit, on small unit blocks.

#include "units/CModelDescriptionReader.h"

#include "core/CTextTree.h"
#include "platform/TempFolder.h"
#include "render/SModelDescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// The tests write the expected animation ids out as numbers instead of asking the reader for them,
// so a changed numbering in the reader fails here rather than passing unnoticed.
constexpr uint32_t IDLE = 65537;
constexpr uint32_t WALK = 65538;
constexpr uint32_t RUN = 65539;
constexpr uint32_t ATTACK1 = 65552;
constexpr uint32_t CATCH1 = 65609;
constexpr uint32_t SWALLOW1 = 65619;
// Pi / 180. Angles are given in degrees in the unit text and held in radians in the description:
// 30 becomes about 0.5236.
constexpr float DEGREE = 0.017453292f;

// Known effects and clips without an effect list or a geometry pack.
class CTestReader : public CModelDescriptionReader
{
public:
    // The base class gets null for both pointers; the two overrides below answer the effect and
    // clip lookups from a few fixed names instead.
    CTestReader() : CModelDescriptionReader(nullptr, nullptr) {}

protected:
    // The match is exact, including case. A missing name and an unknown one both give -1, so a
    // test can't tell from the index alone which of the two happened.
    int GetEffectIndex(const char* pName) const override
    {
        // This must come before the comparisons: strcmp on a null pointer is undefined.
        if (pName == nullptr)
            return -1;
        if (std::strcmp(pName, "Smoke.fir") == 0)
            return 3;
        if (std::strcmp(pName, "Spark.fir") == 0)
            return 5;
        return -1;
    }
    // Only one clip has a length, 2 seconds. For any other name the result is false and fLength
    // keeps its old value, which is how the tests play a clip that can't be measured. pClip must
    // not be null.
    bool GetClipLength(const char* pClip, float& fLength) const override
    {
        if (std::strcmp(pClip, "aim-h.anm") != 0)
            return false;
        fLength = 2.0f;
        return true;
    }
};

// GoogleTest builds a new fixture for each test, so no test sees the folder or the reader of
// another. Within one test, Read may be called repeatedly; each call writes the same file name and
// starts with a new tree and a new description.
class ModelReader : public ::testing::Test
{
protected:
    // Reads sUnit as the content of a "Unit" block.
    SModelDescription Read(const std::string& sUnit)
    {
        // The line breaks around sUnit keep its first and last lines apart from the braces, so a
        // test may pass a single line or a whole block.
        m_Temp.Write("unit.dat", "Unit\n{\n" + sUnit + "\n}\n");
        CTextTree tree;
        SModelDescription description;
        // ASSERT_TRUE can't be used here because it returns without a value, and this function
        // returns a description. A failed load is therefore reported with the parser's message and
        // the function goes on.
        EXPECT_TRUE(tree.Load((m_Temp / "unit.dat").c_str(), CTextTree::ttREAD)) << tree.GetLastError();
        // If the block isn't found, the description stays as constructed, and the checks of the
        // calling test run against an empty one.
        if (const CTextTreeNode* pUnit = tree.GetChild("Unit", 0))
            m_Reader.ReadUnit(*pUnit, description);
        // The tree is destroyed on return, so the description must own its strings. The tests read
        // mesh, clip and bone names long after the tree is gone.
        return description;
    }

    CTempFolder m_Temp;
    CTestReader m_Reader;
};

// Distances pair with meshes by position, not by line. A mesh without a distance gets 1e10, a
// surplus distance is dropped, and repeated lines of one key act as a single list.
TEST_F(ModelReader, MeshDistancesBelongToTheMeshesInOrder)
{
    // In the first case a gets 60, b gets 150 and c, left without a value, gets 1e10. In the
    // fourth, the two Mesh lines form the list a, b and the two MeshDistance lines the list 5, 7.
    // The last case still yields a mesh set, but one without levels.
    struct
    {
        const char* pszMeshSet;
        std::vector<float> afDistances;
    } const aCases[] = {
        {"Mesh = a, b, c\nMeshDistance = 60, 150", {60.0f, 150.0f, 1e10f}},
        {"Mesh = a, b", {1e10f, 1e10f}},
        {"Mesh = a\nMeshDistance = 20, 30, 40", {20.0f}},
        {"Mesh = a\nMesh = b\nMeshDistance = 5\nMeshDistance = 7", {5.0f, 7.0f}},
        {"MeshDistance = 5", {}},
    };
    for (const auto& c : aCases)
    {
        const SModelDescription d = Read(std::string("Model { MeshSet {\n") + c.pszMeshSet + "\n} }");
        // ASSERT stops the test here, before the element access below would read past the end of
        // an empty vector.
        ASSERT_EQ(d.m_aVariants.size(), 1u) << c.pszMeshSet;
        const std::vector<SLevelDescription>& aLevels = d.m_aVariants[0].m_aMeshSets.at(0).m_aLevels;
        ASSERT_EQ(aLevels.size(), c.afDistances.size()) << c.pszMeshSet;
        for (size_t i = 0; i < aLevels.size(); ++i)
        {
            EXPECT_EQ(aLevels[i].m_fDistance, c.afDistances[i]) << c.pszMeshSet << ", level " << i;
            EXPECT_FALSE(aLevels[i].m_bTweening);
        }
    }
}

// The word Tweening in the mesh list stands for a level of its own and takes the next unused
// Tweening block. It also uses up a place in the distances: the levels are a, first block, b,
// second block, so 10 and 20 go to a and the first block, and the other two get 1e10.
TEST_F(ModelReader, TweeningValuesTakeTheTweeningBlocksInTurn)
{
    const SModelDescription d = Read(R"(
Model
{
    MeshSet
    {
        Mesh = a, Tweening, b, Tweening
        MeshDistance = 10, 20
        Tweening
        {
            BaseMesh = "base1.geo"
            TweeningParameter { Type = "headwidth"  Mesh1 = "thin.geo"  Mesh2 = "wide.geo"  Bone = Head, Neck }
            TweeningParameter { Type = "Wiggle" }
        }
        Tweening { BaseMesh = "base2.geo" }
    }
})");
    const std::vector<SLevelDescription>& aLevels = d.m_aVariants.at(0).m_aMeshSets.at(0).m_aLevels;
    ASSERT_EQ(aLevels.size(), 4u);
    EXPECT_EQ(aLevels[0].m_strMesh, "a");
    EXPECT_EQ(aLevels[0].m_fDistance, 10.0f);
    EXPECT_TRUE(aLevels[1].m_bTweening);
    // A tweening level leaves the plain mesh name empty; its mesh is in m_strBaseMesh.
    EXPECT_TRUE(aLevels[1].m_strMesh.IsEmpty());
    EXPECT_EQ(aLevels[1].m_strBaseMesh, "base1.geo");
    EXPECT_EQ(aLevels[1].m_fDistance, 20.0f);
    ASSERT_EQ(aLevels[1].m_aTweens.size(), 2u);
    // The type name is matched whatever its case. An unknown type still makes an entry, with id 0,
    // which is why two entries are expected above.
    EXPECT_EQ(aLevels[1].m_aTweens[0].m_nId, 2);
    EXPECT_EQ(aLevels[1].m_aTweens[0].m_strFirstMesh, "thin.geo");
    EXPECT_EQ(aLevels[1].m_aTweens[0].m_strSecondMesh, "wide.geo");
    ASSERT_EQ(aLevels[1].m_aTweens[0].m_aBoneNames.size(), 2u);
    EXPECT_EQ(aLevels[1].m_aTweens[0].m_aBoneNames[1], "Neck");
    EXPECT_EQ(aLevels[1].m_aTweens[1].m_nId, 0); // not a tweening kind
    EXPECT_EQ(aLevels[2].m_strMesh, "b");
    EXPECT_EQ(aLevels[2].m_fDistance, 1e10f);
    EXPECT_TRUE(aLevels[3].m_bTweening);
    EXPECT_EQ(aLevels[3].m_strBaseMesh, "base2.geo");
    EXPECT_EQ(aLevels[3].m_fDistance, 1e10f);
}

// With more Tweening words than blocks, the first word takes the block. The second still makes a
// level marked as tweening, so code that uses levels must be ready for an empty base mesh.
TEST_F(ModelReader, ATweeningValueWithoutItsBlockHasNoBaseMesh)
{
    const SModelDescription d =
        Read("Model { MeshSet { Mesh = Tweening, Tweening\nTweening { BaseMesh = x } } }");
    const std::vector<SLevelDescription>& aLevels = d.m_aVariants.at(0).m_aMeshSets.at(0).m_aLevels;
    ASSERT_EQ(aLevels.size(), 2u);
    EXPECT_EQ(aLevels[0].m_strBaseMesh, "x");
    EXPECT_TRUE(aLevels[1].m_bTweening);
    EXPECT_TRUE(aLevels[1].m_strBaseMesh.IsEmpty());
}

// The first set gives none of the selectors and so shows their defaults: 1 for the hit points,
// building progress and resource, 0 for the body upgrade and -1 for the effects.
TEST_F(ModelReader, MeshSetSelectorsAndDamageEffects)
{
    const SModelDescription d = Read(R"(
Model
{
    MeshSet { Mesh = whole }
    MeshSet
    {
        Mesh = broken
        RelativeHP = 0.5
        BuildingProgress = 0.25
        BodyUpgrade = 2
        Resource = 0.75
        DamageEffect = "Smoke.fir"
        MissileDamageEffect = "Unknown.fir"
    }
})");
    const std::vector<SMeshSetDescription>& aSets = d.m_aVariants.at(0).m_aMeshSets;
    ASSERT_EQ(aSets.size(), 2u);
    EXPECT_EQ(aSets[0].m_fRelativeHP, 1.0f);
    EXPECT_EQ(aSets[0].m_fBuildingProgress, 1.0f);
    EXPECT_EQ(aSets[0].m_nBodyUpgrade, 0);
    EXPECT_EQ(aSets[0].m_fResource, 1.0f);
    EXPECT_EQ(aSets[0].m_nDamageEffect, -1);
    EXPECT_EQ(aSets[0].m_nMissileDamageEffect, -1);
    // The fractions used here, 0.5, 0.25 and 0.75, are exact in binary, so an exact comparison
    // holds.
    EXPECT_EQ(aSets[1].m_fRelativeHP, 0.5f);
    EXPECT_EQ(aSets[1].m_fBuildingProgress, 0.25f);
    EXPECT_EQ(aSets[1].m_nBodyUpgrade, 2);
    EXPECT_EQ(aSets[1].m_fResource, 0.75f);
    EXPECT_EQ(aSets[1].m_nDamageEffect, 3);
    // The test reader doesn't know this effect name, so the result is the same -1 as for a set
    // that names no effect.
    EXPECT_EQ(aSets[1].m_nMissileDamageEffect, -1);
}

// Walk comes before Idle although the text has them the other way round. Run has two values and
// Attack1 two lines, so both are left out entirely; neither falls back to its first clip.
TEST_F(ModelReader, AnimationKeysComeInReverseTableOrderAndOnlyWhenGivenOnce)
{
    const SModelDescription d = Read(R"(
Model
{
    MeshSet { Mesh = m }
    Idle = "idle.anm"
    Walk = "walk.anm"
    Run = "run1.anm", "run2.anm"
    Attack1 = "a.anm"
    Attack1 = "b.anm"
    idle = "lower.anm"
    Idel = "typo.anm"
    Exclusive = "walk", "Jump"
})");
    const std::vector<SAnimationDescription>& aAnimations = d.m_aVariants.at(0).m_aAnimations;
    // The keys are compared with their case: "idle" is neither a second Idle, which would have
    // removed that animation, nor an entry of its own. The misspelt key is passed over without an
    // error.
    ASSERT_EQ(aAnimations.size(), 2u);
    EXPECT_EQ(aAnimations[0].m_nId, WALK);
    EXPECT_EQ(aAnimations[0].m_strClip, "walk.anm");
    // Unlike the keys, the names listed under Exclusive match in any case, so "walk" marks Walk.
    // "Jump" names an animation this model lacks and adds nothing.
    EXPECT_TRUE(aAnimations[0].m_bExclusive);
    EXPECT_EQ(aAnimations[1].m_nId, IDLE);
    EXPECT_EQ(aAnimations[1].m_strClip, "idle.anm");
    EXPECT_FALSE(aAnimations[1].m_bExclusive);
    for (const SAnimationDescription& animation : aAnimations)
    {
        EXPECT_EQ(animation.m_dwFlags, 0u);
        EXPECT_NE(animation.m_nId, RUN);
    }
}

// A value counts only if its key appears once with one value. The second model breaks this in both
// ways: Reflection has two lines, the others have two values on one line.
TEST_F(ModelReader, VariantValuesAreReadOnlyWhenGivenOnce)
{
    const SModelDescription d = Read(R"(
Model { MeshSet { Mesh = m }  Scale = "2"  Reflection = "0.5"  Bump = "1"  Color = "1; 2; 3" }
Model { MeshSet { Mesh = m }  Scale = "2", "3"  Reflection = "0.5"  Reflection = "0.7"  Bump = "1", "1"  Color = "4", "5" }
Model { MeshSet { Mesh = m } }
)");
    ASSERT_EQ(d.m_aVariants.size(), 3u);
    EXPECT_EQ(d.m_aVariants[0].m_fScale, 2.0f);
    EXPECT_EQ(d.m_aVariants[0].m_fReflection, 0.5f);
    EXPECT_TRUE(d.m_aVariants[0].m_bBump);
    // The three parts are packed with the first one highest: 1 x 65536 + 2 x 256 + 3 = 0x010203. A
    // model without a usable colour has -1.
    EXPECT_EQ(d.m_aVariants[0].m_nColor, 0x010203);
    // The second and third models must look alike: a value given twice leaves the same default as
    // one not given at all.
    for (size_t i = 1; i < 3; ++i)
    {
        EXPECT_EQ(d.m_aVariants[i].m_fScale, 1.0f) << i;
        EXPECT_EQ(d.m_aVariants[i].m_fReflection, 0.0f) << i;
        EXPECT_FALSE(d.m_aVariants[i].m_bBump) << i;
        EXPECT_EQ(d.m_aVariants[i].m_nColor, -1) << i;
    }
}

// The three blocks cover a throwing window with a horizontal axis, another kind with a vertical
// axis, and a throwing window with only a vertical axis. Type and WithAnimation match in any case.
TEST_F(ModelReader, AWindowTargetingAimsWithinOneAnimation)
{
    const SModelDescription d = Read(R"(
Model
{
    MeshSet { Mesh = m }
    Attack1 = "attack.anm"
    Targeting
    {
        Type = "throw"
        WithAnimation = "attack1"
        StartFrame = 15
        CenterFrame = 30
        StopFrame = 45
        Horizontal = "aim-h.anm"
        HorizontalStart = 30
        HorizontalEnd = -30
    }
    Targeting
    {
        Type = "Attack"
        WithAnimation = "Attack1"
        Vertical = "aim-v.anm"
        VerticalStart = -10
        VerticalEnd = 20
    }
    Targeting
    {
        Type = "THROW"
        Vertical = "aim-v2.anm"
    }
})");
    const SModelVariant& v = d.m_aVariants.at(0);
    ASSERT_EQ(v.m_aControllers.size(), 3u);
    const SControllerDescription& window = v.m_aControllers[0];
    EXPECT_EQ(window.m_nKind, SControllerDescription::ckWINDOW);
    EXPECT_EQ(window.m_dwFlags, uint32_t(SControllerDescription::cfHORIZONTAL));
    EXPECT_EQ(window.m_nAnimationId, ATTACK1);
    // Frames become seconds at 30 per second: 15, 30 and 45 give 0.5, 1 and 1.5.
    EXPECT_FLOAT_EQ(window.m_fStartTime, 0.5f);
    EXPECT_FLOAT_EQ(window.m_fCenterTime, 1.0f);
    EXPECT_FLOAT_EQ(window.m_fStopTime, 1.5f);
    // Aiming clips have no named id. They're numbered from 65580 in the order read, and the count
    // runs on across the blocks of a model: 65580, 65581 and 65582 for the three here.
    EXPECT_EQ(window.m_Horizontal.m_nAnimationId, 65580u);
    EXPECT_FLOAT_EQ(window.m_Horizontal.m_fStartAngle, 30 * DEGREE);
    EXPECT_FLOAT_EQ(window.m_Horizontal.m_fEndAngle, -30 * DEGREE);

    // A kind other than 1 and 2 keeps its code and reads only the axes; it is not a window.
    const SControllerDescription& other = v.m_aControllers[1];
    EXPECT_EQ(other.m_nKind, 3);
    // The second block does name Attack1, yet its id stays 0, because WithAnimation is read for
    // windows and not for this kind.
    EXPECT_EQ(other.m_nAnimationId, 0u);
    EXPECT_EQ(other.m_dwFlags, uint32_t(SControllerDescription::cfVERTICAL));
    EXPECT_EQ(other.m_Vertical.m_nAnimationId, 65581u);
    EXPECT_FLOAT_EQ(other.m_Vertical.m_fStartAngle, -10 * DEGREE);
    EXPECT_FLOAT_EQ(other.m_Vertical.m_fEndAngle, 20 * DEGREE);
    EXPECT_EQ(v.m_aControllers[2].m_Vertical.m_nAnimationId, 65582u);

    // The aiming animations follow the named ones; a throwing window's horizontal one is marked,
    // or its vertical one when it has no horizontal one.
    ASSERT_EQ(v.m_aAnimations.size(), 4u);
    EXPECT_EQ(v.m_aAnimations[0].m_nId, ATTACK1);
    EXPECT_EQ(v.m_aAnimations[1].m_nId, 65580u);
    EXPECT_EQ(v.m_aAnimations[1].m_strClip, "aim-h.anm");
    EXPECT_TRUE(v.m_aAnimations[1].m_bThrowTargeting);
    EXPECT_EQ(v.m_aAnimations[2].m_nId, 65581u);
    EXPECT_FALSE(v.m_aAnimations[2].m_bThrowTargeting);
    // No coupling here: the horizontal clip belongs to a different block, and a vertical animation
    // is coupled only to the horizontal one of its own block.
    EXPECT_EQ(v.m_aAnimations[2].m_nCoupledId, 0u);
    EXPECT_EQ(v.m_aAnimations[3].m_strClip, "aim-v2.anm");
    EXPECT_TRUE(v.m_aAnimations[3].m_bThrowTargeting);
}

// The eight directions take 65580 to 65587, the axes 65588 and 65589, and the Look block 65590.
// The centre clip uses the id of the animation named by AnimationName and so takes no number.
TEST_F(ModelReader, ADirectionalTargetingNumbersItsAnimationsFrom65580)
{
    const std::string sModel = R"(
Model
{
    MeshSet { Mesh = m }
    Targeting
    {
        Type = "Blend"
        LeftUp = "lu.anm"  Up = "u.anm"  RightUp = "ru.anm"  Left = "l.anm"
        Right = "r.anm"  LeftDown = "ld.anm"  Down = "d.anm"  RightDown = "rd.anm"
        AnimationName = "idle"
        Center = "centre.anm"
        HorizontalStart = 45
        HorizontalEnd = -45
        VerticalStart = 10
        VerticalEnd = 20, 30
        Horizontal = "aim-h.anm"
        Vertical = "aim-v.anm"
        Correction { Animation = "walk"  Horizontal = "90"  Vertical = "-90" }
        Correction { Animation = "Unknown" }
    }
    Targeting { Type = "Look"  Horizontal = "look.anm" }
}
)";
    // The same model twice gives two variants with equal expectations, which shows that the
    // numbering starts again at 65580 for each model.
    const SModelDescription d = Read(sModel + sModel);
    ASSERT_EQ(d.m_aVariants.size(), 2u);
    for (const SModelVariant& v : d.m_aVariants)
    {
        ASSERT_EQ(v.m_aControllers.size(), 2u);
        const SControllerDescription& c = v.m_aControllers[0];
        EXPECT_EQ(c.m_nKind, SControllerDescription::ckDIRECTIONAL);
        EXPECT_EQ(c.m_nAnimationId, IDLE);
        for (int i = 0; i < SControllerDescription::cdCOUNT; ++i)
            EXPECT_EQ(c.m_anDirectional[i], 65580u + uint32_t(i)) << i;
        EXPECT_EQ(c.m_dwFlags,
                  uint32_t(SControllerDescription::cfHORIZONTAL | SControllerDescription::cfVERTICAL));
        EXPECT_EQ(c.m_Horizontal.m_nAnimationId, 65588u);
        EXPECT_EQ(c.m_Vertical.m_nAnimationId, 65589u);
        EXPECT_FLOAT_EQ(c.m_Horizontal.m_fStartAngle, 45 * DEGREE);
        EXPECT_FLOAT_EQ(c.m_Vertical.m_fStartAngle, 10 * DEGREE);
        // Given twice: not read as a directional angle, but the vertical axis takes its first value.
        EXPECT_FLOAT_EQ(c.m_Vertical.m_fEndAngle, 20 * DEGREE);
        ASSERT_EQ(c.m_aCorrections.size(), 2u);
        EXPECT_EQ(c.m_aCorrections[0].m_nAnimationId, WALK);
        EXPECT_FLOAT_EQ(c.m_aCorrections[0].m_fHorizontal, 90 * DEGREE);
        EXPECT_FLOAT_EQ(c.m_aCorrections[0].m_fVertical, -90 * DEGREE);
        // A correction for an unknown animation is kept with id 0 and zero angles, so the list has
        // as many entries as the text has blocks.
        EXPECT_EQ(c.m_aCorrections[1].m_nAnimationId, 0u);
        EXPECT_EQ(c.m_aCorrections[1].m_fHorizontal, 0.0f);
        EXPECT_EQ(v.m_aControllers[1].m_Horizontal.m_nAnimationId, 65590u);

        // Directions, the centre, then the two axes; the second block's axis last.
        ASSERT_EQ(v.m_aAnimations.size(), 12u);
        EXPECT_EQ(v.m_aAnimations[0].m_strClip, "lu.anm");
        EXPECT_EQ(v.m_aAnimations[7].m_strClip, "rd.anm");
        EXPECT_EQ(v.m_aAnimations[7].m_nId, 65587u);
        EXPECT_EQ(v.m_aAnimations[8].m_nId, IDLE);
        EXPECT_EQ(v.m_aAnimations[8].m_strClip, "centre.anm");
        EXPECT_EQ(v.m_aAnimations[9].m_nId, 65588u);
        const SAnimationDescription& vertical = v.m_aAnimations[10];
        EXPECT_EQ(vertical.m_nId, 65589u);
        // The vertical animation refers to the horizontal one by id. The angle crosses zero at 45
        // / (45 + 45), half of the clip's 2 seconds.
        EXPECT_EQ(vertical.m_nCoupledId, 65588u);
        // The horizontal clip lasts 2 s from +45 to -45 degrees: it aims straight at 1 s.
        EXPECT_FLOAT_EQ(vertical.m_fCouplingFactor, 1.0f * 2.0f * 0.5f);
        EXPECT_EQ(v.m_aAnimations[11].m_strClip, "look.anm");
        // Only throwing windows mark their aiming animation, and this block is of the Blend kind.
        EXPECT_FALSE(v.m_aAnimations[9].m_bThrowTargeting);
    }
}

// The factor needs the moment at which the horizontal clip aims straight ahead. The first case has
// no clip length; the other two have no sweep, so start / (start - end) would divide by zero. Each
// falls back to 1.
TEST_F(ModelReader, CouplingWithoutAMeasurableHorizontalClipIsOne)
{
    struct
    {
        const char* pszHorizontal;
        const char* pszAngles;
    } const aCases[] = {
        {"missing.anm", "HorizontalStart = \"30\"  HorizontalEnd = \"-30\""},
        {"aim-h.anm", ""}, // equal start and end: no time of the clip aims straight
        {"aim-h.anm", "HorizontalStart = \"10\"  HorizontalEnd = \"10\""},
    };
    for (const auto& c : aCases)
    {
        const SModelDescription d =
            Read(std::string("Model { MeshSet { Mesh = m }\nTargeting { Type = \"Throw\"  Horizontal = \"") +
                 c.pszHorizontal + "\"  Vertical = \"v.anm\"  " + c.pszAngles + " } }");
        const std::vector<SAnimationDescription>& aAnimations = d.m_aVariants.at(0).m_aAnimations;
        // The horizontal animation comes first and the vertical second; the factor is stored on
        // the vertical one.
        ASSERT_EQ(aAnimations.size(), 2u);
        EXPECT_EQ(aAnimations[1].m_fCouplingFactor, 1.0f) << c.pszHorizontal << " " << c.pszAngles;
    }
}

// Type chooses the animation id, and Frame becomes seconds as for the targeting windows: 15 gives
// 0.5 and 45 gives 1.5. The bone names "catch" and "EYES" are both found as spelt here, whereas an
// Effects entry below finds no bone for "weapon".
TEST_F(ModelReader, CatchAndSwallowAnimations)
{
    const SModelDescription d = Read(R"(
Model
{
    MeshSet { Mesh = m }
    Catch { Type = "catch1"  Animation = "catch.anm"  Frame = "15"  PredatorBone = "catch"  PreyBone = "EYES" }
    Swallow { Type = "Swallow1"  Animation = "swallow.anm"  Frame = "45" }
})");
    const std::vector<SAnimationDescription>& aAnimations = d.m_aVariants.at(0).m_aAnimations;
    ASSERT_EQ(aAnimations.size(), 2u);
    EXPECT_EQ(aAnimations[0].m_nId, CATCH1);
    EXPECT_EQ(aAnimations[0].m_strClip, "catch.anm");
    EXPECT_TRUE(aAnimations[0].m_bCatch);
    EXPECT_FLOAT_EQ(aAnimations[0].m_fFrameTime, 0.5f);
    EXPECT_EQ(aAnimations[0].m_nPredatorBone, 40);
    EXPECT_EQ(aAnimations[0].m_nPreyBone, 33);
    EXPECT_EQ(aAnimations[1].m_nId, SWALLOW1);
    EXPECT_TRUE(aAnimations[1].m_bSwallow);
    EXPECT_FALSE(aAnimations[1].m_bCatch);
    EXPECT_FLOAT_EQ(aAnimations[1].m_fFrameTime, 1.5f);
}

// Walk stands first in the text but its event comes last, since events follow the animation table
// from its start, while the named animations of a model come in reverse. The entry with the
// misspelt name makes no event, which leaves three.
TEST_F(ModelReader, EffectEntriesBecomeEffectEvents)
{
    const SModelDescription d = Read(R"(
Model { MeshSet { Mesh = m } }
Effects
{
    Walk { Bone = "Weapon"  Effect = "Spark.fir" }
    Idle { Bone = "Weapon"  Effect = "Smoke.fir"  Frame = "15"  StopFrame = "30"  Once = "0" }
    Idle { Bone = "weapon"  Frame = "1", "2"  StopFrame = "3", "4"  Once = "0", "0" }
    Idel { Bone = "Weapon" }
}
)");
    ASSERT_EQ(d.m_aEvents.size(), 3u);
    // In the order of the animation table, each name's entries in file order.
    const SAnimationEvent& first = d.m_aEvents[0];
    EXPECT_EQ(first.m_nEventId, 0u);
    EXPECT_EQ(first.m_nAnimationId, IDLE);
    EXPECT_EQ(first.m_fTime, 0.5f);
    EXPECT_FLOAT_EQ(first.m_fStopTime, 1.0f);
    EXPECT_EQ(first.m_bOnce, 0);
    EXPECT_EQ(first.m_nEffectIndex, 3);
    EXPECT_EQ(first.m_nBoneId, 26);
    // Values given twice count as absent; the bone name must match exactly.
    const SAnimationEvent& second = d.m_aEvents[1];
    EXPECT_EQ(second.m_nAnimationId, IDLE);
    // These are the defaults: start at 0, stop at 1e20, play once, no effect and bone 0.
    EXPECT_EQ(second.m_fTime, 0.0f);
    EXPECT_EQ(second.m_fStopTime, 1e20f);
    EXPECT_EQ(second.m_bOnce, 1);
    EXPECT_EQ(second.m_nEffectIndex, -1);
    EXPECT_EQ(second.m_nBoneId, 0);
    EXPECT_EQ(d.m_aEvents[2].m_nAnimationId, WALK);
    EXPECT_EQ(d.m_aEvents[2].m_nEffectIndex, 5);
    EXPECT_EQ(d.m_aEvents[2].m_fStopTime, 1e20f);
    EXPECT_EQ(d.m_aEvents[2].m_bOnce, 1);
}

// Inside a mesh set only HealthEffect makes an event; the Idle entry beside it is ignored, so two
// events remain. The last digit of 0x11002 is the set's index among the model's sets, counted from
// 0: the third set has 2. Reordering the sets changes the id.
TEST_F(ModelReader, MeshSetEffectsPlayUnderTheirSetsIdAndComeFirst)
{
    const SModelDescription d = Read(R"(
Model
{
    MeshSet { Mesh = a }
    MeshSet { Mesh = b }
    MeshSet
    {
        Mesh = c
        Effects { HealthEffect { Bone = "Center"  Effect = "Smoke.fir" }  Idle { Bone = "Center" } }
    }
}
Effects { Idle { Bone = "Weapon" } }
)");
    ASSERT_EQ(d.m_aEvents.size(), 2u);
    EXPECT_EQ(d.m_aEvents[0].m_nAnimationId, 0x11002u);
    EXPECT_EQ(d.m_aEvents[0].m_nBoneId, 77);
    EXPECT_EQ(d.m_aEvents[0].m_nEffectIndex, 3);
    EXPECT_EQ(d.m_aEvents[1].m_nAnimationId, IDLE);
}

// Two Effects blocks cancel each other, both inside a mesh set and at unit level; the first one
// isn't used in their place.
TEST_F(ModelReader, EffectsGivenTwiceAreNotRead)
{
    const SModelDescription d = Read(R"(
Model { MeshSet { Mesh = "a"  Effects { HealthEffect { Bone = Weapon } }  Effects { HealthEffect { Bone = Weapon } } } }
Effects { Idle { Bone = "Weapon" } }
Effects { Walk { Bone = "Weapon" } }
)");
    EXPECT_TRUE(d.m_aEvents.empty());
}

// Missing Model and Effects blocks are no error: the lists simply stay empty, so code that uses
// them must not assume a first variant.
TEST_F(ModelReader, AUnitWithoutModelsHasNoVariants)
{
    const SModelDescription d = Read("Type = Nothing");
    EXPECT_TRUE(d.m_aVariants.empty());
    EXPECT_TRUE(d.m_aEvents.empty());
}

} // namespace
