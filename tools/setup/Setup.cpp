#include "setup/Setup.h"

#include "platform/FileSystem.h"
#include "platform/Registry.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace Setup
{

namespace
{

constexpr const char* ROOT_KEY = "Software\\Tarvel\\Castelon";
constexpr const char* DEBUG_KEY = "Software\\Tarvel\\Castelon\\Debug";
constexpr const char* GRAPHICS_KEY = "Software\\Tarvel\\Castelon\\Graphics";

void PrintUsage(FILE* pOut)
{
    std::fputs("usage: castelon-setup <folder> [--scene | --menu]\n"
               "       castelon-setup --help\n"
               "\n"
               "Records <folder>, the folder that holds the game's Data folder, as the installation in the\n"
               "user's settings file; the game does not start without it. It also sets the language of the\n"
               "game's texts (\"Language\"): Russian when the locale (LC_ALL, LC_MESSAGES or LANG) is\n"
               "Russian, English otherwise.\n"
               "\n"
               "  --scene   start in a window straight in the sample area, the camera following a walking\n"
               "            unit (\"Graphics/Windowed\", \"Debug/SkipMenu\", \"Debug/CreateUnit\");\n"
               "            --sample-scene is the same\n"
               "  --menu    start in a window in the main menu, a started game without the walking unit\n"
               "            (the same three settings)\n"
               "  --help    this text\n",
               pOut);
}

bool IsSet(const char* pszValue)
{
    return pszValue != nullptr && pszValue[0] != '\0';
}

// "ru", "ru_RU.UTF-8", "ru_UA", "ru@...": the language part is "ru".
bool NamesRussian(std::string_view locale)
{
    return locale.starts_with("ru") &&
           (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
}

} // namespace

const char* ChooseLanguage(const char* pszLcAll, const char* pszLcMessages, const char* pszLang)
{
    for (const char* pszLocale : {pszLcAll, pszLcMessages, pszLang})
        if (IsSet(pszLocale))
            return NamesRussian(pszLocale) ? "Russian" : "English";
    return "English";
}

int Run(int argc, const char* const* argv)
{
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h"))
    {
        PrintUsage(stdout);
        return 0;
    }
    const std::string_view strStart = argc == 3 ? std::string_view(argv[2]) : std::string_view();
    const bool bScene = strStart == "--scene" || strStart == "--sample-scene";
    const bool bMenu = strStart == "--menu";
    if ((argc != 2 && !bScene && !bMenu) || std::string_view(argv[1]).starts_with("-"))
    {
        PrintUsage(stderr);
        return 2;
    }
    char szResolved[PATH_MAX];
    if (!realpath(argv[1], szResolved) || !Platform::FolderExists(szResolved))
    {
        std::fprintf(stderr, "castelon-setup: '%s' is not a folder\n", argv[1]);
        return 1;
    }
    if (!Platform::FolderExists(std::string(szResolved) + "/Data"))
        std::fprintf(stderr, "castelon-setup: warning: '%s' holds no Data folder\n", szResolved);

    Platform::CRegistry registry;
    if (!registry.OpenUser())
    {
        std::fprintf(stderr, "castelon-setup: the user's settings cannot be opened\n");
        return 1;
    }
    const char* pszLanguage =
        ChooseLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    bool bWritten = registry.SetString(std::string(ROOT_KEY) + "\\Installation", "Destination", szResolved) &&
                    registry.SetString(ROOT_KEY, "Language", pszLanguage);
    // Both starts open in a window: a full-screen mode of the settings' size may not exist. The
    // walking unit belongs to the sample scene; a game started from the menu plays its area as made.
    if (bWritten && (bScene || bMenu))
        bWritten = registry.SetDWord(GRAPHICS_KEY, "Windowed", 1) &&
                   registry.SetDWord(DEBUG_KEY, "SkipMenu", bScene ? 1 : 0) &&
                   registry.SetString(DEBUG_KEY, "CreateUnit", bScene ? "Walker" : "");
    if (!bWritten)
    {
        std::fprintf(stderr, "castelon-setup: the settings file %s cannot be written\n",
                     registry.GetFile().c_str());
        return 1;
    }
    std::printf("Installed: %s (language: %s)\n", szResolved, pszLanguage);
    return 0;
}

} // namespace Setup
