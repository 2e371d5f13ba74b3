// The game cursor: which picture the state and the position give, the wait picture, the clamped
// position and the picture's corner, double clicks and presses off the screen, the pick cache's
// key, and the saved section (round trip, refused loads that change nothing).

#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CoreServices.h"
#include "effects/CFire.h"
#include "platform/PointerMode.h"
#include "render/D3DWrapper.h"
#include "support/DoorScope.h"
#include "support/FakeAppHost.h"
#include "support/FakeControlDoors.h"
#include "support/NullDevice.h"
#include "support/WorldLinksRelay.h"
#include "things/WorldLinks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The view size that positions are clamped to: x runs from 0 to 799 and y from 0 to 599, so tests
// write the last pixel as WIDTH - 1 and HEIGHT - 1.
constexpr uint32_t WIDTH = 800;
constexpr uint32_t HEIGHT = 600;

// Puts the test's own host, input and camera behind the program's globals, so that each case can
// set the state the cursor reads. gtest builds a new fixture object for each test, so the cursor
// starts fresh every time.
class CursorTest : public ::testing::Test
{
protected:
    // The old globals are noted before they are replaced, and TearDown puts them back. The static
    // button state outlives the fixture object, so it is cleared here or one test's presses would
    // show up in the next.
    void SetUp() override
    {
        m_pOldHost = g_pAppHost;
        m_pOldInput = g_pInput;
        m_pOldCamera = g_pCamera;
        g_pCamera = &m_Camera;
        m_pOldWorldLinks = g_pWorldLinks;
        g_pAppHost = &m_Host;
        g_pInput = &m_Input;
        s_bButtonBox = false;
        s_aButtons.clear();
        m_Router.m_fnIsButtonBoxOpen = [] { return s_bButtonBox; };
        // Records each call in order, a press as 1 and a release as 0, and answers false.
        m_Router.m_fnButton = [](int32_t nX, int32_t nY, bool bDown)
        {
            s_aButtons.push_back({nX, nY, bDown ? 1 : 0});
            return false;
        };
        m_Input.SetMode(CInput::imGAME);
        // This fixture creates no device, so the view's size is written by hand, before the cursor
        // is attached to it.
        m_View.m_nWidth = WIDTH;
        m_View.m_nHeight = HEIGHT;
        m_Cursor.Init();
        m_Cursor.Attach(nullptr, &m_View);
    }
    void TearDown() override
    {
        // The cursor drops the references it holds while the fixture's globals are still in place;
        // only then are the old ones put back.
        m_Cursor.ClearHover();
        g_pAppHost = m_pOldHost;
        g_pInput = m_pOldInput;
        g_pCamera = m_pOldCamera;
        g_pWorldLinks = m_pOldWorldLinks;
    }

    // The kind is worked out in Update, not in SetPosition, so reading it without an update would
    // give the previous one. Each call counts as exactly one update, which the wait picture's test
    // relies on.
    int32_t KindAt(float fX, float fY)
    {
        m_Cursor.SetPosition(fX, fY);
        m_Cursor.Update();
        return m_Cursor.GetKind();
    }

    struct SButton
    {
        int32_t nX, nY, nDown;
    };
    // Static so that the lambdas in SetUp can reach them without a capture.
    static inline bool s_bButtonBox = false;
    static inline std::vector<SButton> s_aButtons;

    CFakeAppHost m_Host;
    CInput m_Input;
    CCamera m_Camera;
    D3DWrapper m_View;
    CCursor m_Cursor;
    IAppHost* m_pOldHost = nullptr;
    CInput* m_pOldInput = nullptr;
    CCamera* m_pOldCamera = nullptr;
    CFakeInterfaceRouter m_Router;
    // Declared after m_Router because members are destroyed in reverse order: the scope goes
    // first, while the router it refers to still exists.
    CDoorScope<IInterfaceRouter> m_RouterScope{g_pInterfaceRouter, &m_Router};
    IWorldLinks* m_pOldWorldLinks = nullptr;
};

// The cases fix an order of precedence. A script scene hides the cursor unless a button box is
// open; menus, camera control and the message box override the screen edges; the edges count only
// in plain game mode.
TEST_F(CursorTest, KindFollowsStateModeAndScreenEdges)
{
    const float fRight = float(WIDTH - 1), fBottom = float(HEIGHT - 1);
    struct SCase
    {
        const char* pszWhat;
        int nState;
        bool bScriptScene, bButtonBox;
        int nMode;
        // Matters only together with input mode 2: there 0 gives the rotation picture and 1 the
        // plain pointer.
        int nCameraMode;
        float fX, fY;
        int32_t nKind;
    };
    // The edge limits are inclusive: x = 1.0 is the left edge and 1.01 is not, x = 799 is the
    // right edge and 798.99 is not. Two edges at once give a corner. The point 5000, 5000 is
    // clamped to 799, 599 first and so counts as the bottom right.
    const SCase aCases[] = {
        {"script scene", askGAME, true, false, 1, 0, 400, 300, CCursor::ckOFF},
        {"script scene, box with a button", askGAME, true, true, 1, 0, 400, 300, CCursor::ckPOINTER},
        {"video", askVIDEO, false, false, 5, 0, 400, 300, CCursor::ckOFF},
        {"menus", askMENU, false, false, 4, 0, 400, 300, CCursor::ckMENU},
        {"menus at an edge", askMENU, false, false, 4, 0, 0, 300, CCursor::ckMENU},
        {"turning the camera", askGAME, false, false, 2, 0, 0, 300, CCursor::ckROTATION},
        {"the wheel sets the height", askGAME, false, false, 2, 1, 0, 300, CCursor::ckPOINTER},
        {"message box", askGAME, false, false, 3, 0, 0, 0, CCursor::ckPOINTER},
        {"middle", askGAME, false, false, 1, 0, 400, 300, CCursor::ckPOINTER},
        {"x = 1.0", askGAME, false, false, 1, 0, 1.0f, 300, CCursor::ckEDGE_LEFT},
        {"just inside the left edge", askGAME, false, false, 1, 0, 1.01f, 300, CCursor::ckPOINTER},
        {"x = width - 1", askGAME, false, false, 1, 0, fRight, 300, CCursor::ckEDGE_RIGHT},
        {"just inside the right edge", askGAME, false, false, 1, 0, fRight - 0.01f, 300, CCursor::ckPOINTER},
        {"top", askGAME, false, false, 1, 0, 400, 1.0f, CCursor::ckEDGE_UP},
        {"bottom", askGAME, false, false, 1, 0, 400, fBottom, CCursor::ckEDGE_DOWN},
        {"top left", askGAME, false, false, 1, 0, 0, 0, CCursor::ckEDGE_UP_LEFT},
        {"top right", askGAME, false, false, 1, 0, fRight, 0, CCursor::ckEDGE_UP_RIGHT},
        {"bottom left", askGAME, false, false, 1, 0, 0, fBottom, CCursor::ckEDGE_DOWN_LEFT},
        {"bottom right", askGAME, false, false, 1, 0, fRight, fBottom, CCursor::ckEDGE_DOWN_RIGHT},
        {"past the bottom right (clamped)", askGAME, false, false, 1, 0, 5000, 5000,
         CCursor::ckEDGE_DOWN_RIGHT},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        m_Host.m_nKind = c.nState;
        m_Host.m_bScriptScene = c.bScriptScene;
        s_bButtonBox = c.bButtonBox;
        // Camera control is entered from the game.
        m_Input.SetMode(CInput::imGAME);
        m_Input.SetMode(c.nMode);
        // Stops here if the input did not take the mode, since the kind checked below would then
        // belong to another mode.
        ASSERT_EQ(m_Input.GetMode(), c.nMode);
        m_Camera.m_nCameraMode = c.nCameraMode;
        EXPECT_EQ(KindAt(c.fX, c.fY), c.nKind);
        // The flag must also go back to 0: the case after the rotation one stays in input mode 2
        // and changes just the camera mode.
        EXPECT_EQ(m_Cursor.m_bRotating, c.nKind == CCursor::ckROTATION ? 1 : 0);
    }
}

// The kind is left alone rather than worked out anew: the corner picture from 0, 0 stays although
// the cursor moves to the middle, where game mode would give the pointer.
TEST_F(CursorTest, MenuAndVideoModesInTheGameKeepThePicture)
{
    EXPECT_EQ(KindAt(0, 0), CCursor::ckEDGE_UP_LEFT);
    for (int nMode : {int(CInput::imMENU), int(CInput::imVIDEO)})
    {
        m_Input.SetMode(nMode);
        EXPECT_EQ(KindAt(400, 300), CCursor::ckEDGE_UP_LEFT) << nMode;
    }
}

// ShowWait changes the kind at once, the next update keeps it, and the update after that returns
// to the normal picture.
TEST_F(CursorTest, WaitPictureLastsOneMoreUpdate)
{
    for (int nState : {int(askGAME), int(askMENU)})
    {
        m_Host.m_nKind = nState;
        // Taken before ShowWait, so the same steps serve both states: the expected end is whatever
        // picture the state gave beforehand.
        const int32_t nNormal = KindAt(400, 300);
        m_Cursor.ShowWait();
        EXPECT_EQ(m_Cursor.GetKind(), CCursor::ckWAIT);
        EXPECT_EQ(KindAt(400, 300), CCursor::ckWAIT);
        EXPECT_EQ(KindAt(400, 300), nNormal);
    }
    // A script scene hides even the wait picture.
    m_Host.m_nKind = askGAME;
    m_Host.m_bScriptScene = true;
    m_Cursor.ShowWait();
    EXPECT_EQ(KindAt(400, 300), CCursor::ckOFF);
}

// The kind follows from the clamped position, not the one passed in, and the picture's corner is
// the clamped position cut to whole pixels less the kind's hot spot.
TEST_F(CursorTest, PositionIsClampedAndThePictureSitsAtItsHotSpot)
{
    struct SCase
    {
        float fX, fY;
        float fClampedX, fClampedY;
        int32_t nKind;
    };
    // A NaN in x alone sends both coordinates to 0, so y = 10 is lost too and the result is the
    // top-left corner. The value 1e30 does not fit an int32_t, so it has to be clamped while it is
    // still a float.
    const SCase aCases[] = {
        {-50.0f, 300.5f, 0.0f, 300.5f, CCursor::ckEDGE_LEFT},
        {9000.0f, 300.0f, float(WIDTH - 1), 300.0f, CCursor::ckEDGE_RIGHT},
        {400.0f, -3.0f, 400.0f, 0.0f, CCursor::ckEDGE_UP},
        {400.0f, 1e30f, 400.0f, float(HEIGHT - 1), CCursor::ckEDGE_DOWN},
        {std::numeric_limits<float>::quiet_NaN(), 10.0f, 0.0f, 0.0f, CCursor::ckEDGE_UP_LEFT},
        {123.75f, 45.25f, 123.75f, 45.25f, CCursor::ckPOINTER},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.fX);
        m_Cursor.SetPosition(c.fX, c.fY);
        m_Cursor.Update();
        EXPECT_FLOAT_EQ(m_Cursor.GetX(), c.fClampedX);
        EXPECT_FLOAT_EQ(m_Cursor.GetY(), c.fClampedY);
        // Clamping happens first, so even 9000 or -50 ends up as a position on the screen.
        EXPECT_TRUE(m_Cursor.IsOnScreen());
        int32_t nX = 0, nY = 0;
        ASSERT_TRUE(m_Cursor.GetPictureCorner(nX, nY));
        // The cast drops the fraction: x = 123.75 gives a corner at 123 - nHotX.
        EXPECT_EQ(nX, int32_t(c.fClampedX) - CCursor::s_aKindFiles[c.nKind].nHotX);
        EXPECT_EQ(nY, int32_t(c.fClampedY) - CCursor::s_aKindFiles[c.nKind].nHotY);
    }
}

// Render is called four times, and just the second call meets all the conditions: a texture,
// DrawCursor on, and a setting that asks for the picture.
TEST_F(CursorTest, SpriteIsDrawnAtTheCornerUnlessTheCursorIsHidden)
{
    // Without a device the pictures have no texture: give the current frame one the test knows.
    static std::vector<std::pair<int32_t, int32_t>> s_aDrawn;
    // The list is static for the lambda's sake, so it keeps its contents if the test is repeated
    // in one process and has to be emptied.
    s_aDrawn.clear();
    m_Router.m_fnDrawCursorPicture = [](IDirect3DTexture9*, int32_t nX, int32_t nY)
    { s_aDrawn.emplace_back(nX, nY); };
    // The program draws the picture itself with Graphics/CursorSW.
    m_Cursor.m_bSpriteCursor = 1;
    m_Host.m_nKind = askMENU;
    KindAt(100, 50);
    m_Cursor.Render();
    EXPECT_TRUE(s_aDrawn.empty()) << "a picture without a texture draws nothing";
    ASSERT_NE(m_Cursor.GetCurrentFrame(), nullptr);
    // GetCurrentFrame hands out a const frame; the test casts that away to plant a texture pointer
    // in the cursor's own frame.
    CCursor::SFrame& frame = const_cast<CCursor::SFrame&>(*m_Cursor.GetCurrentFrame());
    frame.pTexture = reinterpret_cast<IDirect3DTexture9*>(&frame); // never touched by the fake link
    m_Cursor.Render();
    m_Cursor.m_bDrawCursor = 0;
    m_Cursor.Render();
    m_Cursor.m_bDrawCursor = 1;
    // With both the device cursor and the sprite off there is nothing to show, even though
    // DrawCursor is on again.
    m_Cursor.m_bDeviceCursor = 0;
    m_Cursor.m_bSpriteCursor = 0;
    m_Cursor.Render();
    // The planted pointer is no real texture, so it must be gone before anything could release it.
    // This stands ahead of the ASSERT because a failed ASSERT leaves the test at once.
    frame.pTexture = nullptr;
    ASSERT_EQ(s_aDrawn.size(), 1u);
    EXPECT_EQ(s_aDrawn[0], std::make_pair(100 - frame.nHotX, 50 - frame.nHotY));
}

// A second press is double when it comes less than 300 after the first and lands near enough; a
// double click uses up both presses, so the third one counts as a first again.
TEST_F(CursorTest, DoubleClicksNeedTimeAndDistanceAndATripleClickStartsAnew)
{
    struct SPress
    {
        uint32_t dwTime;
        int nX, nY;
        bool bDouble;
    };
    // A gap of 299 passes and 300 does not. An offset of 2 passes, also on both axes at once, and
    // 3 does not. In the wrapped pair the unsigned difference 0x10 - 0xFFFFFF00 is 0x110, or 272,
    // which is under the limit.
    const std::vector<std::vector<SPress>> aSequences = {
        {{1000, 10, 10, false}, {1299, 12, 10, true}},
        {{1000, 10, 10, false}, {1300, 10, 10, false}},
        {{1000, 10, 10, false}, {1100, 13, 10, false}},
        {{1000, 10, 10, false}, {1100, 12, 12, true}},
        {{1000, 10, 10, false}, {1100, 10, 10, true}, {1200, 10, 10, false}, {1250, 10, 10, true}},
        // Time stamps that wrap still measure the gap.
        {{0xFFFFFF00u, 10, 10, false}, {0x00000010u, 10, 10, true}},
    };
    for (size_t i = 0; i < aSequences.size(); ++i)
    {
        // Each sequence gets a new cursor, or the last press of one could pair with the first
        // press of the next.
        CCursor cursor;
        cursor.Attach(nullptr, &m_View);
        for (size_t j = 0; j < aSequences[i].size(); ++j)
        {
            const SPress& press = aSequences[i][j];
            cursor.OnSelectButton(true, press.nX, press.nY, press.dwTime);
            EXPECT_EQ(cursor.WasDoubleClick(), press.bDouble) << "sequence " << i << " press " << j;
            // The gap runs from press to press. In the second sequence the release comes at 1010,
            // and measured from there the press at 1300 would be only 290 away and wrongly count
            // as double.
            cursor.OnSelectButton(false, press.nX, press.nY, press.dwTime + 10);
        }
    }
}

// x = 800 is one past the last pixel. The press is consumed without reaching the router, while the
// release is passed on, so that a button pressed on the screen can still be let go outside it.
TEST_F(CursorTest, PressOffTheScreenIsIgnoredButItsReleasePasses)
{
    EXPECT_TRUE(m_Cursor.OnSelectButton(true, int(WIDTH), 10, 100));
    EXPECT_FALSE(m_Cursor.IsSelectDown());
    EXPECT_TRUE(s_aButtons.empty());
    EXPECT_FALSE(m_Cursor.OnSelectButton(false, int(WIDTH), 10, 150));
    ASSERT_EQ(s_aButtons.size(), 1u);
    EXPECT_EQ(s_aButtons[0].nDown, 0);
    // An ignored press is no first click of a double click.
    m_Cursor.OnSelectButton(true, int(WIDTH) - 1, 10, 200);
    // This press comes 100 after the ignored one and one pixel beside it, so it would be double if
    // the ignored press had been remembered.
    EXPECT_FALSE(m_Cursor.WasDoubleClick());
    EXPECT_TRUE(m_Cursor.IsSelectDown());
    // The router has now seen the earlier release and this press; the ignored press never reached
    // it.
    EXPECT_EQ(s_aButtons.size(), 2u);
}

TEST_F(CursorTest, PickCacheIsKeyedByFlagsAndPixel)
{
    // No world: every pick misses, but each distinct query is remembered for the frame.
    m_Cursor.SetPosition(100.6f, 200.2f);
    // Starts at a value no miss leaves behind, so the -1 below proves that Pick writes the part
    // even when it finds nothing.
    int nPart = 7;
    EXPECT_FALSE(m_Cursor.Pick(nullptr, nullptr, nullptr, true, true, &nPart));
    EXPECT_EQ(nPart, -1);
    EXPECT_EQ(m_Cursor.GetPickCacheSize(), 1);
    m_Cursor.Pick(nullptr, nullptr, nullptr, true, true, &nPart);
    // The cursor at 100.6, 200.2 lies in pixel 100, 200, so this query has the same key as the two
    // before it.
    m_Cursor.PickAtScreenPoint(100, 200, nullptr, nullptr, nullptr, true, true, &nPart);
    EXPECT_EQ(m_Cursor.GetPickCacheSize(), 1) << "the cursor's pixel and the same flags share";
    m_Cursor.SetPosition(100.9f, 200.9f);
    m_Cursor.Pick(nullptr, nullptr, nullptr, true, true, &nPart);
    EXPECT_EQ(m_Cursor.GetPickCacheSize(), 1) << "a move within the pixel shares";
    m_Cursor.PickAtScreenPoint(300, 200, nullptr, nullptr, nullptr, true, true, &nPart);
    EXPECT_EQ(m_Cursor.GetPickCacheSize(), 2) << "another point picks anew";
    // Passing no part pointer is a key of its own. This query and the two after it each differ
    // from the first in one argument, which takes the count from 2 to 5.
    m_Cursor.Pick(nullptr, nullptr, nullptr, true, true, nullptr);
    m_Cursor.Pick(nullptr, nullptr, nullptr, false, true, &nPart);
    m_Cursor.Pick(nullptr, nullptr, nullptr, true, false, &nPart);
    EXPECT_EQ(m_Cursor.GetPickCacheSize(), 5) << "each flag is part of the key";
    m_Cursor.ClearPickCache();
    EXPECT_EQ(m_Cursor.GetPickCacheSize(), 0);
}

// Saved references through a table: the index of the object, -1 for none.
std::vector<CRefCounted*> g_aSavedObjects;

// Works both ways, as SaveLoadRef must. Saving writes -1 for null and fails for an object that is
// not in the table; loading fails on an index outside the table and otherwise returns the object
// with a reference added for the caller.
bool SaveLoadTableRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave)
{
    int32_t nIndex = -1;
    if (bSave)
    {
        for (size_t i = 0; i < g_aSavedObjects.size(); ++i)
            if (g_aSavedObjects[i] == pObject)
                nIndex = int32_t(i);
        // An unknown object fails before anything is written, because the && skips the write.
        return (pObject == nullptr || nIndex >= 0) && file.SaveLoadInt(nIndex, true);
    }
    // Cleared first, so that a failed load leaves null and not a pointer that was never counted.
    pObject = nullptr;
    if (!file.SaveLoadInt(nIndex, false) || nIndex < -1 || nIndex >= int32_t(g_aSavedObjects.size()))
        return false;
    if (nIndex >= 0)
    {
        pObject = g_aSavedObjects[size_t(nIndex)];
        // The loaded pointer owns this reference, and whoever receives it has to release it.
        pObject->AddRef();
    }
    return true;
}

// Adds three counted objects, a table that turns references into indexes, and a file through which
// the saved section can be read and altered as bytes.
class CursorSaveTest : public CursorTest
{
protected:
    void SetUp() override
    {
        CursorTest::SetUp();
        for (int i = 0; i < 3; ++i)
        {
            m_aFires.push_back(new CFire());
            // The test's own reference, which keeps each object alive whatever the cursors
            // release. A new CFire starts at a count of 0, as the 3 expected in the round trip
            // shows.
            m_aFires.back()->AddRef();
        }
        // The order fixes the saved indexes: m_aFires[0] is written as 0, and any index above 2 is
        // unknown.
        g_aSavedObjects.assign(m_aFires.begin(), m_aFires.end());
        m_strPath = ::testing::TempDir() + "cursor_section.bin";
    }
    void TearDown() override
    {
        // The cursor gives up its references before the test releases its own. The base TearDown
        // comes last, so the globals stay in place until then.
        m_Cursor.ClearHover();
        g_aSavedObjects.clear();
        for (CFire* pFire : m_aFires)
            pFire->Release();
        std::remove(m_strPath.c_str());
        CursorTest::TearDown();
    }

    // The section in a file, read back as bytes.
    std::vector<char> Save(CCursor& cursor)
    {
        CBinaryFile file;
        // EXPECT and not ASSERT, because gtest's fatal checks can only be used in functions that
        // return void.
        EXPECT_TRUE(file.Open(m_strPath.c_str(), CBinaryFile::OPEN_WRITE));
        EXPECT_TRUE(cursor.SaveLoad(file, true));
        // The file has to be closed before it is read back, or bytes still buffered would be
        // missing from the result.
        EXPECT_TRUE(file.Close());
        std::ifstream in(m_strPath, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Load(CCursor& cursor, const std::vector<char>& aBytes)
    {
        {
            // The inner block ends the stream's life, which flushes and closes the file before
            // CBinaryFile opens it.
            std::ofstream out(m_strPath, std::ios::binary | std::ios::trunc);
            out.write(aBytes.data(), std::streamsize(aBytes.size()));
        }
        CBinaryFile file;
        return file.Open(m_strPath.c_str(), CBinaryFile::OPEN_READ) && cursor.SaveLoad(file, false);
    }
    // Gives the saved fields recognisable values. The cursor owns what it points to, so each
    // stored pointer is matched by an AddRef.
    void Fill(CCursor& cursor)
    {
        cursor.m_bRotating = 1;
        cursor.m_fRealTime = 12.5f;
        cursor.m_fCountdown = 0.75f;
        cursor.m_pAttachedEffect = m_aFires[0];
        m_aFires[0]->AddRef();
        cursor.m_nAttachedEffect = 4;
        // Stored in the order 2, 1, so a load that sorted or reversed the list would be noticed.
        for (int i : {2, 1})
        {
            cursor.m_aFadingEffects.push_back(m_aFires[size_t(i)]);
            m_aFires[size_t(i)]->AddRef();
        }
    }

    std::vector<CFire*> m_aFires;
    std::string m_strPath;
    // References are places in g_aSavedObjects.
    struct STableRefs : CWorldLinksRelay
    {
        bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave) override
        {
            return SaveLoadTableRef(pObject, file, bSave);
        }
    } m_Refs;
};

TEST_F(CursorSaveTest, SectionRoundTripsByteForByte)
{
    Fill(m_Cursor);
    const std::vector<char> aFirst = Save(m_Cursor);
    CCursor loaded;
    ASSERT_TRUE(Load(loaded, aFirst));
    EXPECT_EQ(loaded.m_bRotating, 1);
    EXPECT_FLOAT_EQ(loaded.m_fRealTime, 12.5f);
    EXPECT_FLOAT_EQ(loaded.m_fCountdown, 0.75f);
    EXPECT_EQ(loaded.m_pAttachedEffect, m_aFires[0]);
    EXPECT_EQ(loaded.m_nAttachedEffect, 4);
    ASSERT_EQ(loaded.GetFadingEffectCount(), 2);
    EXPECT_EQ(loaded.m_aFadingEffects[0], m_aFires[2]);
    EXPECT_EQ(m_aFires[1]->GetRefCount(), 3) << "the test, the first cursor and the loaded one";
    // Comparing the bytes also covers saved values that are not checked one by one above. Save
    // reuses the same path, which does no harm as aFirst is already in memory.
    EXPECT_EQ(Save(loaded), aFirst);
    loaded.ClearHover();
    EXPECT_EQ(m_aFires[1]->GetRefCount(), 2);
}

// A load must take all or nothing: each damaged section is loaded into a cursor that already holds
// other values, and these must still be there afterwards.
TEST_F(CursorSaveTest, RefusedLoadsChangeNothing)
{
    Fill(m_Cursor);
    const std::vector<char> aGood = Save(m_Cursor);
    // Offsets: marker 4, rotating 1, saved value 4, real time 4, attached 4, index 4, count 4.
    constexpr size_t COUNT_AT = 4 + 1 + 4 + 4 + 4 + 4;
    // Comes to 9, and COUNT_AT to 21, so the first fading effect's index starts at byte 25.
    constexpr size_t REAL_TIME_AT = 4 + 1 + 4;
    auto WithInt = [&](size_t nAt, int32_t nValue)
    {
        std::vector<char> aBytes = aGood;
        // Copied bytewise because the offsets 9 and 21 are not aligned for a 4-byte value. The
        // change goes into a copy, so aGood stays intact for the next case.
        std::memcpy(aBytes.data() + nAt, &nValue, 4);
        return aBytes;
    };
    auto WithFloat = [&](size_t nAt, float fValue)
    {
        std::vector<char> aBytes = aGood;
        std::memcpy(aBytes.data() + nAt, &fValue, 4);
        return aBytes;
    };
    struct SCase
    {
        const char* pszWhat;
        std::vector<char> aBytes;
    };
    // The cut at COUNT_AT + 6 keeps the count and two bytes of the first index. A count of 3 would
    // use up the end marker's four bytes as a third reference. Index 99 is refused by the table,
    // which holds three objects.
    const SCase aCases[] = {
        {"cut before the end marker", std::vector<char>(aGood.begin(), aGood.end() - 4)},
        {"cut inside the effects", std::vector<char>(aGood.begin(), aGood.begin() + COUNT_AT + 6)},
        {"empty", {}},
        {"a count of 2^31 - 1", WithInt(COUNT_AT, 0x7FFFFFFF)},
        {"a negative count", WithInt(COUNT_AT, -1)},
        {"a count past the bytes left", WithInt(COUNT_AT, 3)},
        {"an unknown effect", WithInt(COUNT_AT + 4, 99)},
        {"a real time that is not finite", WithFloat(REAL_TIME_AT, std::numeric_limits<float>::infinity())},
        {"a wrong start marker", WithInt(0, 0x12345678)},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        CCursor target;
        // Differs from the saved 12.5, just as the attached effect differs from the saved one, so
        // a value taken over by a half-finished load would show.
        target.m_fRealTime = 3.0f;
        target.m_pAttachedEffect = m_aFires[1];
        m_aFires[1]->AddRef();
        const int32_t nRefs0 = m_aFires[0]->GetRefCount();
        EXPECT_FALSE(Load(target, c.aBytes));
        EXPECT_FLOAT_EQ(target.m_fRealTime, 3.0f);
        EXPECT_EQ(target.m_pAttachedEffect, m_aFires[1]);
        EXPECT_EQ(target.GetFadingEffectCount(), 0);
        // The attached effect is read before the fading ones, so a load that fails later has
        // already taken a reference to it and must release it.
        EXPECT_EQ(m_aFires[0]->GetRefCount(), nRefs0) << "what a refused load took it gives back";
        target.ClearHover();
    }
}
// The cursor with a null device under the wrapper: what it hands the device cursor and when.
class CursorDeviceTest : public CursorTest
{
protected:
    // The base SetUp runs first, so the cursor is initialised before there is a device. The clock
    // is saved as well because a test sets it.
    void SetUp() override
    {
        CursorTest::SetUp();
        m_pOldWrapper = g_pD3DWrapper;
        m_OldClock = g_AppClock;
        ASSERT_TRUE(Support::CreateNullDevice(WIDTH, HEIGHT, &m_View.m_pD3D, &m_View.m_pDevice));
        g_pD3DWrapper = &m_View;
        // The pictures were read without a device (none has a texture); the device cursor's own
        // picture is made as after a reset.
        m_Cursor.CreateDeviceResources();
        m_Host.m_nKind = askGAME;
    }
    void TearDown() override
    {
        // The override is global, so whatever a test set is put back to -1 here.
        Platform::OverridePointerRelative(-1);
        // Released while the wrapper global still points at this view and its device is alive.
        m_Cursor.ReleaseDeviceResources();
        g_pD3DWrapper = m_pOldWrapper;
        g_AppClock = m_OldClock;
        CursorTest::TearDown();
    }

    // Returns a copy of the device's state at this moment; a test has to call it again to see
    // later changes.
    SD3DCursorState Device()
    {
        SD3DCursorState state;
        m_View.m_pDevice->GetCursorState(&state);
        return state;
    }
    // A 32 x 32 picture whose pixel (x, y) is 0xFF000000 | seed << 16 | x << 8 | y; the cursor's
    // current frame takes it (and one reference).
    void GiveCurrentFramePicture(uint32_t dwSeed)
    {
        IDirect3DTexture9* pTexture = nullptr;
        ASSERT_EQ(m_View.m_pDevice->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture),
                  D3D_OK);
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Each row starts at y times the pitch, as a locked texture's rows may be longer than 32
        // pixels.
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                            y * uint32_t(locked.Pitch))[x] = Pixel(dwSeed, x, y);
        pTexture->UnlockRect(0);
        ASSERT_NE(m_Cursor.GetCurrentFrame(), nullptr);
        CCursor::SFrame& frame = const_cast<CCursor::SFrame&>(*m_Cursor.GetCurrentFrame());
        // The frame owns its texture, so the old one is released before it is replaced. The
        // reference that CreateTexture returned passes to the frame and is not released here.
        if (frame.pTexture != nullptr)
            frame.pTexture->Release();
        frame.pTexture = pTexture;
    }
    // Every position gets its own value, so swapped axes or shifted rows are noticed: seed 7 at x
    // = 9, y = 5 gives 0xFF070905. Seed, x and y must each stay below 256 or they would spill into
    // their neighbours.
    static uint32_t Pixel(uint32_t dwSeed, uint32_t x, uint32_t y)
    {
        return 0xFF000000u | dwSeed << 16 | x << 8 | y;
    }

    D3DWrapper* m_pOldWrapper = nullptr;
    SAppClock m_OldClock;
};

TEST_F(CursorDeviceTest, PictureIsHandedOverOnlyWhenItChanges)
{
    const float fRight = float(WIDTH - 1);
    struct SStep
    {
        const char* pszWhat;
        float fX, fY;
        bool bShowWait;
        int32_t nKind;
        uint32_t nImagesSet; // in all, since the fixture's start
    };
    // The count is cumulative and rises only in steps where the kind changes; moving, even along
    // an edge, adds nothing.
    const SStep aSteps[] = {
        {"first update", 400, 300, false, CCursor::ckPOINTER, 1},
        {"the same place", 400, 300, false, CCursor::ckPOINTER, 1},
        {"moved, the same picture", 420, 310, false, CCursor::ckPOINTER, 1},
        {"the left edge", 1.0f, 300, false, CCursor::ckEDGE_LEFT, 2},
        {"along the left edge", 0, 200, false, CCursor::ckEDGE_LEFT, 2},
        {"the top-right corner", fRight, 0, false, CCursor::ckEDGE_UP_RIGHT, 3},
        {"the wait picture, at once", fRight, 0, true, CCursor::ckWAIT, 4},
        {"the wait picture's one more update", fRight, 0, false, CCursor::ckWAIT, 4},
        {"back to the corner", fRight, 0, false, CCursor::ckEDGE_UP_RIGHT, 5},
    };
    EXPECT_EQ(Device().m_nImagesSet, 0u) << "no kind before the first update";
    for (const SStep& step : aSteps)
    {
        SCOPED_TRACE(step.pszWhat);
        // This step makes no update, so the new picture must have been handed over by ShowWait
        // itself. The update in the next step then keeps it and adds nothing.
        if (step.bShowWait)
            m_Cursor.ShowWait();
        else
            EXPECT_EQ(KindAt(step.fX, step.fY), step.nKind);
        const SD3DCursorState state = Device();
        EXPECT_EQ(state.m_nImagesSet, step.nImagesSet);
        ASSERT_TRUE(state.m_bHasImage);
        EXPECT_EQ(state.m_nWidth, 32u);
        EXPECT_EQ(state.m_nHeight, 32u);
        EXPECT_EQ(state.m_nHotSpotX, uint32_t(CCursor::s_aKindFiles[step.nKind].nHotX));
        EXPECT_EQ(state.m_nHotSpotY, uint32_t(CCursor::s_aKindFiles[step.nKind].nHotY));
    }
    m_Cursor.m_bDeviceCursor = 0;
    // The kind goes from the corner to the pointer here, which would be the sixth picture if the
    // device cursor were still on.
    KindAt(400, 300);
    EXPECT_EQ(Device().m_nImagesSet, 5u) << "Graphics/CursorHW off hands nothing over";
}

TEST_F(CursorDeviceTest, AnimatedKindHandsOverEachFrameWhenItsPeriodEnds)
{
    // The pointer with a second frame; frames last 0.05 s and loop.
    m_Cursor.AddKindFrame(CCursor::ckPOINTER, nullptr, 5, 6);
    g_AppClock.dTime = 100.0;
    struct SStep
    {
        double dAdvance;
        uint32_t nImagesSet;
        uint32_t nHotX, nHotY;
    };
    // Added up, the updates fall at 0, 0.04, 0.06, 0.07 and 0.12 s. The first period ends at 0.05,
    // so the update at 0.06 shows the second frame; by 0.12 that one has ended too and the first
    // returns. The hot spots tell the frames apart.
    const SStep aSteps[] = {
        {0.0, 1, 0, 0},  {0.04, 1, 0, 0}, {0.02, 2, 5, 6}, // the period ends between updates
        {0.01, 2, 5, 6}, {0.05, 3, 0, 0},                  // and the frames loop
    };
    for (const SStep& step : aSteps)
    {
        SCOPED_TRACE(g_AppClock.dTime + step.dAdvance);
        g_AppClock.dTime += step.dAdvance;
        KindAt(400, 300);
        const SD3DCursorState state = Device();
        EXPECT_EQ(state.m_nImagesSet, step.nImagesSet);
        EXPECT_EQ(state.m_nHotSpotX, step.nHotX);
        EXPECT_EQ(state.m_nHotSpotY, step.nHotY);
    }
}

TEST_F(CursorDeviceTest, DevicePictureIsTheFramesAndComesBackAfterAReset)
{
    KindAt(400, 300);
    GiveCurrentFramePicture(7);
    // The texture was swapped while the kind stayed the same, so the picture is handed over
    // explicitly here.
    m_Cursor.ApplyHardwareCursor();
    SD3DCursorState state = Device();
    ASSERT_TRUE(state.m_bHasImage);
    ASSERT_EQ(state.m_adwPixels.size(), 32u * 32u);
    EXPECT_EQ(state.m_adwPixels[0], Pixel(7, 0, 0));
    EXPECT_EQ(state.m_adwPixels[5 * 32 + 9], Pixel(7, 9, 5)) << "rows top first, as the frame's";
    EXPECT_EQ(state.m_adwPixels[31 * 32 + 31], Pixel(7, 31, 31));

    // The wrapper's reset: the hooks around the device's own reset, which takes its picture away.
    const int32_t nBuffers = m_View.m_nDeviceBuffers;
    // Has to come before Reset, because Direct3D 9 fails a reset while default-pool resources are
    // still held. The wrapper's count drops by the cursor's one buffer.
    m_Cursor.ReleaseDeviceResources();
    EXPECT_EQ(m_View.m_nDeviceBuffers, nBuffers - 1);
    D3DPRESENT_PARAMETERS params = Support::WindowedParameters(WIDTH, HEIGHT);
    ASSERT_EQ(m_View.m_pDevice->Reset(&params), D3D_OK);
    EXPECT_FALSE(Device().m_bHasImage);
    // No update follows before the state is read, so this call alone must bring the picture back.
    // The frame's texture is in the managed pool and survives the reset.
    m_Cursor.CreateDeviceResources();
    EXPECT_EQ(m_View.m_nDeviceBuffers, nBuffers);
    state = Device();
    ASSERT_TRUE(state.m_bHasImage) << "the picture is handed over again after a reset";
    EXPECT_EQ(state.m_adwPixels[5 * 32 + 9], Pixel(7, 9, 5));
    EXPECT_EQ(state.m_nHotSpotX, 0u);

    // A frame whose picture could not be read shows nothing, not the last picture.
    CCursor::SFrame& frame = const_cast<CCursor::SFrame&>(*m_Cursor.GetCurrentFrame());
    frame.pTexture->Release();
    frame.pTexture = nullptr;
    m_Cursor.ApplyHardwareCursor();
    state = Device();
    ASSERT_TRUE(state.m_bHasImage);
    // The pixel held 0xFF070905 before; 0 means the picture was overwritten with transparent
    // pixels.
    EXPECT_EQ(state.m_adwPixels[5 * 32 + 9], 0u);
}

TEST_F(CursorDeviceTest, ACursorThatGoesLeavesABlankPictureAndItsBuffer)
{
    KindAt(400, 300);
    GiveCurrentFramePicture(3);
    m_Cursor.ApplyHardwareCursor();
    ASSERT_EQ(Device().m_adwPixels[0], Pixel(3, 0, 0));
    const int32_t nBuffers = m_View.m_nDeviceBuffers;
    // Both counts are taken before the second cursor exists, so the checks after the block measure
    // what its whole life changed.
    const uint32_t nImages = Device().m_nImagesSet;
    {
        CCursor other;
        other.CreateDeviceResources();
        EXPECT_EQ(m_View.m_nDeviceBuffers, nBuffers + 1);
    }
    const SD3DCursorState state = Device();
    EXPECT_EQ(m_View.m_nDeviceBuffers, nBuffers);
    // The second cursor never had a kind and so handed over no picture of its own; the one extra
    // image is the blank left by its destruction.
    EXPECT_EQ(state.m_nImagesSet, nImages + 1);
    ASSERT_TRUE(state.m_bHasImage);
    EXPECT_EQ(state.m_adwPixels, std::vector<uint32_t>(32 * 32, 0u)) << "nothing of the picture stays up";
}

TEST_F(CursorDeviceTest, DeviceCursorOrDrawnPictureAsTheSettingsAndThePointerSay)
{
    static int s_nDrawn = 0;
    m_Router.m_fnDrawCursorPicture = [](IDirect3DTexture9*, int32_t, int32_t) { ++s_nDrawn; };
    // One update gives the cursor a current frame, which then gets a texture, since Render draws
    // nothing without one.
    KindAt(400, 300);
    GiveCurrentFramePicture(1);
    struct SCase
    {
        const char* pszWhat;
        uint8_t bDrawCursor, bDevice, bSprite;
        int nRelative;
        bool bDeviceShown, bDrawn;
    };
    // The device's cursor shows when DrawCursor and the device setting are on and the pointer is
    // not relative. The picture is drawn when DrawCursor is on and either the sprite setting is on
    // or relative motion has displaced the device's cursor.
    const SCase aCases[] = {
        {"the default: the device's cursor", 1, 1, 0, 0, true, false},
        {"held for relative motion: drawn instead", 1, 1, 0, 1, false, true},
        {"drawn only", 1, 0, 1, 0, false, true},
        {"both", 1, 1, 1, 0, true, true},
        {"both, relative motion", 1, 1, 1, 1, false, true},
        {"neither", 1, 0, 0, 0, false, false},
        {"neither, relative motion", 1, 0, 0, 1, false, false},
        {"DrawCursor 0", 0, 1, 1, 0, false, false},
        {"DrawCursor 0, relative motion", 0, 1, 1, 1, false, false},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        m_Cursor.m_bDrawCursor = c.bDrawCursor;
        m_Cursor.m_bDeviceCursor = c.bDevice;
        m_Cursor.m_bSpriteCursor = c.bSprite;
        Platform::OverridePointerRelative(c.nRelative);
        // The device counts positions over its whole life, so each case compares against the count
        // at its start.
        const uint32_t nPositions = Device().m_nPositionsSet;
        s_nDrawn = 0;
        m_Cursor.SetPosition(123.75f, 45.5f);
        m_Cursor.Update();
        m_Cursor.Render();
        const SD3DCursorState state = Device();
        EXPECT_EQ(state.m_bShown, c.bDeviceShown);
        EXPECT_EQ(s_nDrawn, c.bDrawn ? 1 : 0);
        // SetPosition, Update and Render together move the device's cursor exactly once, and not
        // at all while it is hidden.
        EXPECT_EQ(state.m_nPositionsSet, nPositions + (c.bDeviceShown ? 1u : 0u));
        if (c.bDeviceShown)
        {
            // The fraction is cut off and not rounded: 123.75 becomes 123 and 45.5 becomes 45.
            EXPECT_EQ(state.m_nX, 123);
            EXPECT_EQ(state.m_nY, 45);
        }
    }
}
} // namespace
