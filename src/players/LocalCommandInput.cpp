/*
 * Holds the one maker pointer shared by the whole program; one function swaps it and the other
 * calls it.
 */
#include "players/LocalCommandInput.h"

namespace
{
PFNMakeLocalCommandInput s_pfnMakeLocalCommandInput = nullptr;
} // namespace

PFNMakeLocalCommandInput SetLocalCommandInputMaker(PFNMakeLocalCommandInput pfnMake)
{
    // Read before it is overwritten, so the caller can put the earlier maker back later.
    const PFNMakeLocalCommandInput pfnBefore = s_pfnMakeLocalCommandInput;
    s_pfnMakeLocalCommandInput = pfnMake;
    return pfnBefore;
}

std::unique_ptr<ILocalCommandInput> MakeLocalCommandInput(int nLocalPlayer)
{
    return s_pfnMakeLocalCommandInput != nullptr ? s_pfnMakeLocalCommandInput(nLocalPlayer) : nullptr;
}
