#pragma once

// A computer or human player's general as far as it exists yet: the player's stock of resources.
// Planning, gathering bonuses and statistics come with the computer players' own code.
class CAIGeneral
{
public:
    // Resource kinds: 1 wood, 2 stone, 3 iron.
    static constexpr int RESOURCE_KINDS = 4;

    explicit CAIGeneral(int nPlayer) : m_nPlayer(nPlayer) {}

    // bGathered counts the amount among the gathered resources as well.
    void AddResource(int nKind, int nAmount, bool bGathered);
    // The stock goes down by the amount and stops at 0.
    void TakeResource(int nKind, int nAmount);
    int GetResource(int nKind) const { return IsKind(nKind) ? m_anStock[nKind] : 0; }
    int GetGathered(int nKind) const { return IsKind(nKind) ? m_anGathered[nKind] : 0; }
    int GetPlayer() const { return m_nPlayer; }

private:
    static bool IsKind(int nKind) { return nKind > 0 && nKind < RESOURCE_KINDS; }

    int m_nPlayer;
    int m_anStock[RESOURCE_KINDS] = {};
    int m_anGathered[RESOURCE_KINDS] = {};
};
