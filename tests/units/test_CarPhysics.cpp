// The test car's physics: the controls (steering rates, pedals and brakes), the body's sub-steps
// and its landing, putting it back on its wheels, driving in the sample area, its saved section,
// and the dust of a hard landing in a game kept until the process ends.

#include "LifeGame.h"

#include "app/CApp.h"
#include "control/CInput.h"
#include "core/CBinaryFile.h"
#include "core/CDynArray.h"
#include "effects/CFire.h"
#include "effects/CFireSettings.h"
#include "effects/CTorch.h"
#include "platform/InputDevices.h"
#include "platform/TempFolder.h"
#include "support/TestGame.h"
#include "things/CUpdateManager.h"
#include "units/CCarPhysics.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
constexpr float DEGREE = 3.14159265f / 180.0f;

float WheelAngle(const SWheel& wheel)
{
    return std::acos(std::clamp(wheel.m_vForward.Dot(wheel.m_vBaseForward), -1.0f, 1.0f));
}

// The controls work on a car without an owner: its body stands still and faces +x.
TEST(CarControls, ThePedalsPushBrakeOrCancel)
{
    struct SCase
    {
        const char* m_pszName;
        bool m_bForward, m_bBackward;
        float m_fSpeed; // along the body's forward axis
        float m_fForce;
        bool m_bBraking;
    };
    const SCase aCases[] = {
        {"neither", false, false, 0.0f, 0.0f, false},
        {"both", true, true, 0.0f, 0.0f, false},
        {"both while rolling", true, true, 10.0f, 0.0f, false},
        {"forward at rest", true, false, 0.0f, 6000.0f, false},
        {"backward at rest", false, true, 0.0f, -5000.0f, false},
        {"forward at half the top speed", true, false, 50.0f * CCarPhysics::KMH, 3000.0f, false},
        {"forward past the top speed", true, false, 120.0f * CCarPhysics::KMH, 0.0f, false},
        {"backward rolling back slowly", false, true, -25.0f * CCarPhysics::KMH, -2500.0f, false},
        {"backward rolling ahead slowly", false, true, 3.0f,
         -5000.0f * (1.0f - 3.0f / (100.0f * CCarPhysics::KMH)), false},
        {"backward rolling ahead at 20 km/h brakes", false, true, CCarPhysics::BRAKE_SPEED, 0.0f, true},
        {"forward rolling back at 30 km/h brakes", true, false, -30.0f * CCarPhysics::KMH, 0.0f, true},
    };
    for (const SCase& c : aCases)
    {
        CCarPhysics car;
        car.SetOwner(nullptr);
        car.SetForward(c.m_bForward);
        car.SetBackward(c.m_bBackward);
        car.m_vVelocity = CVector3(c.m_fSpeed, 0.0f, 0.0f);
        car.Update(0.0f);
        EXPECT_EQ(car.m_bBraking != 0, c.m_bBraking) << c.m_pszName;
        EXPECT_NEAR(car.GetEngineForce(), c.m_fForce, 1.0f) << c.m_pszName;
    }
}

TEST(CarControls, TheSteeringTurnsReturnsAndStopsAtTheCentre)
{
    // At 108 km/h the rate factor is 1: one per second to the side, five back against the held key,
    // four when let go. At rest it is 2.
    struct SCase
    {
        const char* m_pszName;
        float m_fStart;
        bool m_bLeft, m_bRight;
        float m_fSpeed;
        float m_fAfter; // after 0.1 s
    };
    const SCase aCases[] = {
        {"left from the centre", 0.0f, true, false, 30.0f, 0.1f},
        {"left at rest", 0.0f, true, false, 0.0f, 0.2f},
        {"right from the centre", 0.0f, false, true, 30.0f, -0.1f},
        {"let go from the left", 1.0f, false, false, 30.0f, 0.6f},
        {"let go from the right", -1.0f, false, false, 30.0f, -0.6f},
        {"let go at rest", 1.0f, false, false, 0.0f, 0.2f},
        {"right against the left", 1.0f, false, true, 30.0f, 0.5f},
        {"left against the right", -1.0f, true, false, 30.0f, -0.5f},
        {"let go near the centre stops there", 0.1f, false, false, 30.0f, 0.0f},
        {"held against near the centre stops there", -0.2f, true, false, 30.0f, 0.0f},
        {"both keys hold it", 0.5f, true, true, 30.0f, 0.1f},
        {"no further than full left", 0.95f, true, false, 0.0f, 1.0f},
    };
    for (const SCase& c : aCases)
    {
        CCarPhysics car;
        car.SetOwner(nullptr);
        car.m_fSteering = c.m_fStart;
        car.SetSteerLeft(c.m_bLeft);
        car.SetSteerRight(c.m_bRight);
        car.m_vVelocity = CVector3(c.m_fSpeed, 0.0f, 0.0f);
        car.Update(0.1f);
        EXPECT_NEAR(car.m_fSteering, c.m_fAfter, 1e-5f) << c.m_pszName;
    }
}

TEST(CarControls, OnlyTheFrontWheelsTurnAndNoMoreThan35Degrees)
{
    CCarPhysics car;
    car.SetOwner(nullptr);
    ASSERT_EQ(car.GetWheelCount(), 4);
    car.SetSteerLeft(true);
    for (int i = 0; i < 30; ++i)
        car.Update(0.1f);
    EXPECT_EQ(car.m_fSteering, 1.0f);
    EXPECT_NEAR(WheelAngle(car.GetWheel(0)), 35.0f * DEGREE, 1e-4f);
    EXPECT_NEAR(WheelAngle(car.GetWheel(1)), 35.0f * DEGREE, 1e-4f);
    // Turned to the left: the rolling direction leans towards +y.
    EXPECT_GT(car.GetWheel(0).m_vForward.y, 0.0f);
    EXPECT_EQ(WheelAngle(car.GetWheel(2)), 0.0f);
    EXPECT_EQ(WheelAngle(car.GetWheel(3)), 0.0f);
    car.SetSteerLeft(false);
    car.SetSteerRight(true);
    for (int i = 0; i < 30; ++i)
        car.Update(0.1f);
    EXPECT_EQ(car.m_fSteering, -1.0f);
    EXPECT_NEAR(WheelAngle(car.GetWheel(1)), 35.0f * DEGREE, 1e-4f);
    EXPECT_LT(car.GetWheel(1).m_vForward.y, 0.0f);
}

// The car in the sample area, where the ground is.
class CarPhysics : public CLifeGame
{
protected:
    static constexpr float X = 300.0f, Y = 300.0f;

    CEntity* SpawnCar()
    {
        CEntity* pCar = Spawn("Car", -1, CVector3(X, Y, 0.0f));
        EXPECT_NE(pCar, nullptr);
        EXPECT_TRUE(pCar == nullptr || pCar->m_pPhysics != nullptr);
        return pCar != nullptr && pCar->m_pPhysics != nullptr ? pCar : nullptr;
    }
    // The lowest clearance of the body's corners above the ground.
    static float LowestCorner(const CEntity& car)
    {
        float fLowest = 1e9f;
        const CVector3* pPoints = CPhysics::GetCollisionPoints();
        for (int i = 0; i < CPhysics::COLLISION_POINT_COUNT; ++i)
        {
            const CVector3 w = car.m_vOrigin + pPoints[i] * car.m_mOrientation;
            fLowest = std::min(fLowest, w.z - CEntity::OnGround(w).z);
        }
        return fLowest;
    }
    // A place where the ground within 8 units varies by less than 0.1.
    static bool FindLevelGround(CVector3& vPlace)
    {
        for (float y = 100.0f; y < 900.0f; y += 16.0f)
            for (float x = 100.0f; x < 900.0f; x += 16.0f)
            {
                float fLow = 1e9f, fHigh = -1e9f;
                for (float dy = -8.0f; dy <= 8.0f; dy += 4.0f)
                    for (float dx = -8.0f; dx <= 8.0f; dx += 4.0f)
                    {
                        const float z = CEntity::OnGround(CVector3(x + dx, y + dy, 0.0f)).z;
                        fLow = std::min(fLow, z);
                        fHigh = std::max(fHigh, z);
                    }
                if (fHigh - fLow < 0.1f)
                {
                    vPlace = CEntity::OnGround(CVector3(x, y, 0.0f));
                    return true;
                }
            }
        return false;
    }
    static void Drive(CEntity& car, int nSteps)
    {
        for (int i = 0; i < nSteps; ++i)
            car.Update(0.1f, 0.1f);
    }
};

TEST_F(CarPhysics, ACarUnitGetsItsPhysicsWithFourWheelsAndTheFastUpdate)
{
    CEntity* pCar = SpawnCar();
    ASSERT_NE(pCar, nullptr);
    EXPECT_EQ(pCar->m_pPhysics->GetOwner(), pCar);
    EXPECT_EQ(pCar->m_pPhysics->GetWheelCount(), 4);
    EXPECT_NE(pCar->m_dwEntityFlags & efFAST_UPDATE, 0u);
    CEntity* pBox = Spawn("Box", -1, CVector3(X + 20.0f, Y, 0.0f));
    ASSERT_NE(pBox, nullptr);
    EXPECT_EQ(pBox->m_pPhysics, nullptr);
}

TEST_F(CarPhysics, AFallingBodyStopsItsSubStepWhereItMeetsTheGround)
{
    // A bare body (no wheels) just above the ground, falling fast: a whole sub-step would take its
    // corners 0.05 into the ground; the contact ends the sub-step on the ground instead.
    CEntity* pBox = Spawn("Box", -1, CVector3(X, Y, 0.0f));
    ASSERT_NE(pBox, nullptr);
    CPhysics body;
    body.SetOwner(pBox);
    const CVector3 vGround = CEntity::OnGround(CVector3(X, Y, 0.0f));
    pBox->ApplyPlacement(vGround + CVector3(0.0f, 0.0f, 20.0f), CMatrix3());
    const float fHeightAbove = LowestCorner(*pBox);
    pBox->ApplyPlacement(pBox->m_vOrigin - CVector3(0.0f, 0.0f, fHeightAbove - 0.05f), CMatrix3());
    body.m_vVelocity = CVector3(0.0f, 0.0f, -10.0f);
    body.Update(0.1f);
    EXPECT_EQ(body.GetLastSubSteps(), 10);
    EXPECT_GT(LowestCorner(*pBox), -0.02f);
    EXPECT_LT(LowestCorner(*pBox), 0.05f);
    // The landing took most of the fall out of the body.
    EXPECT_GT(body.m_vVelocity.z, -5.0f);
}

TEST_F(CarPhysics, AnUpdateRunsTenSubStepsOfATenthAndNoneWithoutTime)
{
    CEntity* pBox = Spawn("Box", -1, CVector3(X, Y, 0.0f));
    ASSERT_NE(pBox, nullptr);
    CPhysics body;
    body.SetOwner(pBox);
    pBox->ApplyPlacement(pBox->m_vOrigin + CVector3(0.0f, 0.0f, 200.0f), CMatrix3());
    const float fStart = pBox->m_vOrigin.z;
    body.Update(0.25f);
    EXPECT_EQ(body.GetLastSubSteps(), 10);
    // Free fall in ten steps of 0.025: the velocity after each step moves the next.
    EXPECT_NEAR(body.m_vVelocity.z, -9.8f * 0.25f, 1e-4f);
    EXPECT_NEAR(fStart - pBox->m_vOrigin.z, 9.8f * 0.025f * 0.025f * 45.0f, 1e-3f);
    body.Update(0.0f);
    EXPECT_EQ(body.GetLastSubSteps(), 0);
    body.Update(-1.0f);
    EXPECT_EQ(body.GetLastSubSteps(), 0);
}

TEST_F(CarPhysics, PutBackOnGroundStandsItUprightAboveItsPlaceOrAtTheFallbackOffTheMap)
{
    CEntity* pCar = SpawnCar();
    ASSERT_NE(pCar, nullptr);
    CMatrix3 mTumbled;
    mTumbled.SetAngles(2.0f, 0.4f, 0.7f);
    const CVector3 vHeading = mTumbled.GetRow(0);
    struct SCase
    {
        const char* m_pszName;
        CVector3 m_vAt;
        CVector3 m_vExpected; // z: above the ground there
        bool m_bOnMap;
    };
    const SCase aCases[] = {
        {"on the map", CVector3(X, Y, 50.0f), CVector3(X, Y, 0.0f), true},
        {"west of the map", CVector3(-40.0f, Y, 10.0f), CVector3(300.0f, 1000.0f, 0.0f), false},
        {"below the map's corner", CVector3(0.0f, 0.0f, 10.0f), CVector3(300.0f, 1000.0f, 0.0f), false},
        {"far away", CVector3(1e6f, 1e6f, 10.0f), CVector3(300.0f, 1000.0f, 0.0f), false},
    };
    for (const SCase& c : aCases)
    {
        pCar->ApplyPlacement(c.m_vAt, mTumbled);
        pCar->m_pPhysics->m_vVelocity = CVector3(3.0f, 4.0f, 5.0f);
        pCar->m_pPhysics->m_vAngularVelocity = CVector3(1.0f, 2.0f, 3.0f);
        pCar->m_pPhysics->PutBackOnGround();
        const float fZ = c.m_bOnMap ? c.m_vAt.z + 1.0f : CEntity::OnGround(c.m_vExpected).z + 1.0f;
        EXPECT_EQ(pCar->m_vOrigin.x, c.m_vExpected.x) << c.m_pszName;
        EXPECT_EQ(pCar->m_vOrigin.y, c.m_vExpected.y) << c.m_pszName;
        EXPECT_NEAR(pCar->m_vOrigin.z, fZ, 1e-4f) << c.m_pszName;
        const CVector3 vForward = pCar->m_mOrientation.GetRow(0);
        EXPECT_NEAR(vForward.z, 0.0f, 1e-6f) << c.m_pszName;
        EXPECT_NEAR(vForward.x * vHeading.y - vForward.y * vHeading.x, 0.0f, 1e-5f) << c.m_pszName;
        EXPECT_GT(vForward.x * vHeading.x + vForward.y * vHeading.y, 0.0f) << c.m_pszName;
        EXPECT_EQ(pCar->m_mOrientation.GetRow(2), CVector3(0.0f, 0.0f, 1.0f)) << c.m_pszName;
        EXPECT_EQ(pCar->m_pPhysics->m_vVelocity, CVector3()) << c.m_pszName;
        EXPECT_EQ(pCar->m_pPhysics->m_vAngularVelocity, CVector3()) << c.m_pszName;
    }
}

TEST_F(CarPhysics, ADroppedCarSettlesOnItsWheelsDrivesAndTurnsLeft)
{
    // On level ground: on a slope the car rolls away, as it should.
    CVector3 vLevel;
    ASSERT_TRUE(FindLevelGround(vLevel));
    CEntity* pCar = SpawnCar();
    ASSERT_NE(pCar, nullptr);
    pCar->ApplyPlacement(vLevel + CVector3(0.0f, 0.0f, 5.0f), pCar->m_mOrientation);
    CCarPhysics& physics = *pCar->m_pPhysics;
    Drive(*pCar, 60);
    // On its wheels: the springs carry it, the corners are clear of the ground and it is upright.
    EXPECT_GT(LowestCorner(*pCar), 0.1f);
    EXPECT_GT(pCar->m_mOrientation.GetRow(2).z, 0.9f);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(physics.GetWheel(i).m_fCompression, 1.0f) << i;
    EXPECT_LT(physics.m_vVelocity.Length(), 1.0f);

    const CVector3 vStart = pCar->m_vOrigin;
    const CVector3 vAhead = pCar->m_mOrientation.GetRow(0);
    physics.SetForward(true);
    Drive(*pCar, 30);
    const CVector3 vMoved = pCar->m_vOrigin - vStart;
    EXPECT_GT(vMoved.Dot(vAhead), 3.0f);
    EXPECT_GT(physics.GetForwardSpeed(), 2.0f);

    const CVector3 vBefore = pCar->m_mOrientation.GetRow(0);
    physics.SetSteerLeft(true);
    Drive(*pCar, 20);
    const CVector3 vAfter = pCar->m_mOrientation.GetRow(0);
    // Turned anticlockwise seen from above.
    EXPECT_GT(vBefore.x * vAfter.y - vBefore.y * vAfter.x, 0.05f);
    EXPECT_GT(pCar->m_mOrientation.GetRow(2).z, 0.9f);
}

TEST_F(CarPhysics, TheArrowKeysDriveTheWorldsCarAndReturnPutsItBack)
{
    CInput& input = *m_pApp->m_pInput;
    CEntity* pCar = SpawnCar();
    ASSERT_NE(pCar, nullptr);
    // Without a driven car the keys do nothing.
    EXPECT_FALSE(input.DispatchAction(CInput::iaGAME_UP, true));
    EXPECT_EQ(pCar->m_pPhysics->m_bForward, 0);

    m_pApp->m_pWorld->SetTestCarId(pCar->m_dwId);
    // The keyboard's items, read through the key bindings of the mode in force and dispatched.
    input.SetMode(1);
    input.Update(); // the devices are acquired
    auto Key = [&](uint32_t nCode, bool bDown)
    {
        Platform::PushSystemInputItem(Platform::idtKEYBOARD, nCode, bDown ? 0x80 : 0, 0);
        input.Update();
    };
    constexpr uint32_t DIK_UP = 0xC8, DIK_LEFT = 0xCB, DIK_RIGHT = 0xCD, DIK_DOWN = 0xD0, DIK_RETURN = 0x1C,
                       DIK_A = 0x1E;
    // A key without a car action leaves the car alone.
    Key(DIK_A, true);
    Key(DIK_A, false);
    EXPECT_EQ(pCar->m_pPhysics->m_bForward + pCar->m_pPhysics->m_bBackward + pCar->m_pPhysics->m_bSteerLeft +
                  pCar->m_pPhysics->m_bSteerRight,
              0);
    Key(DIK_UP, true);
    Key(DIK_LEFT, true);
    EXPECT_EQ(pCar->m_pPhysics->m_bForward, 1);
    EXPECT_EQ(pCar->m_pPhysics->m_bSteerLeft, 1);
    Key(DIK_LEFT, false);
    EXPECT_EQ(pCar->m_pPhysics->m_bSteerLeft, 0);
    Key(DIK_DOWN, true);
    Key(DIK_RIGHT, true);
    EXPECT_EQ(pCar->m_pPhysics->m_bBackward, 1);
    EXPECT_EQ(pCar->m_pPhysics->m_bSteerRight, 1);

    CMatrix3 mOnItsSide;
    mOnItsSide.SetRotationX(1.6f);
    pCar->ApplyPlacement(pCar->m_vOrigin, mOnItsSide);
    Key(DIK_RETURN, true);
    EXPECT_EQ(pCar->m_mOrientation.GetRow(2), CVector3(0.0f, 0.0f, 1.0f));
    // Outside the game the keys are the interface's, not the car's.
    input.SetMode(4);
    Key(DIK_UP, false);
    EXPECT_EQ(pCar->m_pPhysics->m_bForward, 1);
    input.SetMode(1);
    Key(DIK_UP, false);
    EXPECT_EQ(pCar->m_pPhysics->m_bForward, 0);
}

// The physics' section: what a load reads back, saved again, is the same bytes; every cut and
// every wrong wheel count fails.
class CarRecord : public CarPhysics
{
protected:
    std::string Save(CCarPhysics& physics)
    {
        const std::string sPath = m_Folder / "car.bin";
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        m_pApp->IndexSaveObjects();
        EXPECT_TRUE(physics.SaveLoad(file, true));
        file.Close();
        m_pApp->ClearSaveObjects();
        return Read(sPath);
    }
    bool Load(CCarPhysics& physics, const std::string& sBytes)
    {
        const std::string sPath = m_Folder / "car.bin";
        {
            std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
            out << sBytes;
        }
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        const bool bLoaded = physics.SaveLoad(file, false);
        m_pApp->ClearSaveObjects();
        return bLoaded;
    }
    static std::string Read(const std::string& sPath)
    {
        std::ifstream in(sPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    CTempFolder m_Folder;
};

TEST_F(CarRecord, ADrivenCarComesBackTheSameWithItsControlsLetGo)
{
    CEntity* pCar = SpawnCar();
    ASSERT_NE(pCar, nullptr);
    CCarPhysics& physics = *pCar->m_pPhysics;
    physics.SetForward(true);
    physics.SetSteerLeft(true);
    Drive(*pCar, 25);
    m_pApp->m_SaveObjects.RemoveAll();
    const std::string sFirst = Save(physics);

    CCarPhysics loaded;
    loaded.SetOwner(pCar);
    loaded.SetForward(true);
    ASSERT_TRUE(Load(loaded, sFirst));
    EXPECT_EQ(loaded.m_bForward, 0);
    EXPECT_EQ(loaded.m_bSteerLeft, 0);
    EXPECT_EQ(loaded.m_fSteering, physics.m_fSteering);
    EXPECT_EQ(loaded.m_vVelocity, physics.m_vVelocity);
    EXPECT_EQ(loaded.GetWheel(0).m_fSpinAngle, physics.GetWheel(0).m_fSpinAngle);
    EXPECT_EQ(loaded.GetWheel(2).m_afDeflection[1], physics.GetWheel(2).m_afDeflection[1]);
    EXPECT_EQ(Save(loaded), sFirst);
    loaded.FreeReferences();

    for (size_t n = 0; n < sFirst.size(); n += 3)
    {
        CCarPhysics cut;
        cut.SetOwner(pCar);
        EXPECT_FALSE(Load(cut, sFirst.substr(0, n))) << n;
    }
}

TEST_F(CarRecord, AWrongWheelCountOrAValueThatIsNoNumberFailsTheLoad)
{
    CEntity* pCar = SpawnCar();
    ASSERT_NE(pCar, nullptr);
    CCarPhysics& physics = *pCar->m_pPhysics;
    const std::string sGood = Save(physics);
    // The base section: its start marker, then mass, inertia, velocity, angular velocity.
    const size_t MARKER = 4, MASS = MARKER, COUNT = MARKER + 40 + 2 * MARKER;
    auto patchInt = [&](size_t nAt, int32_t nValue)
    {
        std::string s = sGood;
        s.replace(nAt, 4, reinterpret_cast<const char*>(&nValue), 4);
        return s;
    };
    auto patchFloat = [&](size_t nAt, float fValue)
    {
        std::string s = sGood;
        s.replace(nAt, 4, reinterpret_cast<const char*>(&fValue), 4);
        return s;
    };
    {
        CCarPhysics loaded;
        loaded.SetOwner(pCar);
        ASSERT_TRUE(Load(loaded, sGood));
        loaded.FreeReferences();
    }
    struct SCase
    {
        const char* m_pszName;
        std::string m_sBytes;
    };
    const SCase aCases[] = {
        {"three wheels", patchInt(COUNT, 3)},
        {"five wheels", patchInt(COUNT, 5)},
        {"a negative count", patchInt(COUNT, -1)},
        {"a huge count", patchInt(COUNT, 0x7FFFFFFF)},
        {"no mass", patchFloat(MASS, 0.0f)},
        {"a negative mass", patchFloat(MASS, -1000.0f)},
        {"a mass that is no number", patchFloat(MASS, std::nanf(""))},
        {"an endless velocity", patchFloat(MASS + 16, INFINITY)},
    };
    for (const SCase& c : aCases)
    {
        CCarPhysics loaded;
        loaded.SetOwner(pCar);
        EXPECT_FALSE(Load(loaded, c.m_sBytes)) << c.m_pszName;
        EXPECT_EQ(loaded.m_fMass, 1000.0f) << c.m_pszName;
        loaded.FreeReferences();
    }
}

TEST_F(CarRecord, ASavedGameBringsTheCarBackWithItsPhysicsAsTheDrivenCar)
{
    CEntity* pCar = SpawnCar();
    ASSERT_NE(pCar, nullptr);
    const uint32_t dwId = pCar->m_dwId;
    Drive(*pCar, 5);
    pCar->m_pPhysics->m_vVelocity = CVector3(1.0f, 2.0f, 3.0f);
    pCar->m_pPhysics->m_fSteering = -0.5f;
    m_pApp->m_pWorld->SetTestCarId(0);
    const std::string sFirst = m_Folder / "first.sav", sSecond = m_Folder / "second.sav";
    ASSERT_TRUE(m_pApp->SaveLoadGame(sFirst.c_str(), true));
    ASSERT_TRUE(m_pApp->SaveLoadGame(sFirst.c_str(), false));
    CEntity* pLoaded = dynamic_cast<CEntity*>(m_pApp->m_pWorld->FindTestCar());
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->m_dwId, dwId);
    ASSERT_NE(pLoaded->m_pPhysics, nullptr);
    EXPECT_EQ(pLoaded->m_pPhysics->GetOwner(), pLoaded);
    EXPECT_EQ(pLoaded->m_pPhysics->m_vVelocity, CVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(pLoaded->m_pPhysics->m_fSteering, -0.5f);
    ASSERT_TRUE(m_pApp->SaveLoadGame(sSecond.c_str(), true));
    EXPECT_TRUE(Read(sFirst) == Read(sSecond));
}
} // namespace

namespace
{
int64_t s_nDustClock = 0;

// The running ground-dust clouds: fires of the landing effect, which the world alone holds.
int CountGroundDust(const CApp& app)
{
    const CFireSetting* pDust =
        app.m_pFireSettings->GetSetting(app.m_pFireSettings->GetIndex("Car/GroundCollisionDust.fir"));
    CDynArray<CAgent*> aAgents(256);
    app.m_pWorld->m_pUpdateManager->GetAllAgents(aAgents);
    int nCount = 0;
    for (CAgent* pAgent : aAgents)
        if (pAgent->HasClassBits(cbFIRE) && !static_cast<CThing*>(pAgent)->IsRemoved())
        {
            const CTorch* pTorch = static_cast<CFire*>(pAgent)->m_pTorch;
            nCount += pDust != nullptr && pTorch != nullptr && pTorch->m_pSetting == pDust ? 1 : 0;
        }
    return nCount;
}

// A car landing hard raises dust that nothing but the world holds. A game kept running until the
// process ends, as the fuzz targets keep theirs, takes the dust along when it goes at exit: left
// to the end, its world's scheduler and grid records would be freed under it first, and the leak
// check of a sanitizer build would report the dust.
TEST(CarDust, DustOnlyTheWorldHoldsGoesWithAGameKeptUntilTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CTestGame* pGame = new CTestGame;
            pGame->m_Settings.SetBool("Debug/SkipMenu", true);
            pGame->m_pApp->m_pfnReadCounter = [] { return s_nDustClock; };
            pGame->m_pApp->m_pfnCounterFrequency = []() -> int64_t { return 1000000; };
            if (!pGame->Start())
                std::exit(2);
            DeleteTestGameAtExit(pGame);
            CApp& app = *pGame->m_pApp;
            CEntity* pCar = SpawnEntityByName("Car", -1, CEntity::OnGround(CVector3(300.0f, 300.0f, 0.0f)),
                                              CMatrix3(), false, false, false, false, false);
            if (pCar == nullptr || pCar->m_pPhysics == nullptr)
                std::exit(3);
            pCar->ApplyPlacement(pCar->m_vOrigin + CVector3(0.0f, 0.0f, 0.3f), pCar->m_mOrientation);
            pCar->m_pPhysics->m_vVelocity = CVector3(0.0f, 0.0f, -20.0f);
            const int nBefore = CountGroundDust(app);
            for (int i = 0; i < 5 && CountGroundDust(app) == nBefore; ++i)
                pCar->Update(0.1f, 0.1f);
            if (CountGroundDust(app) == nBefore)
                std::exit(4); // no dust: nothing to show
            s_nDustClock += 20000;
            app.RunOnePass();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
