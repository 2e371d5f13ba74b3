#pragma once

// A unit AI of our own for driving a locomotion controller without a game: it answers the
// controller's questions from plain fields a test sets, owns no entity and embeds the controller
// it drives, bound at construction. The live questions answer "no".

#include "movement/CUnit.h"
#include "movement/IMoveAsker.h"
#include "units/CAIDescriptionManager.h"
#include "units/SNavPoint.h"

#include <cstdint>
#include <vector>

namespace MovementFixtures
{
class CFakeMover final : public IMoveAsker
{
public:
    CFakeMover() : m_Unit(this) {}
    CFakeMover(const CFakeMover&) = delete;
    CFakeMover& operator=(const CFakeMover&) = delete;
    ~CFakeMover() = default;

    // The gears (speed, turn speed), their braking rate, and the three snap speeds; the controller
    // is bound again so that it starts from them.
    void SetGears(std::vector<SAISpeedGear> aGears, float fBraking, float fWalk, float fRun, float fTop)
    {
        m_aGears = std::move(aGears);
        m_fBraking = fBraking;
        m_fWalk = fWalk;
        m_fRun = fRun;
        m_fTop = fTop;
        m_Unit.Init(this);
    }

    CEntity* GetOwner() const override { return nullptr; }
    CUnit& GetController() override { return m_Unit; }
    const CUnit& GetController() const override { return m_Unit; }
    const SAISpeedGear* GetSpeedGears() const override
    {
        return m_aGears.empty() ? nullptr : m_aGears.data();
    }
    int GetSpeedLevelCount() const override { return static_cast<int>(m_aGears.size()); }
    float GetTurnSpeed(int nGear) const override { return m_aGears[static_cast<size_t>(nGear)].m_fTurnSpeed; }
    float GetAcceleration() const override { return m_fAcceleration; }
    float GetBraking() const override { return m_fBraking; }
    float GetMass() const override { return 100.0f; }
    float GetWalkSpeed() const override { return m_fWalk; }
    float GetRunSpeed() const override { return m_fRun; }
    float GetMaxSpeed() const override { return m_fTop; }
    float GetCurrentSpeed() const override { return m_fWalk; }
    bool IsFlying() const override { return m_bFlying; }
    bool IsCarryingEntity() const override { return m_bCarrying; }
    bool StandsAtGroundNormal() const override { return false; }
    CEntity* GetPlatform() const override { return nullptr; }
    int GetPlatformContour() const override { return -1; }
    const CVector3& GetPosition() const override { return m_vPosition; }
    const CVector3& GetUp() const override { return m_vUp; }
    int GetBehaviour() const override { return 0; }
    bool MayStandOutsideMap() const override { return false; }
    uint32_t GetShotRayFlags() const override { return 0; }
    const SNavPoint& GetActionPoint() const override { return m_ActionPoint; }
    bool IsExemptFromCollisions() const override { return false; }
    bool IsRammingTarget() const override { return false; }
    bool KeepsSpeedAtGoal() const override { return false; }
    bool OnGoalUnreachable() override { return false; }
    int DecideGiveWay(CEntity*) override { return 0; }
    void ReportChangedState() override {}
    float GetHostReportDistance(float) const override { return 0.0f; }
    bool IsFollowingHostWalk() const override { return false; }
    bool HasOwnAnimInfo() const override { return false; }

    std::vector<SAISpeedGear> m_aGears;
    float m_fAcceleration = 0.0f;
    float m_fBraking = 0.0f;
    float m_fWalk = 0.0f;
    float m_fRun = 0.0f;
    float m_fTop = 0.0f;
    bool m_bFlying = false;
    bool m_bCarrying = false;
    CVector3 m_vPosition{0.0f, 0.0f, 0.0f};
    CVector3 m_vUp{0.0f, 0.0f, 1.0f};
    SNavPoint m_ActionPoint;
    CUnit m_Unit;
};
} // namespace MovementFixtures
