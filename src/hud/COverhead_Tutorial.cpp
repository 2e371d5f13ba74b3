// The tutorial frame: five topic buttons whose pages open one after another as message boxes, and
// the reminder the mission script sets.

#include "hud/COverhead.h"

#include "core/CStringTable.h"
#include "core/LocalizedText.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"

#include <cstdio>

namespace
{
// The topics by button id: the title key and the page keys' base (pages count from 1).
const char* const s_aapszTopics[COverhead::TUTORIAL_PAGES][2] = {
    {"TutorialCameraHeader", "TutorialCameraText"}, {"TutorialUnitsHeader", "TutorialUnitsText"},
    {"TutorialBuildHeader", "TutorialBuildText"},   {"TutorialInterfaceHeader", "TutorialInterfaceText"},
    {"TutorialTownHeader", "TutorialTownText"},
};
// A topic has a few pages; the bound only keeps a damaged text table from filling the queue.
constexpr int32_t MAX_TOPIC_PAGES = 100;
} // namespace

void COverhead::OnTutorialButton(CGUIButtonWindow* pButton)
{
    m_bTutorialShown = true;
    if (pButton == nullptr || pButton->m_nUserID < 0 || pButton->m_nUserID >= TUTORIAL_PAGES)
        return;
    const CStringTable* pTable = GetLocalizedTextTable();
    if (pTable == nullptr)
        return;
    const char* const* apszTopic = s_aapszTopics[pButton->m_nUserID];
    for (int32_t nPage = 1; nPage <= MAX_TOPIC_PAGES; ++nPage)
    {
        char szKey[48];
        std::snprintf(szKey, sizeof(szKey), "%s%d", apszTopic[1], nPage);
        if (!pTable->HasText(szKey))
            break;
        m_queMessageBoxes.emplace_back(GetLocalizedText(apszTopic[0]), GetLocalizedText(szKey));
    }
}

std::u16string COverhead::GetTutorialReminderText() const
{
    std::u16string strText(1, u'\x08'); // left-aligned
    strText += m_strTutorialReminder;
    strText += u'\n';
    strText += GetLocalizedText("TutorialInformationReminder");
    if (!m_bTutorialShown)
    {
        strText += u'\n';
        strText += GetLocalizedText("TutorialButtonsReminder");
    }
    return strText;
}

void COverhead::UpdateTutorialFrame(bool bTutorialArea)
{
    if (m_pTutorialFrame != nullptr)
        m_pTutorialFrame->SetHidden(!bTutorialArea);
    if (m_pTutorialReminderText == nullptr)
        return;
    m_pTutorialReminderText->SetHidden(!bTutorialArea);
    if (!bTutorialArea)
        return;
    const std::u16string strText = GetTutorialReminderText();
    if (strText != m_pTutorialReminderText->GetTextRef())
        m_pTutorialReminderText->SetText(strText);
}
