// The music director: the menu's music, the area's tracks and their changes, the excitement
// levels, the frozen choice in the video state and the ambience beside the music.

#include "MusicTestBed.h"

namespace
{
class MusicDirector : public MusicTestBed
{
protected:
    // The music tracks playing and not fading out.
    std::vector<std::string> Playing()
    {
        std::vector<std::string> aNames;
        for (const SMediaStream& stream : m_pPlayer->GetStreams())
            if (stream.m_bMusic && !stream.HasFadeOut())
                aNames.emplace_back(stream.GetName());
        return aNames;
    }
    // Runs the timer down and lets the change happen.
    void RunTimerDown()
    {
        m_pPlayer->GetDJ()->SetTimer(0.01);
        Frame();
    }
};

TEST_F(MusicDirector, TheMenuPlaysItsMusicAndAGameCrossFadesIntoAnAreaTrackWithTheWind)
{
    CDirectShowWrapper& player = Start();
    Frame();
    EXPECT_EQ(Playing(), std::vector<std::string>{"Music\\MenuMusic.mp3"});
    EXPECT_EQ(player.FindAmbience(), nullptr);

    m_Host.m_nKind = askGAME;
    Frame();
    const std::vector<std::string> aGame = Playing();
    ASSERT_EQ(aGame.size(), 1u);
    EXPECT_TRUE(aGame[0] == "Music\\A.mp3" || aGame[0] == "Music\\B.mp3") << aGame[0];
    EXPECT_EQ(player.GetDJ()->GetLevel(), -1);
    ASSERT_NE(player.FindAmbience(), nullptr);
    EXPECT_EQ(player.FindAmbience()->GetName(), "Music\\Ambiance\\Wind.mp3");
    EXPECT_EQ(player.FindAmbience()->m_fVolumeFactor, 100.0f);
    EXPECT_GT(player.FindAmbience()->m_llPosition, -1);
    // The menu's music fades out over five seconds and is gone after them.
    EXPECT_NE(Find("Music\\MenuMusic.mp3"), nullptr);
    Frames(5.1);
    EXPECT_EQ(Find("Music\\MenuMusic.mp3"), nullptr);

    // Back in the menu: its music again, and no wind.
    m_Host.m_nKind = askMENU;
    Frame();
    EXPECT_EQ(Playing(), std::vector<std::string>{"Music\\MenuMusic.mp3"});
    EXPECT_EQ(player.FindAmbience(), nullptr);
}

TEST_F(MusicDirector, TheTimerChangesTrackOnlyWhenTheListHasAnother)
{
    struct SCase
    {
        std::vector<std::string> aTracks;
    } const aCases[] = {{{"A.mp3"}}, {{"A.mp3", "B.mp3"}}};
    for (const SCase& c : aCases)
    {
        m_Audio.m_aAreaTracks = c.aTracks;
        CDirectShowWrapper& player = Start();
        m_Host.m_nKind = askGAME;
        Frame();
        for (int i = 0; i < 20; ++i)
        {
            const int32_t nBefore = player.GetDJ()->GetTrack();
            const std::string sBefore = Playing().back();
            RunTimerDown();
            if (c.aTracks.size() == 1)
            {
                EXPECT_EQ(player.GetDJ()->GetTrack(), nBefore);
                EXPECT_EQ(Playing(), std::vector<std::string>{sBefore}) << "nothing new was started";
            }
            else
            {
                EXPECT_NE(player.GetDJ()->GetTrack(), nBefore) << "the other track, every time";
                EXPECT_NE(Playing().back(), sBefore);
                // A new wait of 135 to 225 seconds.
                EXPECT_GE(player.GetDJ()->GetTimer(), 135.0);
                EXPECT_LE(player.GetDJ()->GetTimer(), 225.0);
            }
        }
        m_pPlayer.reset();
    }
}

TEST_F(MusicDirector, TheVideoStateFreezesTheChoiceAndTheTimer)
{
    CDirectShowWrapper& player = Start();
    m_Host.m_nKind = askGAME;
    Frame();
    const int32_t nTrack = player.GetDJ()->GetTrack();
    player.GetDJ()->SetTimer(0.5);
    m_Host.m_nKind = askVIDEO;
    Frames(2.0);
    EXPECT_EQ(player.GetDJ()->GetTrack(), nTrack);
    EXPECT_EQ(player.GetDJ()->GetTimer(), 0.5);
}

TEST_F(MusicDirector, TheAmbienceFollowsTheOptionAndTheArea)
{
    CDirectShowWrapper& player = Start();
    m_Host.m_nKind = askGAME;
    Frame();
    ASSERT_NE(player.FindAmbience(), nullptr);

    // Another area's ambience replaces the stream.
    m_Audio.m_strAmbience = "Rain.mp3";
    Frame();
    ASSERT_NE(player.FindAmbience(), nullptr);
    EXPECT_EQ(player.FindAmbience()->GetName(), "Music\\Ambiance\\Rain.mp3");

    // Switched off in the options: gone at the next frame, the music stays.
    m_Settings.SetBool("Options/Audio/Ambient", false);
    player.LoadSettings();
    Frame();
    EXPECT_EQ(player.FindAmbience(), nullptr);
    EXPECT_EQ(Playing().size(), 1u);

    // And none without computer players or an area.
    m_Settings.SetBool("Options/Audio/Ambient", true);
    player.LoadSettings();
    Frame();
    ASSERT_NE(player.FindAmbience(), nullptr);
    m_Audio.m_bComputerPlayers = false;
    Frame();
    EXPECT_EQ(player.FindAmbience(), nullptr);
}

TEST_F(MusicDirector, AnExcitementLevelAtFullTakesOverAndComputerPlayersCalmItDown)
{
    CDirectShowWrapper& player = Start();
    CDJ& dj = *player.GetDJ();
    m_Host.m_nKind = askGAME;
    Frame();
    WriteTone("Music/Danger.mp3", 880.0f);

    // Without computer players nothing clears the flag: the level rises in its two seconds.
    m_Audio.m_bComputerPlayers = false;
    dj.GetExcitementLevel(1).m_bActive = 1;
    Frames(1.0);
    EXPECT_NEAR(dj.GetExcitementLevel(1).m_fLevel, 0.5f, 0.03f);
    EXPECT_EQ(dj.GetLevel(), -1);
    Frames(1.2);
    EXPECT_EQ(dj.GetExcitementLevel(1).m_fLevel, 1.0f);
    EXPECT_EQ(dj.GetLevel(), 1);
    EXPECT_EQ(Playing(), std::vector<std::string>{"Music\\Danger.mp3"});

    // With computer players the flag is cleared each frame: it falls over ten seconds while its
    // track plays on, and then the area's music comes back.
    m_Audio.m_bComputerPlayers = true;
    Frames(5.0);
    EXPECT_EQ(dj.GetExcitementLevel(1).m_bActive, 0);
    EXPECT_NEAR(dj.GetExcitementLevel(1).m_fLevel, 0.5f, 0.03f);
    EXPECT_EQ(dj.GetLevel(), 1);
    Frames(5.2);
    EXPECT_EQ(dj.GetExcitementLevel(1).m_fLevel, 0.0f);
    EXPECT_EQ(dj.GetLevel(), -1);
    const std::vector<std::string> aBack = Playing();
    ASSERT_EQ(aBack.size(), 1u);
    EXPECT_NE(aBack[0], "Music\\Danger.mp3");

    // A new mission starts calm.
    dj.GetExcitementLevel(0).m_fLevel = 0.7f;
    player.ResetPlaylist();
    EXPECT_EQ(dj.GetExcitementLevel(0).m_fLevel, 0.0f);
}
} // namespace
