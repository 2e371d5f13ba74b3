// castelon-setup <data-folder-parent> [--sample-scene]: records where the game is installed, which
// the game refuses to start without ("Installation/Destination" in the user's settings). With
// --sample-scene the game also starts straight in the sample area, its camera bound to a walking
// unit ("Debug/SkipMenu" and "Debug/CreateUnit"), as the README's run command shows it.

#include "platform/FileSystem.h"
#include "platform/Registry.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const bool bSampleScene = argc == 3 && std::string(argv[2]) == "--sample-scene";
    if (argc != 2 && !bSampleScene)
    {
        std::fprintf(stderr, "usage: castelon-setup <data-folder-parent> [--sample-scene]\n");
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
    if (!registry.SetString("Software\\Tarvel\\Castelon\\Installation", "Destination", szResolved))
    {
        std::fprintf(stderr, "castelon-setup: the settings file %s cannot be written\n",
                     registry.GetFile().c_str());
        return 1;
    }
    if (bSampleScene && (!registry.SetDWord("Software\\Tarvel\\Castelon\\Debug", "SkipMenu", 1) ||
                         !registry.SetString("Software\\Tarvel\\Castelon\\Debug", "CreateUnit", "Walker")))
    {
        std::fprintf(stderr, "castelon-setup: the settings file %s cannot be written\n",
                     registry.GetFile().c_str());
        return 1;
    }
    std::printf("Installed: %s\n", szResolved);
    return 0;
}
