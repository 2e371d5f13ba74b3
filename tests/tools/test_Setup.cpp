// The setup tool: its usage text, what it records in the user's settings, and the language it picks.

#include "platform/EnvironmentGuard.h"
#include "platform/Registry.h"
#include "platform/TempFolder.h"
#include "setup/Setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

int RunSetup(std::vector<std::string> args)
{
    args.insert(args.begin(), "castelon-setup");
    std::vector<const char*> argv;
    for (const std::string& s : args)
        argv.push_back(s.c_str());
    return Setup::Run(static_cast<int>(argv.size()), argv.data());
}

// A private settings folder and an installation folder with its Data folder.
class SetupTest : public ::testing::Test
{
protected:
    void SetUp() override { m_install.Write("Data/Misc/Strings.dat", "x"); }
    std::string Read(const char* pszKey, const char* pszName)
    {
        Platform::CRegistry registry;
        std::string sText;
        EXPECT_TRUE(registry.OpenUser());
        return registry.QueryString(pszKey, pszName, sText) ? sText : "(missing)";
    }
    uint32_t ReadNumber(const char* pszKey, const char* pszName)
    {
        Platform::CRegistry registry;
        uint32_t nValue = 99;
        EXPECT_TRUE(registry.OpenUser());
        registry.QueryDWord(pszKey, pszName, nValue);
        return nValue;
    }
    CTempFolder m_config;
    CTempFolder m_install;
    CEnvironmentGuard m_xdg{"XDG_CONFIG_HOME", m_config.Path().c_str()};
    CEnvironmentGuard m_lcAll{"LC_ALL", nullptr};
    CEnvironmentGuard m_lcMessages{"LC_MESSAGES", nullptr};
    CEnvironmentGuard m_lang{"LANG", "en_GB.UTF-8"};
};

} // namespace

TEST_F(SetupTest, HelpGivesTheUsageAndWritesNothing)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunSetup({"--help"}), 0);
    const std::string sOut = testing::internal::GetCapturedStdout();
    EXPECT_NE(sOut.find("usage: castelon-setup <folder> [--scene | --menu]"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("--sample-scene"), std::string::npos);
    EXPECT_EQ(RunSetup({"-h"}), 0);
    // Wrong arguments give the usage on the error stream, and no option is taken for a folder.
    EXPECT_EQ(RunSetup({}), 2);
    EXPECT_EQ(RunSetup({"--version"}), 2);
    EXPECT_EQ(RunSetup({m_install.Path(), "--other"}), 2);
    EXPECT_EQ(RunSetup({m_install.Path(), "--menu", "--scene"}), 2);
    EXPECT_FALSE(std::filesystem::exists(m_config / "Tarvel"));
    EXPECT_EQ(RunSetup({m_install / "missing"}), 1);
}

TEST_F(SetupTest, SampleSceneOpensInAWindowInTheLocalesLanguage)
{
    ASSERT_EQ(RunSetup({m_install.Path(), "--sample-scene"}), 0);
    EXPECT_EQ(Read("Software\\Tarvel\\Castelon\\Installation", "Destination"),
              std::filesystem::canonical(m_install.Path()).string());
    EXPECT_EQ(Read("Software\\Tarvel\\Castelon", "Language"), "English");
    EXPECT_EQ(ReadNumber("Software\\Tarvel\\Castelon\\Graphics", "Windowed"), 1u);
    EXPECT_EQ(ReadNumber("Software\\Tarvel\\Castelon\\Debug", "SkipMenu"), 1u);
    EXPECT_EQ(Read("Software\\Tarvel\\Castelon\\Debug", "CreateUnit"), "Walker");

    // Set up again under a Russian locale: the language follows it; without the sample scene the
    // window setting is left as it is.
    CEnvironmentGuard lang("LANG", "ru_RU.UTF-8");
    ASSERT_EQ(RunSetup({m_install.Path()}), 0);
    EXPECT_EQ(Read("Software\\Tarvel\\Castelon", "Language"), "Russian");
    EXPECT_EQ(ReadNumber("Software\\Tarvel\\Castelon\\Graphics", "Windowed"), 1u);
}

TEST_F(SetupTest, TheMenuStartUndoesTheScenesStraightStart)
{
    // The scene's start, then the menu's: the game opens in the menu, still in a window, and a game
    // started from it gets no walking unit.
    ASSERT_EQ(RunSetup({m_install.Path(), "--scene"}), 0);
    EXPECT_EQ(ReadNumber("Software\\Tarvel\\Castelon\\Debug", "SkipMenu"), 1u);
    ASSERT_EQ(RunSetup({m_install.Path(), "--menu"}), 0);
    EXPECT_EQ(ReadNumber("Software\\Tarvel\\Castelon\\Graphics", "Windowed"), 1u);
    EXPECT_EQ(ReadNumber("Software\\Tarvel\\Castelon\\Debug", "SkipMenu"), 0u);
    EXPECT_EQ(Read("Software\\Tarvel\\Castelon\\Debug", "CreateUnit"), "");
}

TEST(SetupLanguage, TheMessagesLocaleDecides)
{
    struct SCase
    {
        const char *m_pszAll, *m_pszMessages, *m_pszLang, *m_pszLanguage;
    } aCases[] = {
        {nullptr, nullptr, nullptr, "English"},
        {nullptr, nullptr, "C.UTF-8", "English"},
        {nullptr, nullptr, "ru_RU.UTF-8", "Russian"},
        {nullptr, nullptr, "ru", "Russian"},
        {nullptr, nullptr, "ru_UA@euro", "Russian"},
        {nullptr, nullptr, "rup_RO", "English"}, // another language whose code begins with "ru"
        {"", "", "ru_RU", "Russian"},            // empty variables do not count
        {nullptr, "en_US.UTF-8", "ru_RU.UTF-8", "English"},
        {"ru_RU.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "Russian"},
        {"de_DE", nullptr, "ru_RU", "English"},
    };
    for (const SCase& c : aCases)
        EXPECT_STREQ(Setup::ChooseLanguage(c.m_pszAll, c.m_pszMessages, c.m_pszLang), c.m_pszLanguage)
            << (c.m_pszAll ? c.m_pszAll : "-") << " " << (c.m_pszMessages ? c.m_pszMessages : "-") << " "
            << (c.m_pszLang ? c.m_pszLang : "-");
}
