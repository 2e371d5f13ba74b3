#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBinaryFile;
class CDirectShowWrapper;

// One excitement level of the music director: it rises to 1 in m_fRiseTime seconds while active
// and falls to 0 in m_fFallTime while not; at 1 its tracks take over the music.
struct CDJExcitementLevel
{
    float m_fRiseTime = 2.0f;
    float m_fFallTime = 10.0f;
    float m_fLevel = 0.0f;
    uint8_t m_bActive = 0;
    std::vector<std::string> m_aTracks;

    void Update(double dDt);
    // The saved fields between the level's markers; a load refuses levels outside 0..1 and times
    // that are not finite.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};

// The music director: the menu music in the menus; in a game a random track of the area's list,
// another one every 135 to 225 seconds, with the area's ambience beside it; and two excitement
// levels whose own tracks take over at full level. Every change goes through the player's
// PlayMusic with a 5-second cross-fade. Random numbers come from the game's generator, drawn only
// when a choice is made. Main thread only.
class CDJ
{
public:
    static constexpr float CROSS_FADE = 5.0f;
    // m_nLevel after construction and reset: matches no list and counts as a level playing.
    static constexpr int32_t NO_LEVEL = 1000;
    static constexpr int LEVEL_COUNT = 2;

    explicit CDJ(CDirectShowWrapper& owner);
    ~CDJ();

    void Init();
    void LoadSettings();
    void AddTrackPair(const std::string& strFirst, const std::string& strSecond);
    void Reset();
    void ResetLevels();
    void Update();
    // The saved fields, read and checked apart so that a load changes nothing until the whole
    // section has checked out.
    struct SSaved
    {
        int32_t m_nLevel = NO_LEVEL;
        int32_t m_nTrack = 0;
        std::string m_strMenuMusic = "MenuMusic.mp3";
        CDJExcitementLevel m_aLevels[LEVEL_COUNT];
        // Beyond the levels: the wait until the next change and the music's random state, so that a
        // game read back changes its music when and as the saved one went on to.
        double m_dTimer = 180.0;
        uint32_t m_nRandomSeed = 0;
    };
    bool SaveLoad(CBinaryFile& file, bool bSave);
    static bool ReadSaved(CBinaryFile& file, SSaved& saved);
    // A director's section with the given fields (a player without its director writes the
    // fresh one's).
    static bool WriteSaved(CBinaryFile& file, SSaved& saved);
    void ApplySaved(const SSaved& saved);
    void GetSaved(SSaved& saved) const;

    // 135 to 225 seconds, one draw.
    static double RandomInterval();
    // An index into a list of n, one draw.
    static int RandomIndex(int nCount);

    int32_t GetLevel() const { return m_nLevel; }
    int32_t GetTrack() const { return m_nTrack; }
    double GetTimer() const { return m_dTimer; }
    void SetTimer(double dTimer) { m_dTimer = dTimer; }
    bool IsAmbienceOn() const { return m_bAmbience != 0; }
    CDJExcitementLevel& GetExcitementLevel(int nIndex) { return *m_aLevels[static_cast<size_t>(nIndex)]; }
    const std::string& GetMenuMusic() const { return m_strMenuMusic; }

private:
    void UpdateAmbience(bool bGame);

    CDirectShowWrapper& m_Owner;
    double m_dLastTime;
    int32_t m_nLevel;
    int32_t m_nTrack;
    std::string m_strMenuMusic;
    double m_dTimer;
    std::vector<std::unique_ptr<CDJExcitementLevel>> m_aLevels;
    uint8_t m_bAmbience;
};
