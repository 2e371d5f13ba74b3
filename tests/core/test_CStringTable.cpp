/*
 * Checks how localized texts get from documents on disk to the screen. CStringTable loads up to
 * two documents, the second overriding the first, and answers by key in one chosen language; the
 * LocalizedText functions read through a table registered globally and fill placeholders in its
 * texts. The fixtures write small documents to a temporary folder, and the derived one also
 * registers its table and must take it back before the table dies. The last test runs the same
 * lookups on the sample data.
 */
#include "core/CStringTable.h"
#include "core/LocalizedText.h"
#include "platform/TempFolder.h"
#include "platform/TextCodePage.h"
#include "support/TestSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace
{

// Narrow text in the program's code page, from a UTF-8 literal.
std::string Narrow(const char* pszUtf8)
{
    return Platform::Utf8ToNarrow(pszUtf8);
}

// A UTF-16 document with its byte-order mark, from UTF-8 text.
std::string Utf16File(const std::string& sUtf8)
{
    // These two bytes mark little-endian order, so each unit below goes out with its low byte
    // first.
    std::string sBytes = "\xFF\xFE";
    for (char16_t c : Platform::Utf8ToWide(sUtf8))
    {
        sBytes.push_back(static_cast<char>(c & 0xFF));
        sBytes.push_back(static_cast<char>(c >> 8));
    }
    return sBytes;
}

std::u16string Wide(const char* pszUtf8)
{
    return Platform::Utf8ToWide(pszUtf8);
}

std::string ReadFile(const std::string& sPath)
{
    // Binary mode keeps "\r\n" as it is, which the exact comparison of the dump depends on. A file
    // that cannot be opened reads as empty.
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every test gets a fresh fixture and so its own folder and documents; what one test writes there
// cannot reach another.
class StringTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Besides two complete entries this holds the odd cases: a text in one language only, a
        // block whose sole text has an unknown field name, a block without an Id, and a block that
        // is not a String.
        m_Folder.Write("Strings.dat", "DefaultLanguage = \"English\"\r\n"
                                      "String { Id = \"Greeting\" English = \"Hello\" Russian = \"" +
                                          Narrow("Привет") +
                                          "\" }\r\n"
                                          "String { Id = \"Farewell\" English = \"Bye\" Russian = \"" +
                                          Narrow("Пока") +
                                          "\" }\r\n"
                                          "String { Id = \"OnlyEnglish\" English = \"Just English\" }\r\n"
                                          "String { Id = \"NoText\" TestEnglish = \"unused\" }\r\n"
                                          "String { English = \"no key\" }\r\n"
                                          "Other { Id = \"NotAString\" English = \"x\" }\r\n");
        // Overlaps with the first document in one key and one language only, and names another
        // default language, so the tests can tell which document an answer came from.
        m_Folder.Write("Strings_Unicode.dat",
                       Utf16File("DefaultLanguage = \"Russian\"\r\n"
                                 "String { Id = \"Greeting\" Russian = \"Здравствуйте\" }\r\n"
                                 "String { Id = \"Wide\" English = \"800 × 600\" }\r\n"));
    }

    // A null language leaves the choice to the documents; an empty one is a choice of its own.
    bool Load(CStringTable& table, const char* pszLanguage)
    {
        return table.Load((m_Folder / "Strings.dat").c_str(), (m_Folder / "Strings_Unicode.dat").c_str(),
                          pszLanguage);
    }

    CTempFolder m_Folder;
};

TEST_F(StringTableTest, TheSecondDocumentOverridesKeyByKeyAndLanguageByLanguage)
{
    CStringTable table;
    ASSERT_TRUE(Load(table, "Russian"));
    EXPECT_EQ(table.GetLanguage(), "Russian");
    // Both documents have a Russian text for this key, and the later one wins.
    EXPECT_EQ(std::u16string(table.GetText("Greeting")), Wide("Здравствуйте"));
    // The entry holds the English text beside the one for the loaded language, so it can be
    // checked although the table was loaded as Russian.
    const SStringEntry* pEntry = table.FindEntry("Greeting");
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->m_strEnglish, u"Hello") << "the first document's English text stays";
    EXPECT_EQ(std::u16string(table.GetText("Farewell")), Wide("Пока"));
    // No fall-back to English.
    EXPECT_TRUE(table.HasText("OnlyEnglish"));
    // A known key without a text in this language gives an empty text; only an unknown key gives
    // back the key, as "NoText" does below.
    EXPECT_EQ(std::u16string(table.GetText("OnlyEnglish")), u"");
    // Characters the 8-bit code page lacks come through the UTF-16 document.
    EXPECT_EQ(table.FindEntry("Wide")->m_strEnglish, Wide("800 × 600"));
    // A block without a usable text makes no entry; one without an Id has the empty key; blocks of
    // other names are ignored; keys compare with case.
    EXPECT_FALSE(table.HasText("NoText"));
    EXPECT_EQ(std::u16string(table.GetText("NoText")), u"NoText");
    EXPECT_TRUE(table.HasText(""));
    EXPECT_FALSE(table.HasText("NotAString"));
    EXPECT_FALSE(table.HasText("greeting"));
}

// The language is not checked against the documents: loading succeeds for one that no document
// has, and the entries are still made from their English texts.
TEST_F(StringTableTest, TheLanguageDecidesWhichTextIsKept)
{
    CStringTable german;
    ASSERT_TRUE(Load(german, "German"));
    EXPECT_TRUE(german.HasText("Greeting"));
    EXPECT_EQ(std::u16string(german.GetText("Greeting")), u"");

    CStringTable empty;
    // Unlike null, an empty name is taken as given and does not fall back to the default language.
    ASSERT_TRUE(Load(empty, ""));
    EXPECT_EQ(empty.GetLanguage(), "");
    EXPECT_EQ(std::u16string(empty.GetText("Greeting")), u"");

    // Without a language given, the first document's default serves.
    CStringTable byDefault;
    ASSERT_TRUE(Load(byDefault, nullptr));
    // The second document names Russian, but the first one that has a default decides.
    EXPECT_EQ(byDefault.GetLanguage(), "English");
    EXPECT_EQ(std::u16string(byDefault.GetText("Greeting")), u"Hello");

    // A language that looks like a path finds nothing.
    CStringTable path;
    ASSERT_TRUE(Load(path, "String/Id"));
    EXPECT_EQ(std::u16string(path.GetText("Greeting")), u"");
}

// Loading needs at least one readable document and a language, either passed in or named by a
// document.
TEST_F(StringTableTest, LoadFailsWithoutADocumentOrALanguage)
{
    CStringTable table;
    EXPECT_FALSE(
        table.Load((m_Folder / "missing1.dat").c_str(), (m_Folder / "missing2.dat").c_str(), "English"));
    // A damaged document is skipped; the other one still loads.
    m_Folder.Write("Broken.dat", "String { Id = \"Greeting\" English = ");
    ASSERT_TRUE(
        table.Load((m_Folder / "Broken.dat").c_str(), (m_Folder / "Strings_Unicode.dat").c_str(), nullptr));
    // With the first document skipped, its successor also supplies the default language.
    EXPECT_EQ(table.GetLanguage(), "Russian");
    EXPECT_EQ(std::u16string(table.GetText("Greeting")), Wide("Здравствуйте"));

    m_Folder.Write("NoLanguage.dat", "String { Id = \"K\" English = \"v\" }");
    CStringTable other;
    // The missing language causes the failure here, not the null second path, which the fixture
    // further down loads with successfully.
    EXPECT_FALSE(other.Load((m_Folder / "NoLanguage.dat").c_str(), nullptr, nullptr));
    EXPECT_EQ(other.GetEntryCount(), 0);
    // Even after a failed load the table answers, giving back each key as its text.
    EXPECT_EQ(std::u16string(other.GetText("K")), u"K");
}

// The pointer returned for an unknown key stays good only until the next unknown key is asked for,
// so callers that need the text longer must copy it.
TEST(StringTableMissingKeyTest, MissingKeysShareOneBufferAndAreCut)
{
    CStringTable table;
    const char16_t* pFirst = table.GetText("FirstMissing");
    EXPECT_EQ(std::u16string(pFirst), u"FirstMissing");
    const char16_t* pSecond = table.GetText("Second");
    EXPECT_EQ(pFirst, pSecond);
    // The first pointer now shows the second key, because the buffer was overwritten in place.
    EXPECT_EQ(std::u16string(pFirst), u"Second");
    const std::string sLong(12000, 'k');
    EXPECT_EQ(std::u16string(table.GetText(sLong.c_str())).size(), 9999u);
    // The key arrives in the 8-bit code page and is converted to UTF-16 on its way into the
    // buffer.
    EXPECT_EQ(std::u16string(table.GetText(Narrow("Ключ").c_str())), Wide("Ключ"));
}

class LocalizedTextTest : public StringTableTest
{
protected:
    void SetUp() override
    {
        // An override replaces the base version, so without this call the base documents would not
        // be written.
        StringTableTest::SetUp();
        m_Folder.Write("Format.dat",
                       "String { Id = \"Twice\" English = \"@A@ and @A@\" }\r\n"
                       "String { Id = \"Memory\" English = \"@MORE@ MB more\" }\r\n"
                       "String { Id = \"Two\" English = \"@WOOD@ wood, @STONE@ stone\" }\r\n"
                       "String { Id = \"Percent\" English = \"%s%n%d @X@\" }\r\n"
                       "String { Id = \"Tooltip\" English = \"Knight\\rStrong\\r\\rCost: 10\" }\r\n");
        ASSERT_TRUE(m_Table.Load((m_Folder / "Format.dat").c_str(), nullptr, "English"));
        // Only the address is handed over, so m_Table has to live as long as it is registered.
        SetLocalizedTextTable(&m_Table);
    }
    // Runs before the members are destroyed, so no global pointer to a dead table is left for
    // later tests. It also runs when an ASSERT in SetUp has failed.
    void TearDown() override { SetLocalizedTextTable(nullptr); }

    CStringTable m_Table;
};

TEST_F(LocalizedTextTest, PlaceholdersAreFilledLeftToRightWithoutSearchingInsertedValues)
{
    std::u16string strOut;
    // The arguments come in threes of placeholder, format and value, and a null placeholder ends
    // the list; without it the function would read past the arguments.
    TextFormat(strOut, "Twice", "@A@", "%d", 5, nullptr);
    EXPECT_EQ(strOut, u"5 and 5");
    // A value holding its own placeholder is not replaced again.
    TextFormat(strOut, "Twice", "@A@", "%s", "x@A@y", nullptr);
    EXPECT_EQ(strOut, u"x@A@y and x@A@y");
    // Each value is formatted by its own format before it goes in: 2.5 with "%5.1f" becomes "
    // 2.5", two blanks included.
    TextFormat(strOut, "Two", "@WOOD@", "%5.1f", 2.5, "@STONE@", "%ls", u"lots", nullptr);
    EXPECT_EQ(strOut, u"  2.5 wood, lots stone");
    // An empty placeholder replaces nothing and does not loop.
    TextFormat(strOut, "Twice", "", "%d", 1, nullptr);
    EXPECT_EQ(strOut, u"@A@ and @A@");
    // The text's own format sequences stay plain text: it is never used as a format.
    TextFormat(strOut, "Percent", "@X@", "%d", 7, nullptr);
    EXPECT_EQ(strOut, u"%s%n%d 7");
    // A format that is not one conversion takes no value and fills nothing.
    TextFormat(strOut, "Twice", "@A@", "%d %d", nullptr);
    EXPECT_EQ(strOut, u" and ");
    // A key the table lacks is the text itself.
    TextFormat(strOut, "Missing @A@", "@A@", "%d", 3, nullptr);
    EXPECT_EQ(strOut, u"Missing 3");

    EXPECT_EQ(TextFormatInt("Memory", "@MORE@", 850), u"850 MB more");
    EXPECT_EQ(TextFormatString("Twice", "@A@", Wide("Ура")), Wide("Ура and Ура"));
    // Returns the raw text, with its placeholders still in place.
    EXPECT_EQ(GetLocalizedText("Memory"), u"@MORE@ MB more");

    // Without a registered table each key stands for itself, so texts can be asked for before
    // loading or after shutdown.
    SetLocalizedTextTable(nullptr);
    EXPECT_EQ(GetLocalizedText("Memory"), u"Memory");
}

// Text up to the first carriage return stays, and what follows the double one is joined to it. The
// double return must be the next one after the first: with a single return in between, everything
// behind the head goes. If the first return is itself doubled, there is no detail and the text
// stays whole.
TEST(RemoveTextDetailTest, TheDetailBetweenTheFirstAndADoubleCarriageReturnGoes)
{
    struct SCase
    {
        std::u16string m_strText;
        std::u16string m_strExpected;
    };
    // Only the first element names its type, from which the list's element type is deduced; the
    // plain braces after it then convert.
    for (const SCase& c : {SCase{u"head\rdetail\r\rtail", u"headtail"},
                           {u"head\rdetail", u"head"},
                           {u"head\rdetail\rmore\r\rtail", u"head"},
                           {u"head\r\rtail", u"head\r\rtail"},
                           {u"no detail", u"no detail"},
                           {u"head\r", u"head"},
                           {u"head\rdetail\r\r", u"head"},
                           {u"", u""}})
    {
        // Old content shows that the result replaces the output string and is not appended, also
        // when the input is empty.
        std::u16string strOut = u"old";
        RemoveTextDetail(strOut, c.m_strText);
        EXPECT_EQ(strOut, c.m_strExpected);
    }
}

TEST_F(LocalizedTextTest, TheDumpListsEveryTextWithoutControlsOrFormatSequences)
{
    // The escapes \t and \n turn into control characters on loading, which the dump writes as
    // blanks. It drops %d, %i and %s but leaves %x: "100%d sure" becomes "100 sure".
    m_Folder.Write("Dump.dat", "String { Id = \"A\" English = \"100%d sure\" Russian = \"" + Narrow("Да") +
                                   "\" }\r\n"
                                   "String { Id = \"B\" English = \"tab\\there\\nnext%i%s%x\" }\r\n");
    CStringTable table;
    ASSERT_TRUE(table.Load((m_Folder / "Dump.dat").c_str(), nullptr, "Russian"));
    ASSERT_TRUE(table.Dump((m_Folder / "StringsDump.txt").c_str()));
    std::string sWanted = "Strings dump\r\n\r\n\r\n"
                          "----------------- English -----------------\r\n\r\n\r\n"
                          "100 sure\r\n"
                          "tab here next%x\r\n";
    // The sections stand 25 empty lines apart.
    for (int i = 0; i < 25; ++i)
        sWanted += "\r\n";
    // The second section follows the same order; B has no Russian text.
    sWanted += "----------------- Russian -----------------\r\n\r\n\r\n" + Narrow("Да") + "\r\n\r\n";
    // The empty line for B keeps the two sections in step, so the nth line of each belongs to the
    // same key.
    EXPECT_EQ(ReadFile(m_Folder / "StringsDump.txt"), sWanted);
    // Dump creates no folders, so a path through a missing one fails.
    EXPECT_FALSE(table.Dump((m_Folder / "no/such/folder/StringsDump.txt").c_str()));
}

TEST(SampleStringsTest, TheSampleDataHoldsTheStartUpTextsInBothLanguages)
{
    const std::string sData = GetTestDataFolder();
    for (const char* pszLanguage : {"English", "Russian"})
    {
        CStringTable table;
        ASSERT_TRUE(table.Load((sData + "/Misc/Strings.dat").c_str(),
                               (sData + "/Misc/Strings_Unicode.dat").c_str(), pszLanguage))
            << pszLanguage;
        for (const char* pszKey :
             {"WindowCaption", "NoSwapFile", "NotEnoughMemory", "BadD3D", "Loading_Screen_Text",
              "PreQuickSave", "Savegame_Filename_Autosave", "Savegame_Filename_Quicksave",
              "ScreenshotSavedText", "Multiplayer_Options", "VideoOptionsDialog_Caption",
              "Menu_Options_Video_Resolution3", "Menu_Options_Video_Refresh_Default_Short"})
        {
            EXPECT_TRUE(table.HasText(pszKey)) << pszKey;
            // HasText alone would also accept an entry whose text in this language is missing,
            // since that one reads as empty.
            EXPECT_FALSE(std::u16string(table.GetText(pszKey)).empty()) << pszLanguage << " " << pszKey;
        }
        // The placeholder must survive translation, or the number would have no place to go.
        EXPECT_NE(std::u16string(table.GetText("NotEnoughMemory")).find(u"@MORE@"), std::u16string::npos);
    }
    CStringTable russian;
    ASSERT_TRUE(russian.Load((sData + "/Misc/Strings.dat").c_str(),
                             (sData + "/Misc/Strings_Unicode.dat").c_str(), nullptr));
    // With null passed, the language comes from the sample documents themselves.
    EXPECT_EQ(russian.GetLanguage(), "Russian");
    EXPECT_EQ(std::u16string(russian.GetText("WindowCaption")), Wide("Кастелон"));
    EXPECT_EQ(std::u16string(russian.GetText("VideoOptionsDialog_Caption")), Wide("Настройки видео"));
    EXPECT_EQ(std::u16string(russian.GetText("Menu_Options_Video_Resolution0")), Wide("800 × 600"));
}

} // namespace
