#include "platform/ListChooser.h"

#include "platform/Window.h"

#include <SDL.h>

namespace Platform
{
int ChooseFromList(const char* pszCaption, const char* pszText, const std::vector<std::string>& aItems,
                   int nDefault)
{
    if (aItems.empty() || !HasDisplay())
        return -1;
    std::vector<SDL_MessageBoxButtonData> aButtons;
    for (size_t i = 0; i < aItems.size(); ++i)
    {
        SDL_MessageBoxButtonData button = {};
        button.buttonid = static_cast<int>(i);
        button.text = aItems[i].c_str();
        if (static_cast<int>(i) == nDefault)
            button.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        aButtons.push_back(button);
    }
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = pszCaption ? pszCaption : "";
    data.message = pszText ? pszText : "";
    data.numbuttons = static_cast<int>(aButtons.size());
    data.buttons = aButtons.data();
    int nChosen = -1;
    if (SDL_ShowMessageBox(&data, &nChosen) != 0)
        return -1;
    return nChosen >= 0 && nChosen < static_cast<int>(aItems.size()) ? nChosen : -1;
}
} // namespace Platform
