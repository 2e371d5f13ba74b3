/*
 * Lists the saved games of one folder and turns clicks, the name field and the buttons into
 * requests to the menu host; the saving and loading are not done here. Build lays out the windows
 * and ends in RefreshList, which makes one tagged button per file. OnEntryClick then selects an
 * entry or opens the name field, and either Request or OnNameEditDone hands over a path before
 * asking for the game state. m_nSelected is an index into m_vecEntries, so it has to be reset
 * whenever that list is rebuilt.
 */
#include "ui/menus/CSaveLoadScreen.h"

#include "core/AppHost.h"
#include "core/LocalizedText.h"
#include "core/SavedGameHeader.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "platform/TextCodePage.h"
#include "platform/d3d9/D3D9.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIEditWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIScrollWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/MenuHost.h"
#include "ui/MessageBoxFlags.h"
#include "ui/UIServices.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"
#include "ui/menus/SavePreview.h"
#include "ui/menus/VideoSettings.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr const char* FOLDER = "Saves\\";
// RefreshList strips this from file names as a fixed four characters, so a longer or shorter
// extension needs a change there too.
constexpr const char* EXTENSION = ".sav";
constexpr const char* FRAMES_TEXTURE = "Overhead\\MainMenu\\Frames.tga";
constexpr const char* BUTTON_TEXTURE = "Overhead\\MainMenu\\Button.tga";
constexpr const char* THUMBNAIL_MASK = "Overhead\\MainMenu\\PreviewMask.tga";
constexpr const char* PREVIEW_MASK = "Overhead\\MainMenu\\BigPreviewMask.tga";
constexpr int32_t ENTRY_WIDTH = 380;
// The New entry is indented but ends level with the others: 64 + 316 = 380, which is ENTRY_WIDTH.
constexpr int32_t NEW_ENTRY_X = 64;
constexpr int32_t NEW_ENTRY_WIDTH = 316;
constexpr int32_t ENTRY_HEIGHT = 64;
constexpr int32_t THUMBNAIL_SIDE = 64;
constexpr int32_t PREVIEW_WIDTH = 320;
constexpr int32_t PREVIEW_HEIGHT = 240;
constexpr int32_t NAME_FIELD_WIDTH = 300;
// Windows file times count 100-nanosecond units from 1601; the file system's from 1970.
constexpr uint64_t FILE_TIME_1970 = 116444736000000000ull;

// The screen whose delete question is open: the box's answer reaches only a screen that still
// exists.
CSaveLoadScreen* s_pDeleteAsker = nullptr;

CGUIFont* UIFont()
{
    return g_pGUIManager != nullptr ? &g_pGUIManager->GetFont(CGUIManager::gfUI) : nullptr;
}

CSpriteAnimation Animation(const char* pszTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2)
{
    return CSpriteAnimation(CSprite(pszTexture, nX1, nY1, nX2, nY2));
}

// A button of one picture in all four roles.
CGUIButtonWindow* MakePlainButton(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite& sprite)
{
    // The button comes back with its creation reference, which the caller must keep or release.
    auto* pButton = new CGUIButtonWindow;
    const CSpriteAnimation anim(sprite);
    pButton->Create(pParent, ptPos, sprite, anim, anim, anim);
    pButton->m_bPixelExact = false;
    return pButton;
}

// A scroll arrow: the neutral picture and the highlighted animation from one cut, normal and
// pressed from the other.
CGUIButtonWindow* MakeArrow(CGUIWindow* pParent, const SAnchoredPoint& ptPos, int32_t nY1, int32_t nY2)
{
    auto* pButton = new CGUIButtonWindow;
    const CSprite neutral(FRAMES_TEXTURE, 524, nY1, 550, nY2);
    const CSpriteAnimation other = Animation(FRAMES_TEXTURE, 556, nY1, 582, nY2);
    pButton->Create(pParent, ptPos, neutral, other, CSpriteAnimation(neutral), other);
    return pButton;
}

CGUIStaticSpriteWindow* MakeSprite(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite& sprite,
                                   bool bMouseTransparent)
{
    // As with the buttons, the caller owns the returned reference: Build stores it in members, and
    // the thumbnail's is released at once.
    auto* pWindow = new CGUIStaticSpriteWindow;
    pWindow->Create(pParent, ptPos, sprite);
    pWindow->m_bMouseTransparent = bMouseTransparent;
    return pWindow;
}

bool EndsWithExtension(const std::string& strName)
{
    const size_t nLength = std::char_traits<char>::length(EXTENSION);
    // The name must be longer than the extension, so ".sav" alone (4 > 4 fails) is refused and
    // stripping the extension leaves at least one character.
    return strName.size() > nLength && Platform::MatchesPattern(std::string("*") + EXTENSION, strName);
}
} // namespace

CSaveLoadScreen::~CSaveLoadScreen()
{
    // A delete question may still be open; clearing the pointer makes its answer find no screen
    // instead of a deleted one.
    if (s_pDeleteAsker == this)
        s_pDeleteAsker = nullptr;
    // The field is a child of the New entry, so it is closed before ClearEntries destroys that
    // entry, and the entries go before their parent list is released.
    CloseNameEdit();
    ClearEntries();
    for (CGUIWindow* pWindow :
         {static_cast<CGUIWindow*>(m_pList), static_cast<CGUIWindow*>(m_pPreview),
          static_cast<CGUIWindow*>(m_pListFrame), static_cast<CGUIWindow*>(m_pPreviewFrame)})
        if (pWindow != nullptr)
            pWindow->Release();
}

void CSaveLoadScreen::Create(CMenuManager* pManager)
{
    Build(pManager, m_bSave);
}

void CSaveLoadScreen::Build(CMenuManager* pManager, bool bSave)
{
    CMenuScreen::Create(pManager);
    // Must be set before RefreshList at the end, which reads it to decide whether the New entry is
    // added.
    m_bSave = bSave;
    // The column starts clear of the list's frame, which ends 462 from the left at 800 pixels.
    m_nColumnX = -330;
    SetMenuBackground(*this, bSave ? "Overhead\\MainMenu\\saveBack.tga" : "Overhead\\MainMenu\\loadBack.tga");
    if (bSave)
        AddMenuButton(GetLocalizedText("Menu_SL_Save"), GetLocalizedText("Menu_SL_Save_Hint"), ID_SAVE_LOAD,
                      55);
    else
        AddMenuButton(GetLocalizedText("Menu_SL_Load"), GetLocalizedText("Menu_SL_Load_Hint"), ID_SAVE_LOAD,
                      55);
    AddMenuButton(GetLocalizedText("Menu_SL_Delete"), GetLocalizedText("Menu_SL_Delete_Hint"), ID_DELETE, 55);
    m_pBack->SetHidden(false);
    m_pBack->m_ptPos = SAnchoredPoint{-300, -100, SAnchoredPoint::apRIGHT_BOTTOM};

    m_pListFrame = MakeSprite(m_pRoot, SAnchoredPoint{10, 30, SAnchoredPoint::apLEFT_TOP},
                              CSprite(FRAMES_TEXTURE, 560, 196, 1012, 707), false);

    m_pList = new CGUIScrollWindow;
    m_pList->Create(m_pRoot, SAnchoredPoint{26, 54, SAnchoredPoint::apLEFT_TOP},
                    SAnchoredPoint{448, 519, SAnchoredPoint::apLEFT_TOP});
    m_pList->SetScrollBar(
        CSprite(FRAMES_TEXTURE, 450, 450, 472, 489), CSprite(FRAMES_TEXTURE, 450, 450, 472, 460),
        CSprite(FRAMES_TEXTURE, 450, 450, 472, 480), CSprite(FRAMES_TEXTURE, 558, 61, 580, 94), 0, 0);
    CGUIButtonWindow* pUp = MakeArrow(m_pRoot, SAnchoredPoint{424, 52, SAnchoredPoint::apLEFT_TOP}, 20, 46);
    CGUIButtonWindow* pDown =
        MakeArrow(m_pRoot, SAnchoredPoint{424, 496, SAnchoredPoint::apLEFT_TOP}, 109, 135);
    m_pList->SetButtons(pUp, pDown);
    // The screen does not use the arrows again, so it gives up its own references once the list
    // has them.
    pUp->Release();
    pDown->Release();

    // Stands in until ShowPreview loads a real picture; RefreshList below hides the preview
    // anyway, so it starts out of sight.
    CSprite defaultSprite;
    if (g_pGUIManager != nullptr)
        g_pGUIManager->GetDefaultSprite(defaultSprite);
    m_pPreview =
        MakeSprite(m_pRoot, SAnchoredPoint{-330, -370, SAnchoredPoint::apRIGHT_BOTTOM}, defaultSprite, false);
    // A child of the preview: the rest of the code hides and shows m_pPreview and does not handle
    // the frame separately.
    m_pPreviewFrame = MakeSprite(m_pPreview, SAnchoredPoint{0, 0, SAnchoredPoint::apLEFT_TOP},
                                 CSprite(FRAMES_TEXTURE, 664, 762, 977, 1001), false);
    // Comes last because it needs the list window to put entries in and the preview to hide.
    RefreshList();
}

void CSaveLoadScreen::ClearEntries()
{
    for (CGUIButtonWindow* pEntry : m_vecEntries)
    {
        // Each entry loses its handler, then its window, then the reference held by the vector. An
        // open name field has to be closed before this, since it sits inside the New entry.
        pEntry->RemoveClickHandler(this, &CSaveLoadScreen::OnEntryClick);
        pEntry->Destroy();
        pEntry->Release();
    }
    m_vecEntries.clear();
    for (CGUIWindow* pSeparator : m_vecSeparators)
    {
        pSeparator->Destroy();
        pSeparator->Release();
    }
    m_vecSeparators.clear();
}

void CSaveLoadScreen::RefreshList()
{
    if (m_pPreview != nullptr)
        m_pPreview->SetHidden(true);
    // The old index would point at a different file, or past the end, once the entries are
    // rebuilt.
    m_nSelected = -1;
    ClearEntries();
    if (m_pList == nullptr)
        return;

    // One buffer serves each file in turn. The size goes with the false passed to Read;
    // ShowPreview passes true and needs SavedGameHeader::SIZE bytes.
    std::vector<uint8_t> aHeader(SavedGameHeader::PREVIEW_SIZE);
    for (const Platform::SFoundFile& found : Platform::FindFiles(std::string(FOLDER) + "*" + EXTENSION))
    {
        // A name holding a separator (legal on this file system) would lead out of the folder once
        // joined to it.
        if (found.m_bFolder || !EndsWithExtension(found.m_sName) ||
            found.m_sName.find_first_of("/\\") != std::string::npos)
            continue;
        const std::string strPath = FOLDER + found.m_sName;
        // A file whose header cannot be read is left out of the list without a message.
        if (!SavedGameHeader::Read(strPath.c_str(), false, aHeader.data()))
            continue;
        // A negative time becomes 0; cast to unsigned it would turn into a huge value and put the
        // file at the top.
        const int64_t nNanoseconds = std::max<int64_t>(Platform::GetFileWriteTime(strPath), 0);
        // One second after the start of 1970 is 1000000000 ns, or 10000000 units, which gives
        // 116444736010000000.
        const uint64_t nWriteTime = static_cast<uint64_t>(nNanoseconds) / 100 + FILE_TIME_1970;

        const CSprite sprite(BUTTON_TEXTURE, 0, 0, ENTRY_WIDTH, ENTRY_HEIGHT);
        // Entries are created at the top of the list; their real positions are set after sorting.
        CGUIButtonWindow* pEntry =
            MakePlainButton(m_pList, SAnchoredPoint{0, 0, SAnchoredPoint::apLEFT_TOP}, sprite);
        pEntry->SetUserData(new CSaveEntryTag(strPath, nWriteTime, false));

        std::string strDate, strTime;
        Platform::FormatLocalDateTime(nNanoseconds, strDate, strTime);
        // The 4 is the length of ".sav": "Quick.sav" has 9 characters and leaves "Quick".
        // EndsWithExtension has made sure that this cannot underflow.
        const std::string strName = found.m_sName.substr(0, found.m_sName.size() - 4);
        const std::u16string strLabel = u"\a" + Platform::Utf8ToWide(strName) + u"\n\a" +
                                        Platform::Utf8ToWide(strDate) + u" " + Platform::Utf8ToWide(strTime);
        pEntry->SetText(strLabel, UIFont(), true, false);
        pEntry->m_rcLabel.m_nLeft += THUMBNAIL_SIDE;

        CSprite thumbnail;
        // Without a texture the sprite stays empty, and the file is still listed with its text.
        if (IDirect3DTexture9* pTexture = CopyPictureTexture(THUMBNAIL_MASK))
        {
            CopyPictureToTexture(pTexture, SRect{0, 0, THUMBNAIL_SIDE, THUMBNAIL_SIDE}, false, aHeader.data(),
                                 aHeader.size());
            thumbnail.Load(pTexture, 0, 0, THUMBNAIL_SIDE, THUMBNAIL_SIDE);
            pTexture->Release();
        }
        MakeSprite(pEntry, SAnchoredPoint{5, 5, SAnchoredPoint::apLEFT_TOP}, thumbnail, true)->Release();

        pEntry->AddClickHandler(this, &CSaveLoadScreen::OnEntryClick);
        // The vector takes over the creation reference, which ClearEntries later releases.
        m_vecEntries.push_back(pEntry);
    }
    // Newest first; the folder's name order among equal times.
    std::stable_sort(m_vecEntries.begin(), m_vecEntries.end(),
                     [](CGUIButtonWindow* pA, CGUIButtonWindow* pB)
                     {
                         // The unchecked casts hold because the loop above gave each entry a
                         // CSaveEntryTag. The comparison must stay strict: with >= equal times
                         // would each come before the other, which the sort does not allow.
                         return static_cast<const CSaveEntryTag*>(pA->GetUserData())->m_nWriteTime >
                                static_cast<const CSaveEntryTag*>(pB->GetUserData())->m_nWriteTime;
                     });

    // Added after the sort, because its write time of 0 would place it last.
    if (m_bSave)
    {
        CGUIButtonWindow* pNew =
            MakePlainButton(m_pList, SAnchoredPoint{NEW_ENTRY_X, 0, SAnchoredPoint::apLEFT_TOP},
                            CSprite(BUTTON_TEXTURE, 0, 0, NEW_ENTRY_WIDTH, ENTRY_HEIGHT));
        pNew->SetText(GetLocalizedText("Menu_SL_New"), UIFont(), true, false);
        pNew->SetUserData(new CSaveEntryTag(std::string(), 0, true));
        pNew->AddClickHandler(this, &CSaveLoadScreen::OnEntryClick);
        // GetNewEntry looks for this entry at index 0 only, so it has to stay in front.
        m_vecEntries.insert(m_vecEntries.begin(), pNew);
    }

    const int32_t nCount = static_cast<int32_t>(m_vecEntries.size());
    for (int32_t i = 0; i < nCount; ++i)
    {
        // Row 2, for example, starts at 140 and its 64-pixel button ends at 204; the separator
        // follows at 208 and the next row at 210.
        m_vecEntries[static_cast<size_t>(i)]->m_ptPos.m_nY = ENTRY_STEP * i;
        m_vecSeparators.push_back(
            MakeSprite(m_pList, SAnchoredPoint{0, ENTRY_STEP * i + 68, SAnchoredPoint::apLEFT_TOP},
                       CSprite(FRAMES_TEXTURE, 12, 921, 406, 927), true));
    }
    m_pList->SetScrollStep(ENTRY_STEP);
    m_pList->SetContentHeight(ENTRY_STEP * nCount);
}

const CSaveEntryTag* CSaveLoadScreen::GetEntryTag(int32_t nIndex) const
{
    // Accepts the -1 of "nothing selected", so callers can pass m_nSelected without checking it.
    if (nIndex < 0 || nIndex >= static_cast<int32_t>(m_vecEntries.size()))
        return nullptr;
    return dynamic_cast<const CSaveEntryTag*>(m_vecEntries[static_cast<size_t>(nIndex)]->GetUserData());
}

CGUIButtonWindow* CSaveLoadScreen::GetNewEntry() const
{
    // The result is null on the load screen, where entry 0, if there is one, is a saved file.
    const CSaveEntryTag* pTag = GetEntryTag(0);
    return pTag != nullptr && pTag->m_bNew ? m_vecEntries.front() : nullptr;
}

std::string CSaveLoadScreen::ProposeName(std::string_view strTemplate)
{
    const std::string strBase(strTemplate);
    // The search runs downwards and stops at the first hit, so that hit is the highest number.
    // Gaps are not filled: with 1, 2 and 5 present the proposal ends in 6, and with none present
    // it ends in 1.
    int32_t nHighest = 0;
    for (int32_t i = MAX_PROPOSED_NUMBER; i >= 1 && nHighest == 0; --i)
        if (Platform::FileExists(FOLDER + strBase + std::to_string(i) + EXTENSION))
            nHighest = i;
    return nHighest == MAX_PROPOSED_NUMBER ? strBase : strBase + std::to_string(nHighest + 1);
}

std::string CSaveLoadScreen::MakeSavePath(std::u16string_view strName)
{
    std::string strUtf8 = Platform::WideToUtf8(strName);
    if (strUtf8.size() > static_cast<size_t>(MAX_NAME_BYTES))
    {
        // Back to the first byte of the character that does not fit whole.
        size_t nLength = static_cast<size_t>(MAX_NAME_BYTES);
        // UTF-8 continuation bytes have the form 10xxxxxx. If a three-byte character occupies
        // bytes 199 to 201, byte 200 is a continuation and byte 199 is not, so the name is cut to
        // 199 bytes. Reading at nLength is within bounds because the string is longer than the
        // limit.
        while (nLength > 0 && (static_cast<unsigned char>(strUtf8[nLength]) & 0xC0) == 0x80)
            --nLength;
        strUtf8.resize(nLength);
    }
    return FOLDER + strUtf8 + EXTENSION;
}

void CSaveLoadScreen::CloseNameEdit()
{
    if (m_pNameEdit == nullptr)
        return;
    CGUIEditWindow* pEdit = m_pNameEdit;
    // Cleared before the window is taken down, so a nested call returns at once instead of
    // destroying the field twice.
    m_pNameEdit = nullptr;
    // Stops the field from reporting its own removal to OnNameEditDone as an answer.
    pEdit->RemoveListener(this, &CSaveLoadScreen::OnNameEditDone);
    pEdit->Destroy();
    pEdit->Release();
}

void CSaveLoadScreen::ShowPreview(const CSaveEntryTag& tag)
{
    if (m_pPreview == nullptr)
        return;
    // A file that was listed may have changed since: without its whole header there is no picture,
    // and the entry can still be chosen (its load reports what is wrong).
    std::vector<uint8_t> aHeader(SavedGameHeader::SIZE);
    IDirect3DTexture9* pTexture = nullptr;
    // The order matters: the texture is made only after the header has been read, so the failure
    // path has none to release.
    if (!SavedGameHeader::Read(tag.m_strPath.c_str(), true, aHeader.data()) ||
        (pTexture = CopyPictureTexture(PREVIEW_MASK)) == nullptr)
    {
        m_pPreview->SetHidden(true);
        return;
    }
    CopyPictureToTexture(pTexture, SRect{0, 0, PREVIEW_WIDTH, PREVIEW_HEIGHT}, true, aHeader.data(),
                         aHeader.size());
    m_pPreview->m_Sprite.Load(pTexture, 0, 0, PREVIEW_WIDTH, PREVIEW_HEIGHT);
    pTexture->Release();
    m_pPreview->SetHidden(false);
}

void CSaveLoadScreen::Request(const std::string& strPath)
{
    // The path and direction are handed over before the state change is asked for, because the
    // game state is what carries out the request.
    if (g_pMenuHost != nullptr)
        g_pMenuHost->RequestSaveLoadGame(strPath.c_str(), m_bSave);
    ShowWaitCursor();
    if (g_pMenuHost != nullptr)
        g_pMenuHost->RequestState(askGAME);
}

void CSaveLoadScreen::OnEntryClick(CGUIButtonWindow* pEntry)
{
    const auto* pTag =
        pEntry != nullptr ? dynamic_cast<const CSaveEntryTag*>(pEntry->GetUserData()) : nullptr;
    if (pTag == nullptr)
        return;
    if (pTag->m_bNew)
    {
        // The New entry does not become the selection. Clearing the old one keeps Delete from
        // acting on a file that is no longer marked.
        if (m_nSelected >= 0 && m_nSelected < static_cast<int32_t>(m_vecEntries.size()))
            m_vecEntries[static_cast<size_t>(m_nSelected)]->SetChecked(false);
        if (m_pPreview != nullptr)
            m_pPreview->SetHidden(true);
        m_nSelected = -1;
        // Another click on New leaves the open field and its typed text alone.
        if (m_pNameEdit != nullptr)
            return;
        // The label is emptied so that it does not show behind the field; it is put back when the
        // name is cancelled or a saved entry is clicked.
        pEntry->SetText(std::u16string(), UIFont(), true, false);
        const std::string strName =
            ProposeName(Platform::WideToUtf8(GetLocalizedText("Savegame_Filename_Template")));
        m_pNameEdit = new CGUIEditWindow;
        m_pNameEdit->Create(pEntry, SAnchoredPoint{50, 26, SAnchoredPoint::apLEFT_TOP}, NAME_FIELD_WIDTH,
                            Platform::Utf8ToWide(strName), UIFont());
        m_pNameEdit->m_bCenterX = true;
        m_pNameEdit->m_bShadow = true;
        m_pNameEdit->m_bFileName = true;
        m_pNameEdit->AddListener(this, &CSaveLoadScreen::OnNameEditDone);
        m_pNameEdit->SetFocus(true);
        // The proposal is there to be kept or typed over.
        m_pNameEdit->SelectAll();
        SetHint(GetLocalizedText("Menu_SL_Save_Active_Hint"));
        return;
    }

    // Choosing a saved game abandons the new name without saving, and the New entry gets its label
    // back.
    if (m_pNameEdit != nullptr)
    {
        CloseNameEdit();
        if (CGUIButtonWindow* pNew = GetNewEntry())
            pNew->SetText(GetLocalizedText("Menu_SL_New"), UIFont(), true, false);
    }
    ShowPreview(*pTag);

    const auto it = std::find(m_vecEntries.begin(), m_vecEntries.end(), pEntry);
    const int32_t nIndex = it != m_vecEntries.end() ? static_cast<int32_t>(it - m_vecEntries.begin()) : -1;
    const double dNow = g_pMenuHost != nullptr ? g_pMenuHost->GetFrameTime() : 0.0;
    // m_nSelected still holds the previous click's entry here. Clicks on one entry at 10.0 and
    // 10.6 seconds count as double (0.6 < 1.0), at 10.0 and 11.0 they do not. ApplyVideoSettings
    // stands last so that a single click does not trigger it; if it returns false, nothing is
    // requested.
    if (nIndex >= 0 && nIndex == m_nSelected && dNow - m_dLastClickTime < DOUBLE_CLICK_SECONDS &&
        ApplyVideoSettings())
        Request(pTag->m_strPath);
    m_dLastClickTime = dNow;
    // Unchecking comes before checking: on a repeated click both lines reach the same button,
    // which must end up checked.
    if (m_nSelected >= 0 && m_nSelected < static_cast<int32_t>(m_vecEntries.size()))
        m_vecEntries[static_cast<size_t>(m_nSelected)]->SetChecked(false);
    m_nSelected = nIndex;
    pEntry->SetChecked(true);
}

void CSaveLoadScreen::OnNameEditDone(CGUIEditWindow* pEdit, bool bAccepted)
{
    SetHint(std::u16string());
    // The path is built while the field still exists; CloseNameEdit below destroys it.
    const std::string strPath =
        bAccepted && pEdit != nullptr ? MakeSavePath(pEdit->GetText()) : std::string();
    // The direction is a fixed true, since the name field belongs to the New entry and that exists
    // only on the save screen.
    if (bAccepted && g_pMenuHost != nullptr)
        g_pMenuHost->RequestSaveLoadGame(strPath.c_str(), true);
    CloseNameEdit();
    if (bAccepted)
    {
        ShowWaitCursor();
        // The game is entered whatever the video settings say: the save is already asked for.
        if (!m_bVideoApplied)
            ApplyVideoSettings();
        if (g_pMenuHost != nullptr)
            g_pMenuHost->RequestState(askGAME);
    }
    else if (CGUIButtonWindow* pNew = GetNewEntry())
        pNew->SetText(GetLocalizedText("Menu_SL_New"), UIFont(), true, false);
}

void CSaveLoadScreen::OnButton(CGUIButtonWindow* pButton)
{
    switch (GetMenuID(pButton))
    {
    case ID_SAVE_LOAD:
        // An open name field takes precedence over the list, where nothing is selected at that
        // point.
        if (m_pNameEdit != nullptr)
        {
            if (!ApplyVideoSettings())
                return;
            // The typed name is checked as Enter checks it: an empty or reserved name is refused with
            // the field's own message, and nothing is written.
            m_bVideoApplied = true;
            // An accepted name reaches OnNameEditDone within this call, which is why the flag is
            // raised just around it. Left set, it would make a later Enter typed in the field skip
            // the video settings.
            m_pNameEdit->OnKey(CGUIEditWindow::ekENTER, 0, true);
            m_bVideoApplied = false;
            return;
        }
        // With nothing selected the tag is null and the button does nothing.
        if (const CSaveEntryTag* pTag = GetEntryTag(m_nSelected))
        {
            if (pTag->m_bNew || !ApplyVideoSettings())
                return;
            Request(pTag->m_strPath);
        }
        return;
    case ID_DELETE:
        // Needs a selected file, and is refused while a new name is being typed.
        if (m_nSelected < 0 || m_pNameEdit != nullptr || g_pGUIManager == nullptr)
            return;
        // Recorded before the box opens, and passed along as the user value too, so that the
        // answer can be matched to this screen.
        s_pDeleteAsker = this;
        g_pGUIManager->ShowMessageBox(u"", GetLocalizedText("Menu_SL_DeleteDialog"), mbfOK | mbfCANCEL,
                                      &CSaveLoadScreen::OnDeleteAnswer, reinterpret_cast<intptr_t>(this));
        return;
    case ID_BACK:
        m_pManager->ShowMainMenu();
        return;
    default:
        return;
    }
}

void CSaveLoadScreen::OnDeleteAnswer(int32_t nCode, intptr_t nUser)
{
    // The box is closed for any answer, even when the screen that asked is gone.
    if (g_pGUIManager != nullptr)
        g_pGUIManager->CloseMessageBox();
    CSaveLoadScreen* pScreen = s_pDeleteAsker;
    // nUser is only compared, not used as a pointer, because the screen behind it may have been
    // deleted. A null asker means just that; a different one means another screen has asked since.
    if (pScreen == nullptr || reinterpret_cast<intptr_t>(pScreen) != nUser)
        return;
    // The question counts as answered from here on, for Cancel as well as OK.
    s_pDeleteAsker = nullptr;
    if (nCode != mbcOK)
        return;
    // Only a file the list found in the saves folder is removed.
    const CSaveEntryTag* pTag = pScreen->GetEntryTag(pScreen->m_nSelected);
    if (pTag == nullptr || pTag->m_bNew || pTag->m_strPath.empty())
        return;
    // The path belongs to the entry's tag, so it is used before RefreshList destroys the entries.
    // The refresh runs whether or not the file could be removed, and so shows what the folder
    // really holds.
    Platform::DeleteFile(pTag->m_strPath);
    pScreen->RefreshList();
}
