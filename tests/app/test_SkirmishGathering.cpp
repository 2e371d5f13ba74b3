// Gathering by mouse in the skirmish area, as a player does it: a left click selects one of the
// camp's workers, the cursor over a source shows the gather picture of its resource, a right click
// sends the worker, and the panel's number of that resource rises within a minute of game time, the
// load carried to the camp's house. The same for a pine, a big rock and the camp's iron mine.

#include "WholeRunFixture.h"

#include "control/CAIInputManager.h"
#include "control/CCursor.h"
#include "core/SBoundingBox.h"
#include "hud/COverhead.h"
#include "platform/Window.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "support/PumpedInput.h"
#include "things/CThingQuery.h"
#include "ui/CGUIStaticTextWindow.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr int CAMP = 0;
constexpr int FRAMES_PER_MINUTE = 600;
// The camp's house: the store its people carry every resource to until a storage stands.
const CVector3 HOUSE(512.0f, 300.0f, 0.0f);

class SkirmishGathering : public CWholeRunFixture
{
protected:
    void SetUp() override
    {
        CWholeRunFixture::SetUp();
        m_Settings.SetString("Debug/StartArea", "CastelonSkirmish");
        m_Settings.SetString("Debug/CreateUnit", "");
        ASSERT_TRUE(Start());
        // The area's script gives the camp its stock once the general has taken it up.
        Run(20);
        ASSERT_NE(m_pApp->m_pOverhead, nullptr);
    }

    CAIInputManager& Input() { return *GetInputManager(m_pApp->m_pWorld->m_pAIRivalManager); }
    CAIGeneral& Camp() { return *m_pApp->m_pWorld->m_pAIRivalManager->GetGeneral(CAMP); }

    // The number the panel shows for the resource (1 wood, 2 stone, 3 iron).
    int PanelNumber(int nResource)
    {
        const CGUIStaticTextWindow* pText = m_pApp->m_pOverhead->m_apResourceTexts1[nResource - 1];
        if (pText == nullptr)
            return -1;
        const std::u16string strText = pText->GetText();
        int nValue = 0;
        for (char16_t c : strText)
            if (c >= u'0' && c <= u'9')
                nValue = nValue * 10 + (c - u'0');
        return nValue;
    }

    // The entity of the type nearest the camp's house.
    CEntity* NearestToHouse(const char* pszType)
    {
        CEntity* pBest = nullptr;
        float fBest = 1.0e9f;
        SBoundingBox box;
        box.AddPoint(HOUSE - CVector3(100.0f, 100.0f, 1.0e6f));
        box.AddPoint(HOUSE + CVector3(100.0f, 100.0f, 1.0e6f));
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbENTITY))
        {
            auto* pEntity = static_cast<CEntity*>(pThing);
            const SUnitDescription* pType = pEntity->GetDescription();
            if (pEntity->IsRemoved() || pType == nullptr || pType->m_strType != pszType)
                continue;
            const float fDistance = (pEntity->m_vOrigin - HOUSE).Length();
            if (fDistance < fBest)
                pBest = pEntity, fBest = fDistance;
        }
        return pBest;
    }

    // The camera looks down at the thing and the pointer stands on it, over the game's view.
    void PointAt(const CEntity& entity, int& nX, int& nY)
    {
        LookDownAt(entity.m_vPosition);
        const CVector3 v = m_pApp->m_pD3DWrapper->ProjectToScreen(entity.m_vPosition);
        nX = static_cast<int>(v.x), nY = static_cast<int>(v.y);
        m_pApp->m_pWindow->SetCursorPos(nX, nY);
        m_pApp->m_pCursor->SetPosition(v.x, v.y);
        Frames(2);
    }
    void Click(int nButton, int nX, int nY)
    {
        const int nMessages = PumpedInput::PushClick(nButton, nX, nY);
        ASSERT_GT(nMessages, 0);
        Frames(nMessages + 2);
    }
};

struct SSourceCase
{
    const char* pszType;
    int nResource;
    int nCursor;
};
} // namespace

TEST_F(SkirmishGathering, AWorkerSentByARightClickOnASourceRaisesThePanelsNumberWithinAMinute)
{
    const SSourceCase aCases[] = {
        {"Tree_Pine", rtWOOD, CCursor::ckHARVEST_WOOD},
        {"BigRock", rtSTONE, CCursor::ckHARVEST_STONE},
        {"IronMine", rtIRON, CCursor::ckHARVEST_IRON},
    };
    const CEntityDataVector& workers = Camp().GetClassEntities(ucWORKER);
    ASSERT_GE(workers.GetSize(), 3);
    std::vector<CEntity*> aSent;
    int nCase = 0;
    for (const SSourceCase& c : aCases)
    {
        SCOPED_TRACE(c.pszType);
        CEntity* pSource = NearestToHouse(c.pszType);
        ASSERT_NE(pSource, nullptr);
        EXPECT_LT((pSource->m_vOrigin - HOUSE).Length(), 60.0f) << "within the camp's reach";

        // Each case sends a worker not sent before that stands outside (the mine's own keeps to
        // the mine).
        CEntity* pWorker = nullptr;
        for (int i = 0; i < workers.GetSize() && pWorker == nullptr; ++i)
        {
            CEntity* pCandidate = workers.GetAt(i);
            if (pCandidate->IsSelectable() &&
                std::find(aSent.begin(), aSent.end(), pCandidate) == aSent.end())
                pWorker = pCandidate;
        }
        ASSERT_NE(pWorker, nullptr) << "case " << nCase;
        int nX = 0, nY = 0;
        PointAt(*pWorker, nX, nY);
        Input().DeselectAll();
        Click(1, nX, nY);
        ASSERT_EQ(Input().m_Selection.GetSize(), 1);
        pWorker = Input().m_Selection.GetAt(0);
        ASSERT_EQ(pWorker->GetUnitClass(), ucWORKER);
        aSent.push_back(pWorker);

        PointAt(*pSource, nX, nY);
        EXPECT_EQ(m_pApp->m_pCursor->GetKind(), c.nCursor) << "the gather picture";
        const int nBefore = PanelNumber(c.nResource);
        EXPECT_EQ(nBefore, Camp().GetResource(c.nResource));
        Click(3, nX, nY);

        int nFrames = 0;
        for (; nFrames < FRAMES_PER_MINUTE && PanelNumber(c.nResource) <= nBefore; nFrames += 10)
            Run(10);
        EXPECT_GT(PanelNumber(c.nResource), nBefore) << "after " << nFrames / 10 << " s";
        EXPECT_GT(Camp().GetGathered(c.nResource), 0) << "gathered, not given";
        ++nCase;
    }
}
