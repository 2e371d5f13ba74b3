// The saved-game record of model instances.

#include "ModelTestFixture.h"

#include "core/CBinaryFile.h"
#include "render/CModelLoadStaging.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

namespace
{

// Holds the two descriptions the tests build models from, puts a model into mid-animation and
// moves its record to disk and back. A test saves one instance, loads the file into another and
// sets the two side by side through their animation states and colour fields.
class ModelSaveLoad : public CModelFixture
{
protected:
    ModelSaveLoad()
    {
        // Several instances are held by pointer here: a pool that does not grow does not move them.
        m_pManager->SetInstanceAllocationStep(16);
        // Variant 1 differs only by a tweening level with two parameters.
        SModelVariant& tweening = m_Description.m_aVariants.emplace_back(Variant());
        // The new variant is a copy of the plain one, so the change stays within its first level.
        // The reference holds through the loop below because nothing is appended to the variants,
        // mesh sets or levels in the meantime.
        SLevelDescription& level = tweening.m_aMeshSets[0].m_aLevels[0];
        level.m_bTweening = true;
        level.m_strBaseMesh = "twobone.geo";
        for (int i = 0; i < 2; ++i)
        {
            // The ids are 100 and 101, and both ends of each tween are the base mesh: the tests
            // need two tweening states to count, not a change of shape.
            STweenParameter& parameter = level.m_aTweens.emplace_back();
            parameter.m_nId = 100 + i;
            parameter.m_strFirstMesh = "twobone.geo";
            parameter.m_strSecondMesh = "twobone.geo";
            parameter.m_aBoneNames.push_back("Weapon");
        }
        // The copy is taken after variant 1 was added, so the resize has to drop that variant
        // again. One animation less then leaves a template of five slots, against six for the full
        // one.
        m_Fewer = m_Description;
        m_Fewer.m_strName = "Fewer";
        m_Fewer.m_aVariants.resize(1);
        m_Fewer.m_aVariants[0].m_aAnimations.pop_back();
    }

    std::string Path(const char* pszName) { return m_Geometry / pszName; }

    // A write that fails as late as the closing of the file still counts as a failed save. Close
    // is not reached when Save itself reports failure.
    bool SaveTo(CModel* pModel, const std::string& sPath)
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        return pModel->Save(file) && file.Close();
    }
    bool LoadFrom(CModel* pModel, const std::string& sPath)
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        return pModel->Load(file);
    }
    // Binary mode keeps the string byte for byte what is on disk; the tests index into it by fixed
    // offsets, which translated line ends would shift.
    std::string ReadAll(const std::string& sPath)
    {
        std::ifstream in(sPath, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Replaces whatever the file held before, so a loop can reuse one name. The string carries its
    // own length, so zero bytes inside the record are written too.
    void WriteAll(const std::string& sPath, const std::string& sData)
    {
        std::ofstream out(sPath, std::ios::binary);
        out << sData;
    }

    // A model in the middle of things: a looping walk, a running fade, a queued transition, fired
    // events, colours and team textures.
    void Animate(CModel* pModel)
    {
        pModel->PlayAnimation(taWALK, 0.3f, 1.5f, CModel::pfLOOP | CModel::pfFADE_OUT_ON_STOP);
        pModel->SetAnimationWeight(taWALK, 0.7f);
        pModel->SetAnimationParam(taWALK, 0x1234);
        // The seven members, of four bytes each, make up the 28 bytes that the layout test looks
        // for behind the walk's record.
        pModel->SetQueuedTransition(taWALK, {CModel::pfLOOP, taWALK, taIDLE, 0.9f, 0.25f, 0.0f, 1.0f});
        pModel->FadeAnimationWeight(taBEND, 2.0f, 1.0f);
        pModel->PlayAnimation(taEVENTS, 0.0f, 1.0f, CModel::pfLOOP);
        pModel->Update(0.3f, 0.3f, nullptr); // the events at 0 and 0.25 fire
        pModel->SetOpacity(0.5f);
        pModel->m_vTint = CVector3(0.5f, 0.6f, 0.7f);
        pModel->m_vFlatColor = CVector3(0.1f, 0.2f, 0.3f);
        pModel->m_bFlatColor = 1;
        pModel->m_vTeamColor = CVector3(1.0f, 0.0f, 0.25f);
        pModel->m_nOwnerWord = 9;
        // These names are 7 and 8 characters long, and DamagedRecordsFailCleanly counts back over
        // both from the end of the file. Another name here needs the offset there changed with it.
        pModel->SetTeamTextures("red.tga", "blue.tga");
    }

    // Slots are looked up by animation id, so instances of different templates can be compared.
    // The loop relies on the ids from taWALK to taEVENTS being consecutive. Floats are compared
    // exactly: a saved value has to come back bit for bit, not merely close.
    void ExpectSameState(CModel* pA, CModel* pB)
    {
        for (uint32_t nId = taWALK; nId <= taEVENTS; ++nId)
        {
            const CModelAnimationPrivateData& a = State(pA, nId);
            const CModelAnimationPrivateData& b = State(pB, nId);
            EXPECT_EQ(a.m_dwFlags, b.m_dwFlags) << nId;
            EXPECT_EQ(a.m_fSpeed, b.m_fSpeed) << nId;
            EXPECT_EQ(a.m_fTime, b.m_fTime) << nId;
            EXPECT_EQ(a.m_fTargetTime, b.m_fTargetTime) << nId;
            EXPECT_EQ(a.m_nMasterSlot, b.m_nMasterSlot) << nId;
            EXPECT_EQ(a.m_fWeight, b.m_fWeight) << nId;
            EXPECT_EQ(a.m_fFadeRate, b.m_fFadeRate) << nId;
            EXPECT_EQ(a.m_fFadeTarget, b.m_fFadeTarget) << nId;
            EXPECT_EQ(a.m_dwParam, b.m_dwParam) << nId;
            EXPECT_EQ(a.m_qwFiredEvents, b.m_qwFiredEvents) << nId;
            EXPECT_EQ(a.m_fLocalRawTime, b.m_fLocalRawTime) << nId;
            EXPECT_EQ(a.m_bHasTransition, b.m_bHasTransition) << nId;
            // When just one side has a transition, the check above has already failed and there is
            // nothing to compare. Comparing the bytes covers a member added later without a change
            // here.
            if (a.m_bHasTransition && b.m_bHasTransition)
            {
                EXPECT_EQ(std::memcmp(&a.m_Transition, &b.m_Transition, sizeof(SQueuedTransition)), 0) << nId;
            }
        }
        EXPECT_EQ(pA->GetOpacity(), pB->GetOpacity());
        EXPECT_EQ(pA->m_vTint, pB->m_vTint);
        EXPECT_EQ(pA->m_vFlatColor, pB->m_vFlatColor);
        EXPECT_EQ(pA->m_bFlatColor, pB->m_bFlatColor);
        EXPECT_EQ(pA->m_vTeamColor, pB->m_vTeamColor);
        EXPECT_EQ(pA->m_nOwnerWord, pB->m_nOwnerWord);
        EXPECT_EQ(pA->GetMeshSet(), pB->GetMeshSet());
    }

    SModelDescription m_Fewer;
};

TEST_F(ModelSaveLoad, TheAnimationStateSurvivesARoundTrip)
{
    CModel* pSaved = Create();
    ASSERT_NE(pSaved, nullptr);
    Animate(pSaved);
    ASSERT_TRUE(SaveTo(pSaved, Path("model.sav")));

    // A second owner keeps the loaded model's event calls apart from those of the saved one, so
    // the two lists can be compared below.
    CTestModelOwner loadedOwner;
    CModel* pLoaded = Create(&loadedOwner);
    ASSERT_TRUE(LoadFrom(pLoaded, Path("model.sav")));
    ExpectSameState(pSaved, pLoaded);

    // Both go on alike: the same times, weights, transition and events.
    m_Owner.m_aCalls.clear();
    // Five steps of 0.2 s after the 0.3 s in Animate make 1.3 s, longer than the 1 s walk, so the
    // queued transition to taIDLE has taken place by the end.
    for (int i = 0; i < 5; ++i)
    {
        pSaved->Update(0.2f, 0.2f, nullptr);
        pLoaded->Update(0.2f, 0.2f, nullptr);
    }
    ExpectSameState(pSaved, pLoaded);
    EXPECT_TRUE(pLoaded->IsAnimationPlaying(taIDLE));
    // The sizes have to agree before the loop, which indexes both lists by the length of one.
    ASSERT_EQ(loadedOwner.m_aCalls.size(), m_Owner.m_aCalls.size());
    for (size_t i = 0; i < m_Owner.m_aCalls.size(); ++i)
        EXPECT_EQ(loadedOwner.m_aCalls[i].m_nA, m_Owner.m_aCalls[i].m_nA);
    // And pose alike.
    ExpectMatrixNear(pSaved->GetNodeSkinMatrix(1), pLoaded->GetNodeSkinMatrix(1));
    pSaved->Destroy();
    pLoaded->Destroy();
}

TEST_F(ModelSaveLoad, TheSlotRecordKeepsIts32BitLayout)
{
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    Animate(pModel);
    ASSERT_TRUE(SaveTo(pModel, Path("layout.sav")));
    const std::string sData = ReadAll(Path("layout.sav"));
    const CModelAnimationPrivateData& walk = State(pModel, taWALK);

    // "CModel1", five words, the colours (37 bytes), the animation count; then slot 0 (the walk):
    // its marker and its 64-byte record.
    const size_t nRecord = 4 + 20 + 37 + 4 + 4;
    // Everything read below ends at 69 + 64 + 8 + 28 = 169, so this check keeps the raw reads
    // inside the string.
    ASSERT_GT(sData.size(), nRecord + 64 + 8 + 28);
    // Copies the bytes out instead of casting the pointer, since offsets such as 61 and 65 are not
    // multiples of four.
    auto word = [&](size_t nOffset)
    {
        uint32_t n = 0;
        std::memcpy(&n, sData.data() + nOffset, 4);
        return n;
    };
    uint32_t nCount = word(4 + 20 + 37);
    EXPECT_EQ(nCount, 6u);
    EXPECT_EQ(word(nRecord - 4), SectionMarker("CModelAnimationPrivateData"));
    EXPECT_EQ(word(nRecord + 0), walk.m_dwFlags);
    float fTime = 0.0f;
    std::memcpy(&fTime, sData.data() + nRecord + 8, 4);
    EXPECT_EQ(fTime, walk.m_fTime);
    EXPECT_EQ(word(nRecord + 16), uint32_t(-1)); // master slot
    EXPECT_EQ(word(nRecord + 32), 1u);           // a transition is present
    EXPECT_EQ(word(nRecord + 44), 0x1234u);      // the parameter word
    // After the record: the fade rate and target again, then the transition itself.
    EXPECT_EQ(std::memcmp(sData.data() + nRecord + 64 + 8, &walk.m_Transition, sizeof(SQueuedTransition)), 0);
    pModel->Destroy();
}

TEST_F(ModelSaveLoad, RunTimeEventsComeBackWithTheModel)
{
    CModel* pSaved = Create();
    ASSERT_NE(pSaved, nullptr);
    ASSERT_TRUE(pSaved->GetTemplate()->AddAnimationEvent(4, taWALK, 0.4f));
    ASSERT_TRUE(SaveTo(pSaved, Path("events.sav")));
    pSaved->Destroy(); // the template goes with its last instance
    ASSERT_EQ(m_pManager->GetTemplateCount(), 0);

    // With no template left, this one is built anew from the description. It has no event on the
    // walk, so the one found after the load can have come from the file alone.
    CModel* pLoaded = Create();
    const CModelTemplate* pTemplate = pLoaded->GetTemplate();
    const int nSlot = pTemplate->FindSlot(taWALK);
    EXPECT_EQ(pTemplate->GetSlot(nSlot).m_aEvents.GetSize(), 0);
    // No staging is open here, so the event goes into the shared template during the load itself.
    ASSERT_TRUE(LoadFrom(pLoaded, Path("events.sav")));
    ASSERT_EQ(pTemplate->GetSlot(nSlot).m_aEvents.GetSize(), 1);
    EXPECT_EQ(pTemplate->GetSlot(nSlot).m_aEvents[0].m_nEventId, 4u);
    EXPECT_EQ(pTemplate->GetSlot(nSlot).m_aEvents[0].m_fTime, 0.4f);
    // Loading again adds nothing twice; the description's events (id 1 and 2) are not duplicated.
    ASSERT_TRUE(LoadFrom(pLoaded, Path("events.sav")));
    EXPECT_EQ(pTemplate->GetSlot(nSlot).m_aEvents.GetSize(), 1);
    EXPECT_EQ(pTemplate->GetSlot(pTemplate->FindSlot(taEVENTS)).m_aEvents.GetSize(), 3);
    pLoaded->Destroy();
}

TEST_F(ModelSaveLoad, ADifferentTweenCountCannotMisalignTheStream)
{
    // The two variants give two templates, one with two tweening states and one with none. The
    // states belong to the template, not the instance, and are therefore set through it.
    CModel* pTweening = m_pManager->CreateModel(&m_Description, &Variant(1), &m_Owner);
    CModel* pPlain = Create();
    ASSERT_TRUE(pTweening && pPlain);
    ASSERT_EQ(pTweening->GetTemplate()->GetTweenStateCount(), 2);
    ASSERT_EQ(pPlain->GetTemplate()->GetTweenStateCount(), 0);
    *pTweening->GetTemplate()->GetTweenState(0) = 7;
    *pTweening->GetTemplate()->GetTweenState(1) = 8;
    Animate(pTweening);
    Animate(pPlain);
    ASSERT_TRUE(SaveTo(pTweening, Path("tweening.sav")));
    ASSERT_TRUE(SaveTo(pPlain, Path("plain.sav")));

    // Two saved values, none wanted: read past, and the rest of the record still lines up.
    CModel* pPlainLoaded = Create();
    // The tween values stand before the texture names and the closing marker, so a reader that
    // took none of the two would look for a name in the middle of them.
    ASSERT_TRUE(LoadFrom(pPlainLoaded, Path("tweening.sav")));
    ExpectSameState(pTweening, pPlainLoaded);

    // None saved, two wanted: the states keep their values.
    *pTweening->GetTemplate()->GetTweenState(0) = 1;
    // The state was set to 1 after 7 had been saved. Finding 1 afterwards shows that the load
    // neither cleared it nor brought in a value from elsewhere.
    ASSERT_TRUE(LoadFrom(pTweening, Path("plain.sav")));
    EXPECT_EQ(*pTweening->GetTemplate()->GetTweenState(0), 1);
    ASSERT_TRUE(LoadFrom(pTweening, Path("tweening.sav")));
    EXPECT_EQ(*pTweening->GetTemplate()->GetTweenState(0), 7);
    EXPECT_EQ(*pTweening->GetTemplate()->GetTweenState(1), 8);
    for (CModel* pModel : {pTweening, pPlain, pPlainLoaded})
        pModel->Destroy();
}

// While the manager stages a saved game, what a record shares with its template's other instances
// (run-time events, tweening states) waits: a refused load leaves the template as the running game
// had it; an accepted one replaces the run-time events of every template with the loaded ones.
TEST_F(ModelSaveLoad, StagedEventsAndTweenStatesReachTheTemplateOnlyWhenCommitted)
{
    CModel* pModel = m_pManager->CreateModel(&m_Description, &Variant(1), &m_Owner);
    // This template is not named in the saved file. It shows that a commit reaches beyond the
    // templates whose records were read.
    CModel* pOther = m_pManager->CreateModel(&m_Fewer, &m_Fewer.m_aVariants[0], &m_Owner);
    ASSERT_TRUE(pModel && pOther);
    CModelTemplate* pTemplate = pModel->GetTemplate();
    CModelTemplate* pOtherTemplate = pOther->GetTemplate();
    const int nWalk = pTemplate->FindSlot(taWALK);
    const int nWithEvents = pTemplate->FindSlot(taEVENTS);
    const int nDescribed = pTemplate->GetSlot(nWithEvents).m_aEvents.GetSize();
    ASSERT_GT(nDescribed, 0);
    ASSERT_TRUE(pTemplate->AddAnimationEvent(4, taWALK, 0.4f));
    ASSERT_TRUE(pTemplate->AddAnimationEvent(2, taEVENTS, 0.6f));
    *pTemplate->GetTweenState(0) = 7;
    ASSERT_TRUE(SaveTo(pModel, Path("staged.sav")));
    // The running game goes on: its own events, here and on a template the file does not name.
    ASSERT_TRUE(pTemplate->AddAnimationEvent(3, taWALK, 0.2f));
    ASSERT_TRUE(pOtherTemplate->AddAnimationEvent(3, taWALK, 0.2f));
    *pTemplate->GetTweenState(0) = 1;
    // Returns copies, so a list taken before a load remains a snapshot while the template's own
    // events change.
    auto events = [](const CModelTemplate* pFrom, int nSlot)
    {
        std::vector<std::pair<uint32_t, float>> aEvents;
        for (const SAnimationEvent& event : pFrom->GetSlot(nSlot).m_aEvents)
            aEvents.emplace_back(event.m_nEventId, event.m_fTime);
        return aEvents;
    };
    // The walk now has event 4 at 0.4 from before the save and event 3 at 0.2 from after it. The
    // file knows just the first, which tells the running state from the loaded one.
    const auto aRunningWalk = events(pTemplate, nWalk);
    const auto aRunningWithEvents = events(pTemplate, nWithEvents);
    ASSERT_EQ(aRunningWalk.size(), 2u);

    m_pManager->BeginLoadStaging();
    ASSERT_NE(m_pManager->GetLoadStaging(), nullptr);
    ASSERT_TRUE(LoadFrom(pModel, Path("staged.sav")));
    EXPECT_EQ(events(pTemplate, nWalk), aRunningWalk) << "staged, not yet in the template";
    m_pManager->DiscardLoadStaging();
    EXPECT_EQ(m_pManager->GetLoadStaging(), nullptr);
    EXPECT_EQ(events(pTemplate, nWalk), aRunningWalk);
    EXPECT_EQ(events(pTemplate, nWithEvents), aRunningWithEvents);
    EXPECT_EQ(*pTemplate->GetTweenState(0), 1);

    m_pManager->BeginLoadStaging();
    ASSERT_TRUE(LoadFrom(pModel, Path("staged.sav")));
    m_pManager->CommitLoadStaging();
    EXPECT_EQ(m_pManager->GetLoadStaging(), nullptr);
    using Events = std::vector<std::pair<uint32_t, float>>;
    // Event 3 at 0.2 is gone: the commit replaces the run-time events and does not merge the two
    // lists.
    EXPECT_EQ(events(pTemplate, nWalk), (Events{{4u, 0.4f}}));
    const Events aWithEvents = events(pTemplate, nWithEvents);
    ASSERT_EQ(aWithEvents.size(), size_t(nDescribed) + 1);
    EXPECT_EQ(aWithEvents.back(), (Events::value_type{2u, 0.6f})) << "after the description's own";
    EXPECT_EQ(*pTemplate->GetTweenState(0), 7);
    // No record was loaded for this template, yet its event 3 is removed as well, since it
    // belonged to the game that the load replaces.
    EXPECT_TRUE(events(pOtherTemplate, pOtherTemplate->FindSlot(taWALK)).empty());
    pOther->Destroy();

    // A template whose only instance went (a record read past) is held until the commit.
    m_pManager->BeginLoadStaging();
    // The scratch instance shares pModel's template, so destroying pModel does not end it. Once
    // pScratch goes too, no instance is left and the staging alone keeps the template, which makes
    // the count 1 until the commit and 0 after it. pOther was destroyed earlier so as not to add
    // to that count.
    CModel* pScratch = m_pManager->CreateModel(&m_Description, &Variant(1), &m_Owner);
    pModel->Destroy();
    ASSERT_TRUE(LoadFrom(pScratch, Path("staged.sav")));
    pScratch->Destroy();
    EXPECT_EQ(m_pManager->GetTemplateCount(), 1);
    m_pManager->CommitLoadStaging();
    EXPECT_EQ(m_pManager->GetTemplateCount(), 0);

    // Id 0 is the description's effect event, which no record holds.
    std::string sZero = ReadAll(Path("staged.sav"));
    // This gives 141. The model was never animated, so no transition lies between the fade values
    // and the event count, which would otherwise sit 28 bytes further on.
    const size_t nCount = 4 + 20 + 37 + 4 + 4 + 64 + 8; // slot 0, the walk, without a transition
    int32_t nSaved = 0;
    std::memcpy(&nSaved, sZero.data() + nCount, 4);
    ASSERT_EQ(nSaved, 1);
    // The first event's id follows the count, at 145. Clearing it turns the saved event 4 into id
    // 0 and leaves the rest of the record intact.
    std::memset(sZero.data() + nCount + 4, 0, 4);
    WriteAll(Path("zero.sav"), sZero);
    CModel* pLoaded = Create();
    EXPECT_FALSE(LoadFrom(pLoaded, Path("zero.sav")));
    pLoaded->Destroy();
}

TEST_F(ModelSaveLoad, MoreAnimationsThanTheTemplateFailFewerKeepTheRest)
{
    CModel* pFull = Create();
    CModel* pFewer = m_pManager->CreateModel(&m_Fewer, &m_Fewer.m_aVariants[0], &m_Owner);
    ASSERT_TRUE(pFull && pFewer);
    Animate(pFull);
    ASSERT_TRUE(SaveTo(pFull, Path("full.sav")));
    // Six saved slots do not fit a template of five, so the load is refused rather than cut short.
    EXPECT_FALSE(LoadFrom(pFewer, Path("full.sav")));

    Animate(pFewer);
    ASSERT_TRUE(SaveTo(pFewer, Path("fewer.sav")));
    CModel* pTarget = Create();
    ASSERT_TRUE(pTarget->SetAnimationWeight(taEVENTS, 0.25f)); // the slot the save lacks
    // Five saved slots go into a template of six. The sixth is left alone, which the weight of
    // 0.25 set just before makes visible.
    ASSERT_TRUE(LoadFrom(pTarget, Path("fewer.sav")));
    EXPECT_EQ(pTarget->GetAnimationWeight(taEVENTS), 0.25f);
    EXPECT_EQ(pTarget->GetAnimationWeight(taWALK), pFewer->GetAnimationWeight(taWALK));
    for (CModel* pModel : {pFull, pFewer, pTarget})
        pModel->Destroy();
}

TEST_F(ModelSaveLoad, DamagedRecordsFailCleanly)
{
    CModel* pSaved = Create();
    ASSERT_NE(pSaved, nullptr);
    Animate(pSaved);
    ASSERT_TRUE(SaveTo(pSaved, Path("good.sav")));
    const std::string sGood = ReadAll(Path("good.sav"));
    // Counted from the end, because the slot records before it vary in length with their
    // transitions and events. The closing marker, the two names with their length words and the
    // count itself take 4 + 11 + 12 + 4 = 31 bytes.
    const size_t nTweenCount = sGood.size() - 4 - (4 + 7) - (4 + 8) - 4; // before the names and "CModel2"

    // Patches a fresh copy of the good record, so a case differs from it in one word and its
    // failure has one cause.
    auto withWord = [&](size_t nOffset, uint32_t nValue)
    {
        std::string s = sGood;
        std::memcpy(s.data() + nOffset, &nValue, 4);
        return s;
    };
    auto withFloat = [&](size_t nOffset, float fValue)
    {
        uint32_t nValue = 0;
        std::memcpy(&nValue, &fValue, 4);
        return withWord(nOffset, nValue);
    };
    // Slot 0 (the walk, 1 s): its record after the marker.
    const size_t nWalk = 4 + 20 + 37 + 4 + 4;
    // Comparisons with a NaN are false, so a range check that merely asks whether the time is
    // below 0 or above the length would let it pass.
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInfinity = std::numeric_limits<float>::infinity();
    // Offset 20 is the last of the five leading words, the mesh set, and 61 is the animation
    // count. A tween count of 0x40000000 times four bytes is 2 to the power of 32, which wraps to
    // 0 in 32 bits, so a size check must not multiply that way.
    struct
    {
        const char* pszWhat;
        std::string sData;
    } const aCases[] = {
        {"speed not a number", withFloat(nWalk + 4, fNaN)},
        {"infinite speed", withFloat(nWalk + 4, -fInfinity)},
        {"time not a number", withFloat(nWalk + 8, fNaN)},
        {"time before the clip", withFloat(nWalk + 8, -0.25f)},
        {"time past the clip", withFloat(nWalk + 8, 1.5f)},
        {"time far past the clip", withFloat(nWalk + 8, 1e30f)},
        {"target time infinite", withFloat(nWalk + 12, fInfinity)},
        {"target time past the clip", withFloat(nWalk + 12, 2.0f)},
        {"raw time infinite", withFloat(nWalk + 56, fInfinity)},
        {"host time not a number", withFloat(nWalk + 60, fNaN)},
        {"empty", ""},
        {"marker only", sGood.substr(0, 4)},
        {"cut in the colours", sGood.substr(0, 40)},
        {"cut in a slot record", sGood.substr(0, 100)},
        {"cut before the end marker", sGood.substr(0, sGood.size() - 1)},
        {"wrong first marker", withWord(0, 0x12345678)},
        {"mesh set outside the template", withWord(20, 5)},
        {"negative animation count", withWord(61, uint32_t(-1))},
        {"huge tween count", withWord(nTweenCount, 0x40000000)},
        {"negative tween count", withWord(nTweenCount, uint32_t(-2))},
    };
    // Confirms the offset counted from the end: if the tail of the record changes, the test stops
    // here instead of patching some other word.
    ASSERT_EQ(sGood.substr(nTweenCount, 4), std::string(4, '\0')); // the count: no tweening here
    // The ends of the clip are times of its own (a stopped clip rests at its length).
    for (float fTime : {0.0f, 1.0f})
    {
        // Both bounds belong to the range: 1.0 loads and is kept exactly, while 1.5 in the table
        // above is refused.
        WriteAll(Path("edge.sav"), withFloat(nWalk + 8, fTime));
        CModel* pLoaded = Create();
        EXPECT_TRUE(LoadFrom(pLoaded, Path("edge.sav"))) << fTime;
        EXPECT_EQ(State(pLoaded, taWALK).m_fTime, fTime);
        pLoaded->Destroy();
    }
    for (const auto& c : aCases)
    {
        WriteAll(Path("bad.sav"), c.sData);
        // A new instance for each case, so what a refused load may have left behind cannot affect
        // the next one.
        CModel* pLoaded = Create();
        EXPECT_FALSE(LoadFrom(pLoaded, Path("bad.sav"))) << c.pszWhat;
        pLoaded->Destroy();
    }
    pSaved->Destroy();
}

} // namespace
