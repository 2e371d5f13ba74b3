#include "ui/menus/CSaveLoadScreen.h"

#include "core/CBinaryFile.h"
#include "core/LocalizedText.h"
#include "core/SavedGameHeader.h"
#include "platform/FileSystem.h"
#include "platform/TextCodePage.h"
#include "platform/d3d9/D3D9.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIEditWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIMessageBox.h"
#include "ui/CGUIScrollWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/MessageBoxFlags.h"
#include "ui/UIServices.h"
#include "ui/menus/MenuTestBed.h"
#include "ui/menus/SavePreview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using MenuTests::CMenuTestBed;

namespace
{
namespace fs = std::filesystem;

// The pixel a saved picture holds at (x, y): each picture of a test file has its own pattern, so a
// copy that reads the wrong picture or the wrong place shows.
uint32_t PicturePixel(bool bLarge, uint32_t nSeed, int x, int y)
{
    return 0xFF000000u | ((nSeed & 0xFFu) << 16) | ((static_cast<uint32_t>(x) & 0xFFu) << 8) |
           ((static_cast<uint32_t>(y) + (bLarge ? 128u : 0u)) & 0xFFu);
}

std::vector<uint8_t> MakeHeader(uint32_t nSeed, uint32_t dwMagic = SavedGameHeader::MAGIC)
{
    std::vector<uint8_t> aHeader(SavedGameHeader::SIZE);
    std::memcpy(aHeader.data(), &dwMagic, 4);
    auto put = [&](size_t nOffset, int nWidth, int nHeight, bool bLarge)
    {
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x)
            {
                const uint32_t dwPixel = PicturePixel(bLarge, nSeed, x, y);
                std::memcpy(aHeader.data() + nOffset + (static_cast<size_t>(y) * nWidth + x) * 4, &dwPixel,
                            4);
            }
    };
    put(SavedGameHeader::SMALL_PICTURE, SavedGameHeader::SMALL_PICTURE_SIDE,
        SavedGameHeader::SMALL_PICTURE_SIDE, false);
    put(SavedGameHeader::LARGE_PICTURE, SavedGameHeader::LARGE_PICTURE_WIDTH,
        SavedGameHeader::LARGE_PICTURE_HEIGHT, true);
    return aHeader;
}

// A saved game as far as the screens read it: the version, the marker and the header block, then
// a few bytes of contents; cut to nKeep bytes when given.
void WriteSave(const std::string& strPath, uint32_t nSeed, int nAgeSeconds,
               uint32_t dwMagic = SavedGameHeader::MAGIC, size_t nKeep = 0)
{
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_WRITE_FOLDERS));
        const std::vector<uint8_t> aHeader = MakeHeader(nSeed, dwMagic);
        ASSERT_TRUE(file.WriteInt(15) && file.WriteMarker("CApp1") &&
                    file.Write(aHeader.data(), aHeader.size()) && file.WriteInt(0));
        ASSERT_TRUE(file.Close());
    }
    const fs::path path = Platform::ResolvePath(strPath);
    if (nKeep != 0)
        fs::resize_file(path, nKeep);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(nAgeSeconds));
}

uint32_t TexelAt(IDirect3DTexture9* pTexture, int x, int y)
{
    D3DLOCKED_RECT locked = {};
    if (pTexture == nullptr || FAILED(pTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return 0;
    uint32_t dwTexel = 0;
    std::memcpy(&dwTexel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    pTexture->UnlockRect(0);
    return dwTexel;
}

// The menus in a private working folder, whose "Saves" the screen lists.
class SaveLoadScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strOldFolder = Platform::GetWorkingFolder();
        m_Folder =
            fs::temp_directory_path() / ("castelon-saveload-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "Saves");
        ASSERT_TRUE(Platform::SetWorkingFolder(m_Folder.string()));
        Platform::FlushPathCache();
    }
    void TearDown() override
    {
        m_Bed.m_pMenus.reset();
        Platform::SetWorkingFolder(m_strOldFolder);
        Platform::FlushPathCache();
        fs::remove_all(m_Folder);
    }

    CSaveLoadScreen* Show(bool bSave)
    {
        m_Bed.m_pMenus->ShowSaveLoad(bSave);
        return dynamic_cast<CSaveLoadScreen*>(m_Bed.Screen());
    }

    static std::vector<std::string> Paths(const CSaveLoadScreen& screen)
    {
        std::vector<std::string> aPaths;
        for (CGUIButtonWindow* pEntry : screen.m_vecEntries)
        {
            const auto* pTag = dynamic_cast<const CSaveEntryTag*>(pEntry->GetUserData());
            aPaths.push_back(pTag == nullptr ? "?" : pTag->m_bNew ? "new" : pTag->m_strPath);
        }
        return aPaths;
    }

    // OK on the open box, as the player presses it: the box's answer reaches the field that asked.
    static void AnswerBoxOk()
    {
        ASSERT_NE(g_pGUIManager->m_pMessageBox, nullptr);
        g_pGUIManager->m_pMessageBox->OnOkKey(true);
        if (g_pGUIManager->m_pMessageBox != nullptr)
            g_pGUIManager->m_pMessageBox->OnOkKey(false);
        EXPECT_EQ(g_pGUIManager->m_pMessageBox, nullptr);
    }

    // A click on the entry at the application time.
    void ClickEntry(CSaveLoadScreen& screen, size_t nIndex, double dTime)
    {
        CMenuTestBed::s_dFrameTime = dTime;
        screen.OnEntryClick(screen.m_vecEntries.at(nIndex));
    }

    CMenuTestBed m_Bed;
    std::string m_strOldFolder;
    fs::path m_Folder;
};

TEST_F(SaveLoadScreenTest, ProposedNameFollowsTheHighestNumber)
{
    struct SCase
    {
        std::vector<const char*> m_aFiles;
        const char* m_pszProposed;
    };
    const SCase aCases[] = {
        {{}, "Save1"},
        {{"Save1.sav", "Save7.sav"}, "Save8"},
        {{"Save1000.sav"}, "Save"},
        {{"Save999.sav"}, "Save1000"},
        // Only whole saves of that name count: a temporary, another name or a folder does not.
        {{"Save4.sav.tmp", "Other9.sav"}, "Save1"},
    };
    for (const SCase& c : aCases)
    {
        fs::remove_all(m_Folder / "Saves");
        fs::create_directories(m_Folder / "Saves");
        for (const char* pszFile : c.m_aFiles)
            std::ofstream(m_Folder / "Saves" / pszFile) << "x";
        Platform::FlushPathCache();
        EXPECT_EQ(CSaveLoadScreen::ProposeName("Save"), c.m_pszProposed) << c.m_aFiles.size();
    }
}

TEST_F(SaveLoadScreenTest, SavePathIsCutToWholeCharacters)
{
    struct SCase
    {
        std::u16string m_strName;
        std::string m_strPath;
    };
    const SCase aCases[] = {
        {u"Save1", "Saves\\Save1.sav"},
        {std::u16string(200, u'a'), "Saves\\" + std::string(200, 'a') + ".sav"},
        {std::u16string(201, u'a'), "Saves\\" + std::string(200, 'a') + ".sav"},
        // Two bytes a letter: 100 letters fit, the 101st would be cut in half and goes whole.
        {u"a" + std::u16string(150, u'\u0436'),
         "Saves\\a" + Platform::WideToUtf8(std::u16string(99, u'\u0436')) + ".sav"},
    };
    for (const SCase& c : aCases)
    {
        const std::string strPath = CSaveLoadScreen::MakeSavePath(c.m_strName);
        EXPECT_EQ(strPath, c.m_strPath) << c.m_strName.size();
        EXPECT_LE(strPath.size(), 6u + CSaveLoadScreen::MAX_NAME_BYTES + 4u);
    }
}

// Only whole saved games of the folder are listed, newest first, 70 pixels apart; the save form puts
// New on top.
TEST_F(SaveLoadScreenTest, ListHoldsReadableSavesNewestFirst)
{
    WriteSave("Saves\\Old.sav", 1, 300);
    WriteSave("Saves\\New.sav", 2, 10);
    WriteSave("Saves\\Middle.SAV", 3, 100);
    WriteSave("Saves\\WrongMagic.sav", 4, 5, 0x20030927);
    WriteSave("Saves\\Short.sav", 5, 5, SavedGameHeader::MAGIC, 1000);
    WriteSave("Saves\\Killed.sav.tmp", 6, 1);
    fs::create_directories(m_Folder / "Saves" / "Folder.sav");
    // A name with a backslash would point elsewhere once joined to "Saves\".
    std::ofstream(m_Folder / "Saves" / "..\\Outside.sav") << "x";
    fs::copy_file(Platform::ResolvePath("Saves\\New.sav"), m_Folder / "Saves" / "..\\Outside.sav",
                  fs::copy_options::overwrite_existing);
    Platform::FlushPathCache();

    struct SCase
    {
        bool m_bSave;
        std::vector<std::string> m_aPaths;
    };
    const SCase aCases[] = {
        {true, {"new", "Saves\\New.sav", "Saves\\Middle.SAV", "Saves\\Old.sav"}},
        {false, {"Saves\\New.sav", "Saves\\Middle.SAV", "Saves\\Old.sav"}},
    };
    for (const SCase& c : aCases)
    {
        CSaveLoadScreen* pScreen = Show(c.m_bSave);
        ASSERT_NE(pScreen, nullptr);
        EXPECT_EQ(Paths(*pScreen), c.m_aPaths) << c.m_bSave;
        for (size_t i = 0; i < pScreen->m_vecEntries.size(); ++i)
            EXPECT_EQ(pScreen->m_vecEntries[i]->m_ptPos.m_nY, 70 * static_cast<int32_t>(i)) << i;
        EXPECT_EQ(pScreen->m_pList->GetScrollStep(), 70);
        EXPECT_EQ(pScreen->m_nSelected, -1);
        EXPECT_TRUE(pScreen->m_pPreview->IsHidden());
        // The label: the name, then the date and the time.
        const std::u16string& strLabel = pScreen->m_vecEntries[c.m_bSave ? 1 : 0]->GetText();
        EXPECT_EQ(strLabel.substr(0, 5), u"\aNew\n") << c.m_bSave;
    }
}

TEST_F(SaveLoadScreenTest, AnEmptyFolderShowsOnlyNewWhenSaving)
{
    CSaveLoadScreen* pScreen = Show(true);
    ASSERT_NE(pScreen, nullptr);
    EXPECT_EQ(Paths(*pScreen), std::vector<std::string>{"new"});
    EXPECT_EQ(pScreen->m_vecEntries[0]->m_ptPos.m_nX, 64);
    pScreen = Show(false);
    ASSERT_NE(pScreen, nullptr);
    EXPECT_TRUE(pScreen->m_vecEntries.empty());
}

// The thumbnail and the preview take the saved pictures' colours and keep the masks' alpha.
TEST_F(SaveLoadScreenTest, PicturesComeFromTheHeader)
{
    WriteSave("Saves\\A.sav", 0x42, 10);
    CSaveLoadScreen* pScreen = Show(false);
    ASSERT_NE(pScreen, nullptr);
    ASSERT_EQ(pScreen->m_vecEntries.size(), 1u);

    const auto aThumbnails = pScreen->m_vecEntries[0]->GetChildrenOfType(GWT_STATIC_SPRITE);
    ASSERT_EQ(aThumbnails.size(), 1u);
    IDirect3DTexture9* pThumbnail =
        static_cast<CGUIStaticSpriteWindow*>(aThumbnails[0])->m_Sprite.GetTexture();
    ASSERT_NE(pThumbnail, nullptr);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{17, 40}, std::pair{63, 63}})
        EXPECT_EQ(TexelAt(pThumbnail, x, y) & 0xFFFFFFu, PicturePixel(false, 0x42, x, y) & 0xFFFFFFu)
            << x << "," << y;

    ClickEntry(*pScreen, 0, 1.0);
    EXPECT_FALSE(pScreen->m_pPreview->IsHidden());
    IDirect3DTexture9* pPreview = pScreen->m_pPreview->m_Sprite.GetTexture();
    ASSERT_NE(pPreview, nullptr);
    EXPECT_NE(pPreview, pThumbnail);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{319, 0}, std::pair{200, 100}, std::pair{319, 239}})
        EXPECT_EQ(TexelAt(pPreview, x, y) & 0xFFFFFFu, PicturePixel(true, 0x42, x, y) & 0xFFFFFFu)
            << x << "," << y;
    EXPECT_EQ(pScreen->m_pPreview->m_Sprite.m_nWidth, 320);
    EXPECT_EQ(pScreen->m_pPreview->m_Sprite.m_nHeight, 240);

    // A listed file cut short since: no picture, and the entry is still chosen.
    fs::resize_file(Platform::ResolvePath("Saves\\A.sav"), 20000);
    ClickEntry(*pScreen, 0, 5.0);
    EXPECT_TRUE(pScreen->m_pPreview->IsHidden());
    EXPECT_EQ(pScreen->m_nSelected, 0);
    EXPECT_TRUE(pScreen->m_vecEntries[0]->IsChecked());
}

TEST_F(SaveLoadScreenTest, CopyWritesNothingOutsideItsRulesOrTheTexture)
{
    const std::vector<uint8_t> aHeader = MakeHeader(7);
    IDirect3DTexture9* pTexture = m_Bed.m_Bed.MakeTexture(64, 64, [](uint32_t, uint32_t) { return 0x33; });
    ASSERT_NE(pTexture, nullptr);
    const uint32_t dwBefore = TexelAt(pTexture, 10, 10);
    // Too short a block for the large picture, and a rectangle of no size: nothing changes.
    CopyPictureToTexture(pTexture, SRect{0, 0, 64, 64}, true, aHeader.data(), SavedGameHeader::PREVIEW_SIZE);
    CopyPictureToTexture(pTexture, SRect{0, 0, 0, 64}, false, aHeader.data(), aHeader.size());
    EXPECT_EQ(TexelAt(pTexture, 10, 10), dwBefore);
    // A rectangle beyond the texture is cut to it; the alpha stays the mask's.
    CopyPictureToTexture(pTexture, SRect{-64, -64, 64, 64}, false, aHeader.data(), aHeader.size());
    EXPECT_EQ(TexelAt(pTexture, 10, 10), (0x33u << 24) | (PicturePixel(false, 7, 37, 37) & 0xFFFFFFu));
    pTexture->Release();
}

// Two clicks on one entry within a second load it; further apart they only select it.
TEST_F(SaveLoadScreenTest, DoubleClickLoadsAndSlowClicksSelect)
{
    WriteSave("Saves\\A.sav", 1, 100);
    WriteSave("Saves\\B.sav", 2, 10);
    struct SCase
    {
        double m_dSecondClick;
        bool m_bLoads;
    };
    for (const SCase& c : {SCase{10.5, true}, SCase{11.5, false}})
    {
        CSaveLoadScreen* pScreen = Show(false);
        ASSERT_NE(pScreen, nullptr);
        CMenuTestBed::s_Log.clear();
        ClickEntry(*pScreen, 1, 10.0);
        EXPECT_EQ(pScreen->m_nSelected, 1);
        ClickEntry(*pScreen, 1, c.m_dSecondClick);
        const std::vector<std::string> aExpected =
            c.m_bLoads ? std::vector<std::string>{"load Saves\\A.sav", "state 0"}
                       : std::vector<std::string>{};
        EXPECT_EQ(CMenuTestBed::s_Log, aExpected) << c.m_dSecondClick;
        EXPECT_EQ(pScreen->m_nSelected, 1);
        EXPECT_TRUE(pScreen->m_vecEntries[1]->IsChecked());
        EXPECT_FALSE(pScreen->m_vecEntries[0]->IsChecked());
    }
    // Quick clicks on two different entries select the second.
    CSaveLoadScreen* pScreen = Show(false);
    CMenuTestBed::s_Log.clear();
    ClickEntry(*pScreen, 0, 20.0);
    ClickEntry(*pScreen, 1, 20.2);
    EXPECT_TRUE(CMenuTestBed::s_Log.empty());
    EXPECT_FALSE(pScreen->m_vecEntries[0]->IsChecked());
    EXPECT_TRUE(pScreen->m_vecEntries[1]->IsChecked());
    // The Load button loads the selected entry.
    pScreen->OnButton(m_Bed.FindButton(CSaveLoadScreen::ID_SAVE_LOAD));
    EXPECT_EQ(CMenuTestBed::s_Log, (std::vector<std::string>{"load Saves\\A.sav", "state 0"}));
}

// New opens a field with the proposed name; Enter saves under it and returns to the game, Escape
// gives New its label back. Save with the field open checks the name as Enter does: an empty one is
// refused and nothing is asked for.
TEST_F(SaveLoadScreenTest, NewNameSavesOnEnterAndSaveChecksItAsEnterDoes)
{
    // The template's text, or its key where the test has no text table.
    const std::string strTemplate = Platform::WideToUtf8(GetLocalizedText("Savegame_Filename_Template"));
    WriteSave("Saves\\" + strTemplate + "7.sav", 1, 10);
    CSaveLoadScreen* pScreen = Show(true);
    ASSERT_NE(pScreen, nullptr);
    ClickEntry(*pScreen, 1, 1.0);
    ClickEntry(*pScreen, 0, 2.0);
    ASSERT_NE(pScreen->m_pNameEdit, nullptr);
    EXPECT_EQ(pScreen->m_nSelected, -1);
    EXPECT_TRUE(pScreen->m_pPreview->IsHidden());
    EXPECT_EQ(pScreen->m_pNameEdit->GetTypedText(), Platform::Utf8ToWide(strTemplate + "8"));
    EXPECT_TRUE(pScreen->m_pNameEdit->m_bFileName);
    EXPECT_TRUE(pScreen->m_vecEntries[0]->GetText().empty());
    // The proposal comes selected: typing replaces it rather than adding to it.
    EXPECT_TRUE(pScreen->m_pNameEdit->IsAllSelected());

    // Escape: the field goes and New is New again.
    pScreen->m_pNameEdit->OnKey(CGUIEditWindow::ekESCAPE, 0, true);
    EXPECT_EQ(pScreen->m_pNameEdit, nullptr);
    EXPECT_FALSE(pScreen->m_vecEntries[0]->GetText().empty());

    // Save with the field emptied: the field's message, nothing saved, the field still open.
    CMenuTestBed::s_Log.clear();
    ClickEntry(*pScreen, 0, 3.0);
    ASSERT_NE(pScreen->m_pNameEdit, nullptr);
    pScreen->m_pNameEdit->SetText(u"");
    pScreen->OnButton(m_Bed.FindButton(CSaveLoadScreen::ID_SAVE_LOAD));
    EXPECT_TRUE(CMenuTestBed::s_Log.empty());
    ASSERT_NE(g_pGUIManager->m_pMessageBox, nullptr);
    AnswerBoxOk();
    ASSERT_NE(pScreen->m_pNameEdit, nullptr);

    // A reserved device name is refused the same way.
    pScreen->m_pNameEdit->SetText(u"con");
    pScreen->OnButton(m_Bed.FindButton(CSaveLoadScreen::ID_SAVE_LOAD));
    EXPECT_TRUE(CMenuTestBed::s_Log.empty());
    ASSERT_NE(g_pGUIManager->m_pMessageBox, nullptr);
    AnswerBoxOk();

    // A good name: saved, and the game state asked for.
    pScreen->m_pNameEdit->SetText(u"Castle");
    pScreen->m_pNameEdit->OnKey(CGUIEditWindow::ekENTER, 0, true);
    EXPECT_EQ(CMenuTestBed::s_Log, (std::vector<std::string>{"save Saves\\Castle.sav", "state 0"}));
    EXPECT_EQ(pScreen->m_pNameEdit, nullptr);
}

// Delete asks first: with nothing selected it does nothing, Cancel keeps the file, OK removes it and
// lists the folder again.
TEST_F(SaveLoadScreenTest, DeleteAsksAndRemovesOnlyTheSelectedFile)
{
    WriteSave("Saves\\A.sav", 1, 100);
    WriteSave("Saves\\B.sav", 2, 10);
    CSaveLoadScreen* pScreen = Show(false);
    ASSERT_NE(pScreen, nullptr);
    CGUIButtonWindow* pDelete = m_Bed.FindButton(CSaveLoadScreen::ID_DELETE);
    ASSERT_NE(pDelete, nullptr);

    pScreen->OnButton(pDelete);
    EXPECT_EQ(g_pGUIManager->m_pMessageBox, nullptr);

    ClickEntry(*pScreen, 1, 1.0);
    pScreen->OnButton(pDelete);
    ASSERT_NE(g_pGUIManager->m_pMessageBox, nullptr);
    CSaveLoadScreen::OnDeleteAnswer(mbcCANCEL, reinterpret_cast<intptr_t>(pScreen));
    EXPECT_EQ(g_pGUIManager->m_pMessageBox, nullptr);
    EXPECT_TRUE(fs::exists(m_Folder / "Saves" / "A.sav"));
    EXPECT_EQ(pScreen->m_nSelected, 1);

    pScreen->OnButton(pDelete);
    CSaveLoadScreen::OnDeleteAnswer(mbcOK, reinterpret_cast<intptr_t>(pScreen));
    EXPECT_FALSE(fs::exists(m_Folder / "Saves" / "A.sav"));
    EXPECT_TRUE(fs::exists(m_Folder / "Saves" / "B.sav"));
    EXPECT_EQ(Paths(*pScreen), std::vector<std::string>{"Saves\\B.sav"});
    EXPECT_EQ(pScreen->m_nSelected, -1);

    // An answer that reaches the box after its screen is gone does nothing.
    ClickEntry(*pScreen, 0, 5.0);
    pScreen->OnButton(pDelete);
    const intptr_t nGone = reinterpret_cast<intptr_t>(pScreen);
    m_Bed.m_pMenus->ShowMainMenu();
    CSaveLoadScreen::OnDeleteAnswer(mbcOK, nGone);
    EXPECT_TRUE(fs::exists(m_Folder / "Saves" / "B.sav"));
}
} // namespace
