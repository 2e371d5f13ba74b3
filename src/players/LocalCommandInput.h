#pragma once

// The local player's command input as the computer players' root sees it. The input itself (the
// selection, the orders, the placements: control/CAIInputManager.h) lives in the player's layer
// above; each root holds one, made with the root by the maker that start-up puts in here, and
// resets, clears, saves and destroys it. Main thread only.

#include <cstdint>
#include <memory>

class CBinaryFile;
class CEntity;
class CEntityVector;

class ILocalCommandInput
{
public:
    virtual ~ILocalCommandInput() = default;

    // The player at this machine.
    virtual int GetLocalPlayer() const = 0;
    // The world resets its commands before its root goes: the previous selection and the event
    // places are forgotten.
    virtual void OnWorldReset() = 0;
    // The world releases its things: everything that refers to them goes.
    virtual void Clear() = 0;
    // Its section of a saved game, the first inside the root's. A failed load leaves the input as
    // it was.
    virtual bool SaveLoad(CBinaryFile& file, bool bSave) = 0;

    // What the computer players' console entries use: the selected entities, the weapon switch of
    // the selection, and a spell given to a hero.
    virtual const CEntityVector& GetSelection() const = 0;
    virtual void SwitchWeaponOfSelection(const char* pszText) = 0;
    virtual bool GiveHeroSpell(const CEntity* pHero, int32_t nSpell, int32_t nNumber) = 0;
};

// Makes the command input of a new root for the player at this machine.
using PFNMakeLocalCommandInput = std::unique_ptr<ILocalCommandInput> (*)(int nLocalPlayer);

// Start-up puts the player's layer's maker in; null takes it out. Gives the maker that was in
// before. A root made with none holds no command input: nobody plays at this machine, and its
// saved section cannot be written or read.
PFNMakeLocalCommandInput SetLocalCommandInputMaker(PFNMakeLocalCommandInput pfnMake);
// The command input of a new root from the maker put in; null without one.
std::unique_ptr<ILocalCommandInput> MakeLocalCommandInput(int nLocalPlayer);
