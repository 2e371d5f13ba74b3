/*
 * Checks the records that say where an entity stands on the terrain. The fixture loads the sample
 * area and adds one entity box, which the tests place with Apply and read back with FromEntity;
 * the text and binary tests use the records alone. Expected places are worked out from the
 * landscape's own height and smooth normal, so they follow the terrain and not fixed numbers. The
 * model's base and centre offsets are set on the test host, where the placement also arrives
 * through ApplyEntityPlacement.
 */
#include "WorldTestBed.h"

#include "core/CTextTree.h"
#include "platform/TempFolder.h"
#include "world/CNamedThingPlacement.h"
#include "world/CThingPlacement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// The tolerance applies to each component by itself, not to the distance. strWhat names the case,
// since most calls are made in loops.
void ExpectNear(const CVector3& a, const CVector3& b, float fTolerance, const std::string& strWhat)
{
    EXPECT_NEAR(a.x, b.x, fTolerance) << strWhat;
    EXPECT_NEAR(a.y, b.y, fTolerance) << strWhat;
    EXPECT_NEAR(a.z, b.z, fTolerance) << strWhat;
}

// The arguments follow the order the fields are stored in, with Alt and Head last; the text test
// lists its expected values in another order.
CThingPlacement MakePlacement(float fX, float fY, bool bNorm, float fPhi, float fPsi, float fAlt, float fHead)
{
    CThingPlacement placement;
    placement.m_fX = fX;
    placement.m_fY = fY;
    placement.m_bNorm = bNorm ? 1 : 0;
    placement.m_fPhi = fPhi;
    placement.m_fPsi = fPsi;
    placement.m_fAlt = fAlt;
    placement.m_fHead = fHead;
    return placement;
}

// Binary mode keeps the bytes as they are, so sizes and offsets can be checked. A file that does
// not open gives an empty string.
std::string ReadBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample area's terrain: a plane rising to the east.
class ThingPlacement : public testing::Test
{
protected:
    ThingPlacement()
    {
        m_Bed.LoadSampleArea();
        m_pEntity =
            m_Bed.AddBox("entity", CVector3(10.0f, 10.0f, 10.0f), CVector3(1.0f, 1.0f, 1.0f), cbENTITY);
    }

    float Ground(float fX, float fY) const
    {
        return m_Bed.m_World.m_pLandscape->GetHeight(CVector3(fX, fY, 0.0f));
    }
    CVector3 Normal(float fX, float fY) const
    {
        CVector3 n;
        m_Bed.m_World.m_pLandscape->GetSmoothNormal(n, CVector3(fX, fY, 0.0f));
        return n;
    }
    CWorld& World() { return m_Bed.m_World; }

    // Each test gets a new fixture and so a new bed, which is why offsets set on the host need no
    // resetting.
    CWorldTestBed m_Bed;
    // Held by the world, not by the fixture, so it must not be deleted here.
    CThing* m_pEntity = nullptr;
};

TEST_F(ThingPlacement, ReadsItsKeysFromATextBlockAndMissingOnesAsZero)
{
    struct SCase
    {
        const char* m_pszBlock;
        float m_afExpected[6]; // X, Y, Alt, Head, Phi, Psi
        int32_t m_bNorm;
    };
    const SCase aCases[] = {
        {"X = 12.5\nY = 7\nAlt = 1.25\nHead = 2\nNorm = 1\nPhi = 0.5\nPsi = 0.25\n",
         {12.5f, 7.0f, 1.25f, 2.0f, 0.5f, 0.25f},
         1},
        {"X = 3\n", {3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0},
        {"Alt = high\nNorm = yes\nHead = -1.5\n", {0.0f, 0.0f, 0.0f, -1.5f, 0.0f, 0.0f}, 0},
    };
    CTempFolder folder;
    for (const SCase& c : aCases)
    {
        folder.Write("Block.scen", std::string("Scenery\n{\n") + c.m_pszBlock + "}\n");
        CTextTree tree;
        ASSERT_TRUE(tree.Load((folder / "Block.scen").c_str(), CTextTree::ttREAD));
        // Starts with every field non-zero, so a key missing from the block has to be written as
        // zero and not just left alone. Words in place of numbers, as in the third case, read as
        // zero too.
        CThingPlacement placement = MakePlacement(9.0f, 9.0f, true, 9.0f, 9.0f, 9.0f, 9.0f);
        placement.ReadText(*tree.GetChild("Scenery", 0));
        const float afRead[6] = {placement.m_fX,    placement.m_fY,   placement.m_fAlt,
                                 placement.m_fHead, placement.m_fPhi, placement.m_fPsi};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(afRead[i], c.m_afExpected[i]) << c.m_pszBlock << " field " << i;
        EXPECT_EQ(placement.m_bNorm, c.m_bNorm) << c.m_pszBlock;
    }
}

TEST_F(ThingPlacement, SavesItsFieldsInTheirStoredOrderAndStopsAtAShortRead)
{
    CTempFolder folder;
    const std::string strPath = folder / "Placement.bin";
    CNamedThingPlacement saved;
    // Assigns only the base part of the named record; the name is set on its own.
    static_cast<CThingPlacement&>(saved) = MakePlacement(1.0f, 2.0f, true, 3.0f, 4.0f, 5.0f, 6.0f);
    saved.m_strName = "Lair";
    {
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_WRITE);
        // The qualified call writes the plain form and the next one the named form into the same
        // file, so the reading below has to take them in the same order.
        ASSERT_TRUE(saved.CThingPlacement::SaveLoad(file, true));
        ASSERT_TRUE(saved.SaveLoad(file, true));
        ASSERT_TRUE(file.Close());
    }
    // X, Y, Norm, Phi, Psi, Alt, Head; then the named form: the counted name first.
    const std::string strBytes = ReadBytes(strPath);
    // Seven fields of 4 bytes make 28. The name adds a 4-byte length and the four letters of
    // "Lair" without a terminator, then its fields take 28 again: 64 in all.
    ASSERT_EQ(strBytes.size(), 28u + 8u + 28u);
    const float afOrder[7] = {1.0f, 2.0f, 0.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    for (int i = 0; i < 7; ++i)
    {
        // Norm is stored as an integer, so its slot in the float list is a filler and it is
        // checked separately below.
        if (i == 2)
            continue;
        float f = 0.0f;
        std::memcpy(&f, strBytes.data() + 4 * i, 4);
        EXPECT_EQ(f, afOrder[i]) << "field " << i;
        // The named record's fields begin at 36: the plain record's 28 bytes and the 8 of the
        // name.
        std::memcpy(&f, strBytes.data() + 36 + 4 * i, 4);
        EXPECT_EQ(f, afOrder[i]) << "named field " << i;
    }
    int32_t nWord = 0;
    std::memcpy(&nWord, strBytes.data() + 8, 4);
    EXPECT_EQ(nWord, 1);
    std::memcpy(&nWord, strBytes.data() + 28, 4);
    EXPECT_EQ(nWord, 4);
    EXPECT_EQ(strBytes.substr(32, 4), "Lair");

    {
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_READ);
        CThingPlacement plain;
        CNamedThingPlacement named;
        ASSERT_TRUE(plain.SaveLoad(file, false));
        ASSERT_TRUE(named.SaveLoad(file, false));
        // The cast gives both pointers one type, which the braced list needs.
        for (const CThingPlacement* pLoaded : {&plain, static_cast<CThingPlacement*>(&named)})
        {
            EXPECT_EQ(pLoaded->m_fX, 1.0f);
            EXPECT_EQ(pLoaded->m_fY, 2.0f);
            EXPECT_EQ(pLoaded->m_bNorm, 1);
            EXPECT_EQ(pLoaded->m_fPhi, 3.0f);
            EXPECT_EQ(pLoaded->m_fPsi, 4.0f);
            EXPECT_EQ(pLoaded->m_fAlt, 5.0f);
            EXPECT_EQ(pLoaded->m_fHead, 6.0f);
        }
        EXPECT_TRUE(named.m_strName == "Lair");
    }
    // Twenty bytes hold X, Y, Norm, Phi and Psi, so the read runs out at Alt, the sixth field.
    folder.Write("Short.bin", strBytes.substr(0, 20));
    CBinaryFile file((folder / "Short.bin").c_str(), CBinaryFile::OPEN_READ);
    CThingPlacement loaded;
    EXPECT_FALSE(loaded.SaveLoad(file, false));
}

TEST_F(ThingPlacement, AnUntiltedRecordStandsTheEntityUprightOnTheGroundAtItsHeading)
{
    m_Bed.m_Host.m_fBaseOffset = -1.25f; // the model's base lies 1.25 below its origin
    for (float fHead : {0.0f, 1.0f, -2.5f, 3.14159f})
    {
        // Set before each placement, so the check below shows that Apply clears the flag and not
        // merely that it was never there.
        m_pEntity->m_dwFlags |= tfGROUND_NORMAL;
        MakePlacement(300.0f, 400.0f, false, 0.0f, 0.0f, 0.0f, fHead).Apply(World(), m_pEntity);
        const std::string strCase = "head " + std::to_string(fHead);
        ExpectNear(m_pEntity->m_vPosition, CVector3(300.0f, 400.0f, Ground(300.0f, 400.0f) + 1.25f), 1e-3f,
                   strCase);
        // Row 0 is the entity's x axis, which the heading turns from +x towards +y.
        ExpectNear(m_pEntity->m_mOrientation.GetRow(0), CVector3(std::cos(fHead), std::sin(fHead), 0.0f),
                   1e-5f, strCase);
        ExpectNear(m_pEntity->m_mOrientation.GetRow(2), CVector3(0.0f, 0.0f, 1.0f), 1e-6f, strCase);
        EXPECT_FALSE(m_pEntity->m_dwFlags & tfGROUND_NORMAL) << strCase;
    }
    // The entity was re-filed in the grids through the placement operation.
    EXPECT_EQ(m_Bed.m_Host.m_nPlacements, 4);
    EXPECT_TRUE(m_pEntity->m_dwFlags & tfREGISTERED);
}

TEST_F(ThingPlacement, WithoutTiltTheDirectionOfTiltDoesNotMatterAndNormTakesTheGroundsNormal)
{
    const CVector3 vSlope = Normal(500.0f, 500.0f);
    // On level ground the normal would be vertical and the two halves of the test would expect the
    // same thing.
    ASSERT_LT(vSlope.z, 0.9999f) << "the sample terrain must slope";
    for (bool bNorm : {false, true})
    {
        const CVector3 vUp = bNorm ? vSlope : CVector3(0.0f, 0.0f, 1.0f);
        for (float fPhi : {0.0f, 1.0f, 2.5f, -2.0f})
        {
            // Psi is 0, so there is no lean for Phi to give a direction to, and all four values
            // must give the same up axis.
            MakePlacement(500.0f, 500.0f, bNorm, fPhi, 0.0f, 3.0f, 0.7f).Apply(World(), m_pEntity);
            const std::string strCase =
                std::string(bNorm ? "norm" : "vertical") + ", phi " + std::to_string(fPhi);
            ExpectNear(m_pEntity->m_mOrientation.GetRow(2), vUp, 1e-5f, strCase);
            // The base 3 up along the up axis from the ground point.
            ExpectNear(m_pEntity->m_vPosition, CVector3(500.0f, 500.0f, Ground(500.0f, 500.0f)) + vUp * 3.0f,
                       1e-3f, strCase);
            EXPECT_EQ((m_pEntity->m_dwFlags & tfGROUND_NORMAL) != 0, bNorm) << strCase;
        }
    }
}

TEST_F(ThingPlacement, TiltAltitudeOffsetAndTheCentreOffsetPlaceTheEntity)
{
    const float fPhi = 0.5f, fPsi = 0.3f;
    // Psi leans the up axis away from the vertical and Phi gives the direction of the lean: 0.5
    // and 0.3 make it about (0.26, 0.14, 0.96).
    const CVector3 vUp(std::cos(fPhi) * std::sin(fPsi), std::sin(fPhi) * std::sin(fPsi), std::cos(fPsi));
    const CThingPlacement placement = MakePlacement(200.0f, 300.0f, false, fPhi, fPsi, 2.0f, 0.0f);
    placement.Apply(World(), m_pEntity);
    ExpectNear(m_pEntity->m_mOrientation.GetRow(2), vUp, 1e-5f, "up axis");
    // The altitude of 2 is measured along the leaning axis, so it moves the entity sideways as
    // well as up.
    ExpectNear(m_pEntity->m_vPosition,
               CVector3(200.0f + vUp.x * 2.0f, 300.0f + vUp.y * 2.0f, Ground(200.0f, 300.0f) + vUp.z * 2.0f),
               1e-3f, "tilted base");

    // The ground point moved by the offset.
    placement.Apply(World(), m_pEntity, 10.0f, -5.0f);
    // The ground height is taken at the moved point, 210 and 295, not at the record's own.
    ExpectNear(m_pEntity->m_vPosition,
               CVector3(210.0f + vUp.x * 2.0f, 295.0f + vUp.y * 2.0f, Ground(210.0f, 295.0f) + vUp.z * 2.0f),
               1e-3f, "offset");

    // The centre lies 0.5 along the entity's present x axis from its ground position: the new
    // position keeps that offset, reversed, along the new x axis.
    m_Bed.m_Host.m_vCentreOffset = CVector3(0.5f, 0.0f, 0.0f);
    // The offset is measured against the present axes, so the tilt left by the placements above is
    // removed first.
    m_pEntity->m_mOrientation = CMatrix3();
    // A quarter turn makes the new x axis (0, 1, 0). Half a unit back along it takes y from 300 to
    // 299.5.
    const CThingPlacement upright = MakePlacement(200.0f, 300.0f, false, 0.0f, 0.0f, 0.0f, 1.5707964f);
    upright.Apply(World(), m_pEntity);
    ExpectNear(m_pEntity->m_vPosition, CVector3(200.0f, 299.5f, Ground(200.0f, 300.0f)), 1e-3f,
               "centre offset");
}

TEST_F(ThingPlacement, TheRecordOfAnEntityPutsItBackWhereItStood)
{
    m_Bed.m_Host.m_fBaseOffset = -1.0f;
    struct SCase
    {
        CVector3 m_vAngles; // x, y, z rotations
        float m_fAboveGround;
        bool m_bNorm;
    };
    const SCase aCases[] = {
        {CVector3(0.0f, 0.0f, 0.8f), 0.0f, false},  {CVector3(0.0f, 0.0f, -2.0f), 6.0f, true},
        {CVector3(0.2f, -0.1f, 1.2f), 3.0f, false}, {CVector3(-0.3f, 0.25f, 2.9f), 4.5f, true},
        {CVector3(0.0f, 0.0f, 0.3f), -2.0f, false}, // sunk into the ground
    };
    for (const SCase& c : aCases)
    {
        CMatrix3 mOrientation;
        mOrientation.SetAngles(c.m_vAngles.x, c.m_vAngles.y, c.m_vAngles.z);
        // The 1.0 makes up for the base offset of -1, so for an upright entity m_fAboveGround is
        // the height of its base over the ground.
        const CVector3 vPosition(600.0f, 450.0f, Ground(600.0f, 450.0f) + 1.0f + c.m_fAboveGround);
        m_pEntity->m_vPosition = vPosition;
        m_pEntity->m_mOrientation = mOrientation;
        // The flag is set or cleared each time, because the same entity still carries the one from
        // the case before.
        if (c.m_bNorm)
            m_pEntity->m_dwFlags |= tfGROUND_NORMAL;
        else
            m_pEntity->m_dwFlags &= ~static_cast<uint32_t>(tfGROUND_NORMAL);

        CThingPlacement placement;
        placement.FromEntity(World(), m_pEntity);
        EXPECT_EQ(placement.m_bNorm, c.m_bNorm ? 1 : 0);
        // The heading is read from the x axis laid flat, so a tilt does not stop it from being
        // compared.
        EXPECT_NEAR(placement.m_fHead, std::atan2(mOrientation.m01, mOrientation.m00), 1e-5f);
        placement.Apply(World(), m_pEntity);
        const std::string strCase =
            "angles " + std::to_string(c.m_vAngles.z) + ", " + std::to_string(c.m_fAboveGround);
        ExpectNear(m_pEntity->m_vPosition, vPosition, 2e-3f, strCase);
        for (int i = 0; i < 3; ++i)
            ExpectNear(m_pEntity->m_mOrientation.GetRow(i), mOrientation.GetRow(i), 1e-4f,
                       strCase + " row " + std::to_string(i));
    }
}

TEST_F(ThingPlacement, TheRecordOfAPlacedEntityIsTheRecordItWasPlacedBy)
{
    // The round trip the other way: a record places the entity, and the record read from it has to
    // match. The cases pair both values of Norm with and without a lean.
    const CThingPlacement aRecords[] = {
        MakePlacement(250.0f, 700.0f, false, 0.0f, 0.0f, 0.0f, 1.0f),
        MakePlacement(400.0f, 300.0f, true, 0.0f, 0.0f, 2.5f, -1.0f),
        MakePlacement(800.0f, 120.0f, false, 1.2f, 0.4f, 1.0f, 2.0f),
        MakePlacement(120.0f, 800.0f, true, -2.0f, 0.2f, 3.0f, 0.5f),
    };
    m_Bed.m_Host.m_fBaseOffset = -0.75f;
    for (const CThingPlacement& record : aRecords)
    {
        record.Apply(World(), m_pEntity);
        CThingPlacement read;
        read.FromEntity(World(), m_pEntity);
        const std::string strCase = "record at " + std::to_string(record.m_fX);
        EXPECT_NEAR(read.m_fX, record.m_fX, 2e-3f) << strCase;
        EXPECT_NEAR(read.m_fY, record.m_fY, 2e-3f) << strCase;
        EXPECT_NEAR(read.m_fAlt, record.m_fAlt, 2e-3f) << strCase;
        EXPECT_NEAR(read.m_fHead, record.m_fHead, 1e-4f) << strCase;
        EXPECT_EQ(read.m_bNorm, record.m_bNorm) << strCase;
        EXPECT_NEAR(read.m_fPsi, record.m_fPsi, 1e-3f) << strCase;
        // Without a lean Phi has no meaning, so the value read back is compared only when Psi is
        // above zero.
        if (record.m_fPsi > 0.0f)
        {
            EXPECT_NEAR(read.m_fPhi, record.m_fPhi, 1e-3f) << strCase;
        }
    }
}
} // namespace
