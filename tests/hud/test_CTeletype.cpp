// The mission scripts' ticker: lines with their speaker, the oldest giving way to a seventh, each
// gone after its own time.

#include "support/GuiTestBed.h"

#include "hud/CTeletype.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIFont.h"
#include "ui/CGUIManager.h"

#include <gtest/gtest.h>

TEST(Teletype, LinesShowTheirSpeakerAndGoOldestFirstOrWhenTheirTimeIsOver)
{
    CGuiTestBed bed;
    CGUIFont font;
    ASSERT_TRUE(bed.LoadFixtureFont(font));
    bed.Manager().InitWindows();
    auto* pTeletype = new CTeletype;
    pTeletype->Create(bed.Manager().m_pDesktop, &font);

    pTeletype->AddLine(u"a", "Ashvale", 30.0f);
    pTeletype->AddLine(u"b", "", 5.0f);
    EXPECT_EQ(pTeletype->GetText(), u"Ashvale: a\nb");
    pTeletype->Update(5.0f);
    EXPECT_EQ(pTeletype->GetText(), u"Ashvale: a");

    for (char16_t c = u'1'; c <= u'6'; ++c)
        pTeletype->AddLine(std::u16string(1, c), "", 30.0f);
    EXPECT_EQ(pTeletype->GetLineCount(), CTeletype::MAX_LINES);
    EXPECT_EQ(pTeletype->GetText(), u"1\n2\n3\n4\n5\n6");
    pTeletype->Update(30.0f);
    EXPECT_EQ(pTeletype->GetText(), u"");

    pTeletype->Destroy();
    pTeletype->Release();
    bed.Manager().ReleaseWindows();
}
