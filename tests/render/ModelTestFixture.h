#pragma once

// A generated two-bone model for the model manager and instance tests: the mesh "twobone.geo"
// ("Bip01" at the origin, "Weapon" one unit above it, vertices graded between the two) and clips
// made to order, written as loose files of a private geometry folder; an owner that records what
// the model tells it; and a manager that is the application's, so that meshes and clips unlink
// themselves from it.

#include "platform/TempFolder.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "render/CModelOwner.h"
#include "render/CModelTemplate.h"
#include "render/GeometryFormat.h"
#include "render/SModelDescription.h"
#include "support/RenderTestApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

struct STrackData
{
    std::string m_sNode;
    int m_nLayer = 0;
    std::vector<GeometryFormat::SAnimationKey> m_aKeys;
};

// A key turned by fAngle radians about an axis, moved by vTranslation.
GeometryFormat::SAnimationKey MakeKey(const CVector3& vTranslation, const CVector3& vAxis = CVector3(0, 0, 1),
                                      float fAngle = 0.0f);
std::string MakeClipEntry(float fLength, const std::vector<STrackData>& aTracks);
// The two-bone mesh with nExtraNodes more nodes chained under "Weapon".
std::string MakeTwoBoneMeshEntry(int nExtraNodes = 0);

// One event or callback the model reported.
struct SOwnerCall
{
    std::string m_sKind; // "fire", "stop", "event"
    uint32_t m_nA;       // effect index / animation id / event id
    int32_t m_nB;        // bone id / event index / -
    float m_fFrame;
    uint32_t m_dwParam;
};

class CTestModelOwner : public CModelOwner
{
public:
    void GetModelPlacement(CMatrix3& mRotation, CVector3& vPosition) const override
    {
        mRotation = m_mRotation;
        vPosition = m_vPosition;
    }
    bool IsShadowCaster() const override { return m_bShadowCaster; }
    void MarkPlacementDirty() override { ++m_nPlacementDirty; }
    void CreateEventFire(int nEffectIndex, int nBoneId, uint32_t nAnimationId, int nEventIndex) override
    {
        m_aCalls.push_back(
            {"fire", uint32_t(nEffectIndex), nBoneId, float(nAnimationId), uint32_t(nEventIndex)});
    }
    void StopAttachedFire(uint32_t nAnimationId, int nEventIndex) override
    {
        m_aCalls.push_back({"stop", nAnimationId, nEventIndex, 0.0f, 0});
    }
    void HandleAnimationEvent(uint32_t nEventId, float fFrame, uint32_t dwParam) override
    {
        m_aCalls.push_back({"event", nEventId, 0, fFrame, dwParam});
    }
    float GetReceiveInterpolation(float) override { return m_fReceive; }

    // Calls of one kind, in order.
    std::vector<SOwnerCall> Calls(const char* pszKind) const
    {
        std::vector<SOwnerCall> aOut;
        for (const SOwnerCall& call : m_aCalls)
            if (call.m_sKind == pszKind)
                aOut.push_back(call);
        return aOut;
    }

    CMatrix3 m_mRotation;
    CVector3 m_vPosition;
    bool m_bShadowCaster = false;
    int m_nPlacementDirty = 0;
    float m_fReceive = 1.0f;
    std::vector<SOwnerCall> m_aCalls;
};

// Animation ids of the fixture's description, in slot order.
enum ETestAnimation : uint32_t
{
    taWALK = 1,    // 1 s, looping kind: the root moves 0.25 forward per key, 4 keys
    taBEND = 2,    // 2 s: "Weapon" turned 0 then 90 degrees about y (2 keys)
    taOVERLAY = 3, // 1 s: "Weapon" on layer 3, turned 90 degrees about x
    taSTATIC = 4,  // length 0: a static pose
    taIDLE = 5,    // 1 s, one key per track
    taEVENTS = 6,  // 1 s: events at 0, 0.25 (once), 0.5 (effect, stops at 0.75)
};

class CModelFixture : public ::testing::Test
{
protected:
    CModelFixture();
    ~CModelFixture() override;

    // Writes an entry of the geometry folder.
    void WriteEntry(const std::string& sName, const std::string& sData) { m_Geometry.Write(sName, sData); }
    SModelVariant& Variant(int i = 0) { return m_Description.m_aVariants[size_t(i)]; }
    CModel* Create(CModelOwner* pOwner = nullptr);
    // Gives the variant the bend's aiming window: between 0.5 and 1.5 s of the bend (2 s) the idle
    // turns with the horizontal angle and the overlay with the vertical one, each over 0 to 1
    // radian. Returns the window, for a test that adds variants of it.
    SControllerDescription AddBendWindow()
    {
        SControllerDescription window;
        window.m_nKind = SControllerDescription::ckWINDOW;
        window.m_dwFlags = SControllerDescription::cfHORIZONTAL | SControllerDescription::cfVERTICAL;
        window.m_nAnimationId = taBEND;
        window.m_fStartTime = 0.5f;
        window.m_fCenterTime = 1.0f;
        window.m_fStopTime = 1.5f;
        window.m_Horizontal = {taIDLE, 0.0f, 1.0f};
        window.m_Vertical = {taOVERLAY, 0.0f, 1.0f};
        Variant().m_aControllers.push_back(window);
        return window;
    }
    CModelManager& Manager() { return *m_pManager; }
    const CModelAnimationPrivateData& State(CModel* pModel, uint32_t nId)
    {
        return *pModel->GetAnimationState(nId);
    }

    CRenderTestApp m_App;
    CTempFolder m_Geometry;
    CModelManager* m_pManager; // the application's: deleted with it
    SModelDescription m_Description;
    CTestModelOwner m_Owner;
};

// Bounded comparison of the model side's matrices.
void ExpectMatrixNear(const SMatrix34& a, const SMatrix34& b, float fTolerance = 1e-5f);
