/*
 * Moves the kept lobby settings, the lost flags and the start places between the game's globals
 * and a saved file, with SBlock as the stop in between. Capture fills the block that Write stores;
 * Read fills one that Apply copies back to the globals. Read checks the values as they come in,
 * because Apply copies without checking.
 */
#include "app/SavedSessionBlock.h"

#include "app/CAppMultiplayerSession.h"
#include "core/CBinaryFile.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace
{
constexpr const char* MARKER = "CSessionSettings";
} // namespace

namespace SavedSessionBlock
{
SBlock Capture()
{
    SBlock block;
    block.settings = GetGameSettingsToKeep();
    std::copy(std::begin(g_abPlayerLost), std::end(g_abPlayerLost), block.abLost);
    std::copy(std::begin(g_anPlayerPlaces), std::end(g_anPlayerPlaces), block.anPlaces);
    return block;
}

bool Write(CBinaryFile& file, const SBlock& block)
{
    if (!file.WriteMarker(MARKER) || !file.WriteInt(block.settings ? 1 : 0))
        return false;
    if (block.settings)
    {
        std::array<uint8_t, SERVER_INFO_SIZE> aBytes{};
        // The record goes through a byte buffer in its wire form, so the file does not depend on
        // how SServerInfo lies in memory.
        WriteServerInfo(*block.settings, aBytes.data());
        if (!file.Write(aBytes.data(), aBytes.size()))
            return false;
    }
    if (!file.Write(block.abLost, sizeof(block.abLost)))
        return false;
    for (int32_t nPlace : block.anPlaces)
        if (!file.WriteInt(nPlace))
            return false;
    return file.WriteMarker(MARKER);
}

bool Read(CBinaryFile& file, SBlock& block, bool& bPresent)
{
    // A reused block keeps nothing from before: at the end of the file it has no settings, no
    // losses and all places 0.
    block = SBlock();
    bPresent = file.GetRemaining() != 0;
    if (!bPresent)
        return true;
    int32_t nHasSettings = 0;
    if (!file.CheckMarker(MARKER) || !file.ReadInt(nHasSettings) || (nHasSettings != 0 && nHasSettings != 1))
        return false;
    if (nHasSettings == 1)
    {
        std::array<uint8_t, SERVER_INFO_SIZE> aBytes{};
        SServerInfo info;
        if (!file.Read(aBytes.data(), aBytes.size()) || !ReadServerInfo(aBytes.data(), info))
            return false;
        block.settings = info;
    }
    if (!file.Read(block.abLost, sizeof(block.abLost)))
        return false;
    for (uint8_t bLost : block.abLost)
        if (bLost > 1)
            return false;
    for (int32_t& nPlace : block.anPlaces)
        if (!file.ReadInt(nPlace) || nPlace < 0 || nPlace >= MULTIPLAYER_PLAYERS)
            return false;
    return file.CheckMarker(MARKER);
}

void Apply(const SBlock& block)
{
    // Without settings the kept ones must be dropped, or those of an earlier game would stay in
    // force.
    if (block.settings)
        KeepSessionSettings(*block.settings);
    else
        ForgetKeptSessionSettings();
    std::copy(std::begin(block.abLost), std::end(block.abLost), g_abPlayerLost);
    std::copy(std::begin(block.anPlaces), std::end(block.anPlaces), g_anPlayerPlaces);
}
} // namespace SavedSessionBlock
