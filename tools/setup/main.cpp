// castelon-setup <data-folder-parent> [--scene | --menu]: records where the game is installed, which
// the game refuses to start without ("Installation/Destination" in the user's settings), and the
// language of its texts. With --scene the game also starts in a window straight in the sample area,
// its camera bound to a walking unit; with --menu it starts in a window in the main menu, as the
// README's run command shows it.

#include "setup/Setup.h"

int main(int argc, char** argv)
{
    return Setup::Run(argc, argv);
}
