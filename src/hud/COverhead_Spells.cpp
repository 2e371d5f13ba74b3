// The spell frame's buttons: one for each of the local player's heroes, lined up leftward from the
// frame's right edge, and below each hero one button for each spell it holds, with its number. The
// minimap's once-a-second refresh brings them in line with the heroes.

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "core/LocalizedText.h"
#include "players/CAIRivalManager.h"
#include "players/SHeroSpells.h"
#include "things/CThingRegistry.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIFont.h"
#include "ui/CGUIManager.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/SpellTable.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
// Anchor for every button here: x counts from the frame's right edge, so the layout uses negative
// x to go left, while y grows downward from the top.
constexpr int32_t RT = SAnchoredPoint::apRIGHT_TOP;
constexpr const char* SPELLS_TEXTURE = "Overhead\\800\\Spells.tga";
constexpr const char* NUMBER_FONT = "UISmallNumbers";

// Entries whose hero pointer is null are skipped, so a button whose hero is listed only that way
// counts as unlisted and is dropped. The result points into the caller's vector and holds only
// while that vector is unchanged.
const SHeroSpells* FindListedHero(const std::vector<SHeroSpells>& aHeroes, uint32_t dwId)
{
    for (const SHeroSpells& hero : aHeroes)
        if (hero.m_pHero != nullptr && hero.m_pHero->m_dwId == dwId)
            return &hero;
    return nullptr;
}

const SHeroSpell* FindListedSpell(const SHeroSpells& hero, int32_t nSpell)
{
    for (const SHeroSpell& spell : hero.m_aSpells)
        if (spell.m_nSpell == nSpell)
            return &spell;
    return nullptr;
}

// Widening each char to char16_t is enough because "%d" yields only digits and a minus sign. The
// longest result, "-2147483648", takes 11 characters plus the terminator, which fits in 16.
std::u16string NumberText(int32_t nNumber)
{
    char szNumber[16];
    std::snprintf(szNumber, sizeof(szNumber), "%d", nNumber);
    return std::u16string(szNumber, szNumber + std::char_traits<char>::length(szNumber));
}

std::u16string SpellTooltip(const char* pszName)
{
    char szKey[64];
    std::snprintf(szKey, sizeof(szKey), "Spell_%s", pszName);
    return GetLocalizedText(szKey);
}

// Null while there is no GUI manager, so the caller checks the font before measuring with it.
CGUIFont* NumberFont()
{
    return g_pGUIManager != nullptr ? g_pGUIManager->FindFont(NUMBER_FONT) : nullptr;
}

// The button entries keep ids rather than pointers, so a click resolves the hero afresh. The
// result is null without a registry, for an unknown id, or for a thing that is not a CEntity.
CEntity* FindHeroById(uint32_t dwId)
{
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    return pRegistry != nullptr ? dynamic_cast<CEntity*>(pRegistry->FindEntity(dwId)) : nullptr;
}

CAIInputManager* LocalInput()
{
    return GetWorldInputManager();
}
} // namespace

// Works in a fixed order: drop stale buttons, add or relabel the listed ones, sort both lists,
// place every button, then set the checks. Later steps rely on earlier ones: placement needs the
// sorted lists, and a button found in the member vectors is reused instead of created again.
void COverhead::RefreshSpellButtons(const std::vector<SHeroSpells>& aHeroes, const CAIInputManager& input)
{
    // The buttons of heroes and spells no longer listed go.
    const auto Drop = [this](CGUIButtonWindow*& pButton, void (COverhead::*pHandler)(CGUIButtonWindow*))
    {
        // The handler passed in must be the one the button was created with: OnPanelUnitIcon for
        // heroes, OnPanelEntityIcon for spells.
        pButton->RemoveClickHandler(this, pHandler);
        pButton->Destroy();
        ReleaseWindow(pButton);
    };
    std::erase_if(m_aHeroButtons,
                  [&](SHeroButton& entry)
                  {
                      if (FindListedHero(aHeroes, entry.m_dwHeroId) != nullptr)
                          return false;
                      Drop(entry.m_pButton, &COverhead::OnPanelUnitIcon);
                      return true;
                  });
    // A spell button goes in two cases: its hero left the list, or the hero is still listed but no
    // longer holds that spell.
    std::erase_if(m_aSpellButtons,
                  [&](SSpellButton& entry)
                  {
                      const SHeroSpells* pHero = FindListedHero(aHeroes, entry.m_dwHeroId);
                      if (pHero != nullptr && FindListedSpell(*pHero, entry.m_nSpell) != nullptr)
                          return false;
                      Drop(entry.m_pButton, &COverhead::OnPanelEntityIcon);
                      return true;
                  });
    // Checked only after the stale buttons are gone, so those are dropped even without a frame.
    // New buttons need the frame as their parent.
    if (m_pSpellFrame == nullptr)
        return;

    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    CGUIFont* pFont = NumberFont();
    for (const SHeroSpells& hero : aHeroes)
    {
        if (hero.m_pHero == nullptr)
            continue;
        const uint32_t dwHero = hero.m_pHero->m_dwId;
        // A hero without a button gets one showing its type's icon; a type without one, none.
        const bool bHasButton =
            std::any_of(m_aHeroButtons.begin(), m_aHeroButtons.end(),
                        [dwHero](const SHeroButton& entry) { return entry.m_dwHeroId == dwHero; });
        const SUnitDescription* pType =
            pTypes != nullptr ? pTypes->GetDescription(hero.m_pHero->m_nType) : nullptr;
        CSprite icon;
        // The tests run left to right, so the picture is looked up only for a hero that still
        // lacks a button and has a known type. A hero that fails here is tried again at the next
        // refresh, and its spells still get buttons below.
        if (!bHasButton && pType != nullptr && GetTypePicture(*pType, ikSELECT, m_nSizeClass, icon))
        {
            SHeroButton entry;
            entry.m_pButton = new CGUIButtonWindow;
            // The position is provisional, as the layout step further down places every button.
            // The one icon serves for all four pictures.
            entry.m_pButton->Create(m_pSpellFrame, SAnchoredPoint{0, 0, RT}, icon, CSpriteAnimation(icon),
                                    CSpriteAnimation(icon), CSpriteAnimation(icon));
            entry.m_pButton->m_nUserID = static_cast<int32_t>(dwHero);
            entry.m_pButton->AddClickHandler(this, &COverhead::OnPanelUnitIcon);
            char szKey[160];
            std::snprintf(szKey, sizeof(szKey), "UnitName_%s", pType->m_strType.GetString());
            entry.m_pButton->SetTooltip(GetLocalizedText(szKey));
            entry.m_dwHeroId = dwHero;
            m_aHeroButtons.push_back(entry);
        }

        for (const SHeroSpell& spell : hero.m_aSpells)
        {
            // A spell outside the table has neither pictures nor texts.
            const char* pszName = SpellTable::GetSpellName(spell.m_nSpell);
            if (pszName == nullptr)
                continue;
            const auto it =
                std::find_if(m_aSpellButtons.begin(), m_aSpellButtons.end(),
                             [&](const SSpellButton& entry)
                             { return entry.m_dwHeroId == dwHero && entry.m_nSpell == spell.m_nSpell; });
            if (it != m_aSpellButtons.end())
            {
                // Relabelled in place, a number 0 too: the button is not made anew every second.
                CGUIButtonWindow& button = *it->m_pButton;
                const std::u16string strNumber = NumberText(spell.m_nNumber);
                // The text is set and measured again only when the number differs from the one
                // shown.
                if (button.GetText() != strNumber)
                {
                    button.SetText(strNumber, pFont, true, false);
                    const SGUITextSize size =
                        pFont != nullptr ? pFont->MeasureText(strNumber) : SGUITextSize{0, 0};
                    // The label box is the measured text shifted by one pixel: a text 12 wide and
                    // 9 high gives {1, 1, 13, 10}. Without a font the size is 0 by 0 and the box
                    // is empty.
                    button.m_rcLabel = SRect{1, 1, size.m_nWidth + 1, size.m_nHeight + 1};
                }
                button.SetTooltip(SpellTooltip(pszName));
                continue;
            }
            // Four picture keys, numbered 0 to 3: a spell named "X" would give "Spell_XTex0" to
            // "Spell_XTex3".
            char aszKeys[4][64];
            for (int i = 0; i < 4; ++i)
                std::snprintf(aszKeys[i], sizeof(aszKeys[i]), "Spell_%sTex%d", pszName, i);
            SSpellButton entry;
            entry.m_pButton = new CGUIButtonWindow;
            entry.m_pButton->Create(m_pSpellFrame, SAnchoredPoint{0, 0, RT},
                                    GetLayoutSprite(aszKeys[0], SPELLS_TEXTURE),
                                    CSpriteAnimation(GetLayoutSprite(aszKeys[1], SPELLS_TEXTURE)),
                                    CSpriteAnimation(GetLayoutSprite(aszKeys[2], SPELLS_TEXTURE)),
                                    CSpriteAnimation(GetLayoutSprite(aszKeys[3], SPELLS_TEXTURE)));
            entry.m_pButton->AddClickHandler(this, &COverhead::OnPanelEntityIcon);
            entry.m_pButton->SetText(NumberText(spell.m_nNumber), pFont, true, false);
            // A new button starts with this fixed box; the measured one replaces it when the
            // number first changes.
            entry.m_pButton->m_rcLabel = SRect{0, 1, 10, 11};
            entry.m_pButton->SetTooltip(SpellTooltip(pszName));
            entry.m_nSpell = spell.m_nSpell;
            entry.m_dwHeroId = dwHero;
            m_aSpellButtons.push_back(entry);
        }
    }

    // Heroes by thing id, leftward from the frame's right edge.
    std::sort(m_aHeroButtons.begin(), m_aHeroButtons.end(),
              [](const SHeroButton& a, const SHeroButton& b) { return a.m_dwHeroId < b.m_dwHeroId; });
    // Keeps each hero's spells side by side, in spell order. The row count and the extra columns
    // below both depend on this grouping.
    std::sort(m_aSpellButtons.begin(), m_aSpellButtons.end(),
              [](const SSpellButton& a, const SSpellButton& b) {
                  return a.m_dwHeroId != b.m_dwHeroId ? a.m_dwHeroId < b.m_dwHeroId : a.m_nSpell < b.m_nSpell;
              });
    int32_t nWidth = 0, nHeight = 0;
    // The first button's size stands for all of them, so the even steps assume icons of equal
    // width.
    if (!m_aHeroButtons.empty())
        m_aHeroButtons.front().m_pButton->GetSize(nWidth, nHeight);
    // With buttons 40 wide, the hero with the lowest id sits at x -40, the next at -80, and so on.
    for (size_t j = 0; j < m_aHeroButtons.size(); ++j)
        m_aHeroButtons[j].m_pButton->m_ptPos = SAnchoredPoint{-static_cast<int32_t>(j + 1) * nWidth, 0, RT};

    // Each hero's spells go below it: the column of the hero's button, or for a hero without one the
    // next column after the buttons, in hero order.
    const auto ColumnOf = [this](uint32_t dwHero, int32_t& nExtraColumns, uint32_t& dwLastExtra)
    {
        for (size_t j = 0; j < m_aHeroButtons.size(); ++j)
            if (m_aHeroButtons[j].m_dwHeroId == dwHero)
                return static_cast<int32_t>(j);
        // Counts a new column only when the hero changes, so all spells of one hero share it. With
        // two hero buttons, the first hero without one gets 2 + 1 - 1 = column 2, the next column
        // 3.
        if (dwHero != dwLastExtra)
        {
            ++nExtraColumns;
            dwLastExtra = dwHero;
        }
        return static_cast<int32_t>(m_aHeroButtons.size()) + nExtraColumns - 1;
    };
    int32_t nSpellWidth = 0, nSpellHeight = 0;
    if (!m_aSpellButtons.empty())
        m_aSpellButtons.front().m_pButton->GetSize(nSpellWidth, nSpellHeight);
    int32_t nExtraColumns = 0, nRow = 0;
    uint32_t dwLastExtra = 0, dwPrevious = 0;
    for (size_t i = 0; i < m_aSpellButtons.size(); ++i)
    {
        SSpellButton& entry = m_aSpellButtons[i];
        // Row 0 belongs to the hero button, so spells start at row 1 and restart there for each
        // hero. If hero 5 has two spells and hero 9 has one, the rows run 1, 2, 1.
        nRow = i > 0 && entry.m_dwHeroId == dwPrevious ? nRow + 1 : 1;
        dwPrevious = entry.m_dwHeroId;
        const int32_t nColumn = ColumnOf(entry.m_dwHeroId, nExtraColumns, dwLastExtra);
        // The steps use the spell button's own size: at 40 by 40, column 1 and row 2 give {-80,
        // 80}. Spells line up under their heroes when both kinds of button have the same size.
        entry.m_pButton->m_ptPos = SAnchoredPoint{-(nColumn + 1) * nSpellWidth, nRow * nSpellHeight, RT};
    }

    // The armed spell of the first selected hero is checked.
    const CEntity* pFirst = input.m_Selection.GetSize() > 0 ? input.m_Selection.GetAt(0) : nullptr;
    // Every button is set on each pass, which also clears the check of a spell that is no longer
    // armed. With an empty selection none is checked.
    for (SSpellButton& entry : m_aSpellButtons)
        entry.m_pButton->SetChecked(pFirst != nullptr && pFirst->m_dwId == entry.m_dwHeroId &&
                                    entry.m_nSpell == input.m_nSpell);
}

// Emptying both vectors matters as much as releasing the windows: the refresh looks only there for
// existing buttons, so the next one builds them all anew.
void COverhead::ReleaseSpellButtons()
{
    for (SHeroButton& entry : m_aHeroButtons)
    {
        entry.m_pButton->RemoveClickHandler(this, &COverhead::OnPanelUnitIcon);
        ReleaseWindow(entry.m_pButton);
    }
    m_aHeroButtons.clear();
    for (SSpellButton& entry : m_aSpellButtons)
    {
        entry.m_pButton->RemoveClickHandler(this, &COverhead::OnPanelEntityIcon);
        ReleaseWindow(entry.m_pButton);
    }
    m_aSpellButtons.clear();
}

// Finds the entry by the button's address, then the hero by id. If the hero has gone since the
// last refresh, the click does nothing. It passes -1 where the spell buttons pass their spell
// number.
void COverhead::OnPanelUnitIcon(CGUIButtonWindow* pButton)
{
    const auto it = std::find_if(m_aHeroButtons.begin(), m_aHeroButtons.end(),
                                 [pButton](const SHeroButton& entry) { return entry.m_pButton == pButton; });
    CAIInputManager* pInput = LocalInput();
    CEntity* pHero = it != m_aHeroButtons.end() ? FindHeroById(it->m_dwHeroId) : nullptr;
    if (pHero != nullptr && pInput != nullptr)
        pInput->SelectSingle(pHero, -1);
}

void COverhead::OnPanelEntityIcon(CGUIButtonWindow* pButton)
{
    const auto it = std::find_if(m_aSpellButtons.begin(), m_aSpellButtons.end(),
                                 [pButton](const SSpellButton& entry) { return entry.m_pButton == pButton; });
    CAIInputManager* pInput = LocalInput();
    CEntity* pHero = it != m_aSpellButtons.end() ? FindHeroById(it->m_dwHeroId) : nullptr;
    // A hero is looked up only for a found entry, so a non-null pHero also guarantees that the
    // iterator can be read for the spell number.
    if (pHero != nullptr && pInput != nullptr)
        pInput->SelectSingle(pHero, it->m_nSpell);
}
