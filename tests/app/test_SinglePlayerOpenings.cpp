// The main menu's single-player games as a new player meets them, on fresh settings: the tutorial
// and an area without a mission script open over their ground, and the campaign's first mission,
// after its opening flight and objective box, hands control back over the player's three workers,
// which the player finds on screen, with their group key, with the idle-workers button and with a
// rectangle, every one through the real input; a quick save made during that flight and loaded
// resumes it and hands control back the same way.

#include "AppTestEnvironment.h"
#include "WholeRunFixture.h"

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "core/LocalizedText.h"
#include "hud/COverhead.h"
#include "landscape/CLandscape.h"
#include "platform/FileSystem.h"
#include "platform/TextCodePage.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "support/PumpedInput.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIMessageBox.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "units/CEntityDataVector.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class SinglePlayerOpenings : public CWholeRunFixture
{
protected:
    CAIInputManager& Input() { return *GetInputManager(m_pApp->m_pWorld->m_pAIRivalManager); }

    std::vector<CEntity*> Workers()
    {
        std::vector<CEntity*> aWorkers;
        CAIGeneral* pGeneral = m_pApp->m_pWorld->m_pAIRivalManager->GetGeneral(0);
        if (pGeneral == nullptr)
            return aWorkers;
        const CEntityDataVector& workers = pGeneral->GetClassEntities(ucWORKER);
        for (int i = 0; i < workers.GetSize(); ++i)
            aWorkers.push_back(workers.GetAt(i));
        return aWorkers;
    }

    // Whether the point shows in the view above the panel: in front of the eye and inside the top
    // two thirds of the screen.
    bool IsOnScreen(const CVector3& vPoint, int& nX, int& nY)
    {
        const D3DWrapper& view = *m_pApp->m_pD3DWrapper;
        const CVector3 v = view.ProjectToScreen(vPoint);
        nX = int(v.x);
        nY = int(v.y);
        return v.z > 0.0f && v.x >= 0.0f && v.x < float(view.m_nWidth) && v.y >= 0.0f &&
               v.y < float(view.m_nHeight) * 2.0f / 3.0f;
    }

    // The view's centre meets the area's ground, inside the map.
    void ExpectGroundAtTheViewsCentre()
    {
        const D3DWrapper& view = *m_pApp->m_pD3DWrapper;
        CVector3 vPoint;
        CThing* pThing = nullptr;
        ASSERT_TRUE(m_pApp->m_pCursor->PickAtScreenPoint(view.m_nWidth / 2, view.m_nHeight / 2, &vPoint,
                                                         nullptr, &pThing, true, false, nullptr))
            << "only sky at the view's centre; the eye is at " << m_pApp->m_pCamera->m_vEye.x << ", "
            << m_pApp->m_pCamera->m_vEye.y << ", " << m_pApp->m_pCamera->m_vEye.z;
        const CLandscape& land = *m_pApp->m_pWorld->m_pLandscape;
        EXPECT_GE(vPoint.x, 0.0f);
        EXPECT_GE(vPoint.y, 0.0f);
        EXPECT_LE(vPoint.x, land.m_fWidth);
        EXPECT_LE(vPoint.y, land.m_fHeight);
    }

    void Click(int nX, int nY)
    {
        m_pApp->m_pWindow->SetCursorPos(nX, nY);
        Run(2);
        ASSERT_GT(PumpedInput::PushClick(1, nX, nY), 0);
        Run(4);
    }

    // A rectangle dragged with the select button from one corner to the other.
    void Drag(int nX0, int nY0, int nX1, int nY1)
    {
        m_pApp->m_pWindow->SetCursorPos(nX0, nY0);
        Run(2);
        ASSERT_TRUE(Platform::PushMouseButtonEvent(1, true, nX0, nY0));
        Run(3);
        m_pApp->m_pWindow->SetCursorPos(nX1, nY1);
        Run(3);
        ASSERT_TRUE(Platform::PushMouseButtonEvent(1, false, nX1, nY1));
        Run(3);
    }

    void ExpectTheWorkersSelected(const std::vector<CEntity*>& aWorkers, const char* pszHow)
    {
        const CEntityVector& selection = Input().m_Selection;
        EXPECT_EQ(selection.GetSize(), int(aWorkers.size())) << pszHow;
        for (CEntity* pWorker : aWorkers)
            EXPECT_GE(selection.Find(pWorker), 0) << pszHow;
    }

    // Runs the campaign's opening until its objective box, which Enter closes; control is back.
    void FinishTheOpening()
    {
        // The flight takes nine seconds before the box opens.
        for (int i = 0; i < 300 && g_pGUIManager->m_pMessageBox == nullptr; ++i)
            Run(1);
        ASSERT_NE(g_pGUIManager->m_pMessageBox, nullptr) << "the objective box";
        ASSERT_TRUE(m_pApp->IsInScriptScene());
        PressKey(Platform::VK_RETURN);
        Run(20);
        ASSERT_EQ(g_pGUIManager->m_pMessageBox, nullptr);
        ASSERT_FALSE(m_pApp->IsInScriptScene());
    }

    // The three workers show in the view; their screen rectangle is returned through the arguments.
    void ExpectTheWorkersOnScreen(const std::vector<CEntity*>& aWorkers, int& nLeft, int& nTop, int& nRight,
                                  int& nBottom)
    {
        ASSERT_EQ(aWorkers.size(), 3u);
        nLeft = 100000, nTop = 100000, nRight = -1, nBottom = -1;
        for (CEntity* pWorker : aWorkers)
        {
            int nX = 0, nY = 0;
            EXPECT_TRUE(IsOnScreen(pWorker->m_vPosition, nX, nY))
                << "a worker at " << pWorker->m_vPosition.x << ", " << pWorker->m_vPosition.y << " shows at "
                << nX << ", " << nY << "; the eye is at " << m_pApp->m_pCamera->m_vEye.x << ", "
                << m_pApp->m_pCamera->m_vEye.y << ", " << m_pApp->m_pCamera->m_vEye.z;
            nLeft = std::min(nLeft, nX);
            nTop = std::min(nTop, nY);
            nRight = std::max(nRight, nX);
            nBottom = std::max(nBottom, nY);
        }
    }
};
} // namespace

class SmallAreaOpening : public SinglePlayerOpenings, public ::testing::WithParamInterface<const char*>
{
};

// An area opened without a camera place of its own (the tutorial's script places none, and the
// hills have no script) looks at its ground: the settings' start eye belongs to larger maps, and
// from there these showed only sky. Its minimap is loaded, and the tutorial's workers show.
TEST_P(SmallAreaOpening, OpensOverItsGroundWithItsMinimap)
{
    const std::string strArea = GetParam();
    m_Settings.SetString("Debug/StartArea", strArea.c_str());
    ASSERT_TRUE(Start());
    Run(20);
    ASSERT_NE(m_pApp->m_pGlobalWorld->m_pCurrentArea, nullptr);
    ASSERT_EQ(m_pApp->m_pGlobalWorld->m_pCurrentArea->GetName(), strArea);
    ExpectGroundAtTheViewsCentre();
    EXPECT_TRUE(m_pApp->m_pOverhead->IsMapLoaded());
    if (strArea != "Tutorial")
        return;
    const std::vector<CEntity*> aWorkers = Workers();
    EXPECT_EQ(aWorkers.size(), 2u);
    for (CEntity* pWorker : aWorkers)
    {
        int nX = 0, nY = 0;
        EXPECT_TRUE(IsOnScreen(pWorker->m_vPosition, nX, nY))
            << "a worker at " << pWorker->m_vPosition.x << ", " << pWorker->m_vPosition.y << " shows at "
            << nX << ", " << nY;
    }
}

INSTANTIATE_TEST_SUITE_P(Areas, SmallAreaOpening, ::testing::Values("Tutorial", "TestHills"));

// The campaign's first mission: once the flight has ended and the objective box is closed with
// Enter, the three workers show in the view, with the minimap's map loaded; a rectangle round them
// selects them, key 1 recalls the group the script filled, and the idle-workers button selects
// them.
TEST_F(SinglePlayerOpenings, TheCampaignHandsControlBackOverTheWorkers)
{
    m_Settings.SetString("Debug/StartArea", "FirstEarth");
    m_Settings.SetBool("Debug/GlobalMission", true);
    ASSERT_TRUE(Start());
    FinishTheOpening();
    EXPECT_TRUE(m_pApp->m_pOverhead->IsMapLoaded());

    const std::vector<CEntity*> aWorkers = Workers();
    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    ExpectTheWorkersOnScreen(aWorkers, nLeft, nTop, nRight, nBottom);
    EXPECT_EQ(Input().m_Selection.GetSize(), 0);
    ASSERT_GE(nRight, 0);
    Drag(std::max(nLeft - 40, 0), std::max(nTop - 40, 0), nRight + 40, nBottom + 40);
    ExpectTheWorkersSelected(aWorkers, "a rectangle");
    Input().DeselectAll();

    PressKey('1');
    ExpectTheWorkersSelected(aWorkers, "key 1");
    Input().DeselectAll();

    ASSERT_NE(m_pApp->m_pOverhead->m_apResourceButtons[3], nullptr);
    const SRect rcButton = m_pApp->m_pOverhead->m_apResourceButtons[3]->GetScreenRect();
    Click((rcButton.m_nLeft + rcButton.m_nRight) / 2, (rcButton.m_nTop + rcButton.m_nBottom) / 2);
    ExpectTheWorkersSelected(aWorkers, "the idle-workers button");
}

// A quick save (F6) made during the opening flight and quick loaded (F9) once the flight has gone
// on: the eye is back where the save left it, the flight goes on from there along the rest of its
// path without a jump, and the objective box and control over the workers follow as in a game never
// saved. The flight is saved in each of the script's two waits: the first nine seconds, and the
// second-by-second wait for the arrival.
class CampaignFlightQuickSave : public SinglePlayerOpenings, public ::testing::WithParamInterface<int>
{
};

TEST_P(CampaignFlightQuickSave, ResumesTheFlightAndHandsControlBack)
{
    m_Settings.SetString("Debug/StartArea", "FirstEarth");
    m_Settings.SetBool("Debug/GlobalMission", true);
    ASSERT_TRUE(Start());
    Run(GetParam());
    const CCamera& camera = *m_pApp->m_pCamera;
    ASSERT_TRUE(m_pApp->IsInScriptScene());
    ASSERT_TRUE(camera.IsPathInProgress());
    ASSERT_EQ(g_pGUIManager->m_pMessageBox, nullptr);

    PressKey(Platform::VK_F1 + 5);
    Frames(CApp::QUICK_SAVE_FRAMES + 2);
    const std::string sFile =
        "Saves/" + Platform::WideToNarrow(GetLocalizedText("Savegame_Filename_Quicksave")) + "1.sav";
    ASSERT_TRUE(Platform::FileExists(sFile)) << "the quick save";
    const CVector3 vWrittenEye = camera.m_vEye;
    const int nLegsLeft = camera.m_aPath.GetSize();

    // The flight goes on past the save before the load takes it back; its longest step in a frame
    // bounds the first step after the load.
    float fLongestStep = 0.0f;
    for (int i = 0; i < 10; ++i)
    {
        const CVector3 vBefore = camera.m_vEye;
        Run(1);
        fLongestStep = std::max(fLongestStep, (camera.m_vEye - vBefore).Length());
    }
    ASSERT_GT((camera.m_vEye - vWrittenEye).Length(), 2.0f) << "the flight after the save";
    PressKey(Platform::VK_F1 + 8);
    Frames(3);
    EXPECT_LT((camera.m_vEye - vWrittenEye).Length(), 1.0f)
        << "the eye after the load is at " << camera.m_vEye.x << ", " << camera.m_vEye.y << ", "
        << camera.m_vEye.z << "; the save left it at " << vWrittenEye.x << ", " << vWrittenEye.y << ", "
        << vWrittenEye.z;
    ASSERT_TRUE(m_pApp->IsInScriptScene()) << "the loaded flight";
    ASSERT_TRUE(camera.IsPathInProgress()) << "the loaded flight";
    EXPECT_EQ(camera.m_aPath.GetSize(), nLegsLeft) << "the legs still to fly";
    const CVector3 vLoadedEye = camera.m_vEye;
    Run(1);
    const float fStep = (camera.m_vEye - vLoadedEye).Length();
    EXPECT_GT(fStep, 0.0f) << "the loaded flight moves on";
    EXPECT_LE(fStep, fLongestStep * 1.5f + 0.1f) << "the loaded flight jumped";

    FinishTheOpening();
    const std::vector<CEntity*> aWorkers = Workers();
    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    ExpectTheWorkersOnScreen(aWorkers, nLeft, nTop, nRight, nBottom);
    EXPECT_EQ(Input().m_Selection.GetSize(), 0);
    PressKey('1');
    ExpectTheWorkersSelected(aWorkers, "key 1 after the load");
}

// Frames of a tenth of a second: four seconds in, and ten.
INSTANTIATE_TEST_SUITE_P(SavedAt, CampaignFlightQuickSave, ::testing::Values(40, 100));
