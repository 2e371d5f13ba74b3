// Fires in the started sample game: what the host tells its clients, speech names, particles that
// collide and rest, effects that run while the game is paused, the drawing pass's states, and the
// fire's saved record.

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "effects/CFireSmokeParticle.h"
#include "effects/CTorch.h"
#include "effects/SpeechListener.h"
#include "net/CNetServer.h"
#include "net/NetMessages.h"
#include "platform/TempFolder.h"
#include "render/D3DWrapper.h"
#include "render/SModelHit.h"
#include "support/DoorScope.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A device state read back: render states by name, sampler and stage states of stage 0.
template <class TState>
uint32_t DeviceState(IDirect3DDevice9* d, HRESULT (IDirect3DDevice9::*pfnGet)(TState, uint32_t*),
                     TState state)
{
    // The getter's result code is dropped. v starts at 0, so a getter that writes nothing reads as
    // 0.
    uint32_t v = 0;
    (d->*pfnGet)(state, &v);
    return v;
}
// TState is deduced from the getter and the state together, so this one helper serves both
// GetSamplerState and GetTextureStageState; the leading 0 fixes the stage.
template <class TState>
uint32_t StageValue(IDirect3DDevice9* d, HRESULT (IDirect3DDevice9::*pfnGet)(uint32_t, TState, uint32_t*),
                    TState state)
{
    uint32_t v = 0;
    (d->*pfnGet)(0, state, &v);
    return v;
}

// A new game is started for every test, so fires, settings and device states left by one test do
// not reach the next.
class FireInGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the pointer chain on the
        // next line is followed only in a started game.
        ASSERT_TRUE(m_Game.Started());
        m_pManager = m_Game.m_pApp->m_pWorld->m_pFireManager;
        ASSERT_NE(m_pManager, nullptr);
    }

    int Index(const char* pszName) { return m_Game.m_pApp->m_pFireSettings->GetIndex(pszName); }

    // Makes a fire with its direction pointing up. An id of 0 gives a local fire whose creation
    // the host does not announce; an id from the registry gives one that the clients hear of.
    CFire* MakeFire(const char* pszName, uint32_t dwId, const CVector3& vPosition)
    {
        return m_pManager->CreateFire(Index(pszName), dwId, vPosition, CVector3(0, 0, 1), CVector3(1, 0, 0),
                                      nullptr, nullptr, nullptr, 0.5f, 0.0f, -1.0f, 0, 0, nullptr);
    }

    CVector3 Ground(float x, float y)
    {
        // The z of 0 only fills the query point; the result takes its height from the surface
        // under x and y.
        const CVector3 v(x, y, 0.0f);
        return CVector3(x, y, m_Game.m_pApp->m_pWorld->SurfaceHeightAt(v));
    }

    std::vector<int32_t> SentTypes(CNetServer* pServer)
    {
        // Keeps the sending order and drops other traffic, such as what spawning a unit may send.
        // The filter is a range, so it relies on the fire message types having neighbouring
        // numbers, with MSG_FIRE_STOPPED between the two ends.
        std::vector<int32_t> a;
        for (const auto& message : pServer->GetOutbox())
            if (message.m_nType >= MSG_FIRE_CREATED && message.m_nType <= MSG_FIRE_REMOVED)
                a.push_back(message.m_nType);
        return a;
    }

    CUnitTestGame m_Game;
    // Borrowed from the world, so it is good only as long as m_Game runs.
    CFireManager* m_pManager = nullptr;
};
} // namespace

// The video options apply to running effects: the effects quality is read again with them.
TEST_F(FireInGame, TheVideoOptionsSetTheEffectsQuality)
{
    CSettings& settings = m_Game.m_pApp->m_Settings;
    // Neighbouring values differ, so a quality that stayed at its old value would fail in at least
    // two of the three rounds.
    for (const int nQuality : {0, 2, 1})
    {
        settings.SetInt("Options/Video/EffectsQuality", nQuality);
        m_Game.m_pApp->m_pWorld->ReadVideoSettings();
        EXPECT_EQ(m_pManager->m_nQuality, nQuality);
    }
}

TEST_F(FireInGame, TheHostAnnouncesFiresWithAnIdOnly)
{
    CNetServer* pServer = m_Game.MakeHost();
    ASSERT_NE(pServer, nullptr);
    // Messages pile up in the outbox, so what making the host sent is cleared before fires are
    // counted.
    pServer->ClearOutbox();
    CThingRegistry* pRegistry = m_Game.m_pApp->m_pThingRegistry;

    CFire* pLocal = MakeFire("Fire\\Sparks.fir", 0, Ground(60, 60) + CVector3(0, 0, 2));
    ASSERT_NE(pLocal, nullptr);
    EXPECT_TRUE(SentTypes(pServer).empty());

    const uint32_t dwId = pRegistry->NewId();
    // The slash and the letter case differ from the name used above on purpose: the effect index
    // in the message must still be that of "Fire\Sparks.fir".
    CFire* pNamed = MakeFire("Fire/sparks.FIR", dwId, Ground(62, 60));
    ASSERT_NE(pNamed, nullptr);
    EXPECT_EQ(pRegistry->FindFire(dwId), pNamed);
    ASSERT_EQ(SentTypes(pServer), (std::vector<int32_t>{MSG_FIRE_CREATED}));
    // This refers into the outbox's last message, so it is read before anything else is sent;
    // further down the bytes are fetched afresh from back().
    const std::vector<uint8_t>& a = pServer->GetOutbox().back().m_aBytes;
    // The last read below ends at byte 76 + 4 = 80, so the size has to be right before the copies
    // are made.
    ASSERT_EQ(a.size(), FIRE_CREATED_SIZE);
    // The kind starts at -1 because 0 is the expected answer; a start of 0 would pass even if
    // nothing had been copied.
    int32_t nKind = -1, nEffect = 0;
    uint32_t dwSentId = 0;
    std::memcpy(&nKind, &a[8], 4);
    std::memcpy(&nEffect, &a[48], 4);
    std::memcpy(&dwSentId, &a[76], 4);
    EXPECT_EQ(nKind, 0);
    EXPECT_EQ(nEffect, Index("Fire\\Sparks.fir"));
    EXPECT_EQ(dwSentId, dwId);

    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
    ASSERT_NE(pKnight, nullptr);
    const uint32_t dwOnKnight = pRegistry->NewId();
    CFire* pOnKnight = m_pManager->CreateFireOnThing(Index("Fire\\Dust.fir"), dwOnKnight, pKnight, 0, nullptr,
                                                     nullptr, nullptr, 1.0f, 0.0f, -1.0f, 0, 0, nullptr);
    ASSERT_NE(pOnKnight, nullptr);
    EXPECT_EQ(pOnKnight->m_pParent, pKnight);
    // A fire on a thing differs from a free one in two places of the message: the kind at byte 8
    // is 1 instead of 0, and byte 12 holds the id of the thing that carries it.
    std::memcpy(&nKind, &pServer->GetOutbox().back().m_aBytes[8], 4);
    uint32_t dwThing = 0;
    std::memcpy(&dwThing, &pServer->GetOutbox().back().m_aBytes[12], 4);
    EXPECT_EQ(nKind, 1);
    EXPECT_EQ(dwThing, pKnight->m_dwId);

    // A stop goes out for every fire; a removal only for one with an id.
    pServer->ClearOutbox();
    pLocal->Stop();
    pNamed->Stop();
    pLocal->RemoveFromWorld();
    pNamed->RemoveFromWorld();
    // Two stops but one removal: pLocal has id 0, so its removal is silent. The exact list also
    // shows that removing a fire that was already stopped sends no second stop.
    EXPECT_EQ(SentTypes(pServer),
              (std::vector<int32_t>{MSG_FIRE_STOPPED, MSG_FIRE_STOPPED, MSG_FIRE_REMOVED}));

    // Unlisted indices make nothing and send nothing.
    pServer->ClearOutbox();
    // The last index is 110000, far beyond the list, and 0 names no effect either. A new id is
    // passed each time, so a fire made by mistake would be announced and show up in the outbox.
    for (int32_t nEffect : {-1, 0, 9999, 10000 + 100000})
        EXPECT_EQ(m_pManager->CreateFire(nEffect, pRegistry->NewId(), Ground(60, 60), CVector3(0, 0, 1),
                                         CVector3(1, 0, 0), nullptr, nullptr, nullptr, 0, 0, -1, 0, 0,
                                         nullptr),
                  nullptr);
    EXPECT_TRUE(SentTypes(pServer).empty());
}

TEST_F(FireInGame, SpeechPlaysOnlyFilesInsideTheSpeechFolder)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
    ASSERT_NE(pKnight, nullptr);
    // The names cover climbing out, a drive prefix, no name, a rooted path with either slash, a
    // folder without a file, and a control character. In "sub\..\..\x.wav" the first ".." only
    // cancels "sub"; the second one leaves the folder.
    for (const char* pszFile : {"..\\Secret.wav", "C:x.wav", "", "..", "sub\\..\\..\\x.wav", "\\x.wav",
                                "/x.wav", "sub\\", "a\tb.wav"})
    {
        EXPECT_EQ(m_pManager->CreateNarratorFire(Ground(60, 60), pszFile), nullptr) << pszFile;
        EXPECT_EQ(m_pManager->CreateSpeechFire(pKnight, pszFile), nullptr) << pszFile;
    }
    EXPECT_EQ(m_pManager->CreateNarratorFire(Ground(60, 60), nullptr), nullptr);
    CFire* pNarrator = m_pManager->CreateNarratorFire(Ground(60, 60), "Hello.wav");
    ASSERT_NE(pNarrator, nullptr);
    // The stored name carries the folder prefix. That is also the form the loader of a saved fire
    // accepts, while the bare "Hello.wav" is refused there.
    EXPECT_STREQ(pNarrator->m_strName.GetString(), "..\\Speech\\Hello.wav");
    EXPECT_EQ(pNarrator->m_nId, 0);
    CFire* pSpeech = m_pManager->CreateSpeechFire(pKnight, "Hello.wav");
    ASSERT_NE(pSpeech, nullptr);
    // The voice sets live in the language's subfolders.
    CFire* pVoice =
        m_pManager->CreateSpeechFire(pKnight, "English\\AldorsVoices\\Voice1\\Aldor_Knight_idle1.wav");
    ASSERT_NE(pVoice, nullptr);
    EXPECT_STREQ(pVoice->m_strName.GetString(),
                 "..\\Speech\\English\\AldorsVoices\\Voice1\\Aldor_Knight_idle1.wav");
    EXPECT_EQ(pSpeech->m_pParent, pKnight);
    // Without sound a speech still lasts its 15 seconds.
    EXPECT_TRUE(pNarrator->m_pTorch->Update(14.0f, false, nullptr));
    // 14 + 1.5 = 15.5 seconds is past the 15, so Update now returns false, which is how a torch
    // reports that it is over.
    EXPECT_FALSE(pNarrator->m_pTorch->Update(1.5f, false, nullptr));
}

// The mission scripts wait for the end of a speech: each speech effect that leaves the world says
// so once, whether it ran out or was taken away; other effects say nothing.
TEST_F(FireInGame, ASpeechThatEndsIsToldOnceAndOtherEffectsTellNothing)
{
    struct SCounter final : ISpeechListener
    {
        void OnSpeechOver() override { ++nEnded; }
        int nEnded = 0;
    } counter;
    // The global listener points at an object on the stack. The scope is declared after counter,
    // so it is destroyed first and ends before counter does.
    const CDoorScope scope(g_pSpeechListener, &counter);
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
    ASSERT_NE(pKnight, nullptr);
    CFire* pSparks = MakeFire("Fire\\Sparks.fir", 0, Ground(60, 60));
    CFire* pSpeech = m_pManager->CreateSpeechFire(pKnight, "Hello.wav");
    CFire* pNarrator = m_pManager->CreateNarratorFire(Ground(60, 60), "Hello.wav");
    ASSERT_TRUE(pSparks && pSpeech && pNarrator);

    pSparks->Destroy();
    EXPECT_EQ(counter.nEnded, 0);
    pSpeech->Destroy();
    EXPECT_EQ(counter.nEnded, 1) << "a unit's speech taken away";
    // Without sound a speech lasts 15 seconds, then its update ends it.
    pNarrator->Update(14.0f, 14.0f);
    EXPECT_EQ(counter.nEnded, 1);
    // The total is now 15.5 seconds. The fire leaves the world inside this call, so pNarrator is
    // not used after it.
    pNarrator->Update(1.5f, 1.5f);
    EXPECT_EQ(counter.nEnded, 2) << "a speech that ran out";
}

TEST_F(FireInGame, StickySparksComeToRest)
{
    CFire* pFire = MakeFire("Fire\\Sparks.fir", 0, Ground(60, 60) + CVector3(0, 0, 1.5f));
    ASSERT_NE(pFire, nullptr);
    CTorch& torch = *pFire->m_pTorch;
    int nResting = 0;
    // At most 200 steps of 0.05, or 10 seconds, are run; the loop stops after the first step that
    // leaves a spark at rest.
    for (int i = 0; i < 200 && nResting == 0; ++i)
    {
        pFire->Update(0.05f, 0.05f);
        // The resting bit alone does not make a live spark: slots that are waiting or dead are
        // left out of the count.
        for (int32_t k = 0; k < torch.GetTotalParticles(); ++k)
            if (torch.m_bitsResting.Test(k) && !torch.m_bitsWaiting.Test(k) && !torch.m_bitsDead.Test(k))
                ++nResting;
    }
    EXPECT_GT(nResting, 0);
    // A resting spark lies above the ground and moves no more.
    for (int32_t k = 0, j = 0; k < torch.GetTotalParticles(); ++k, ++j)
    {
        if (!torch.m_bitsResting.Test(k) || torch.m_bitsWaiting.Test(k) || torch.m_bitsDead.Test(k))
            continue;
        // j runs along with k, so the particle's number in the bit sets is used directly as its
        // place in the first particle array.
        const CFireSmokeParticle& p = torch.m_aParticles[0][j];
        // A copy is needed because p refers to the live particle, which the next update may
        // change.
        const CVector3 vBefore = p.m_vPosition;
        EXPECT_GE(p.m_vPosition.z, Ground(p.m_vPosition.x, p.m_vPosition.y).z - 0.05f);
        pFire->Update(0.05f, 0.05f);
        // The spark may run out during that step and its slot go back to waiting, so the position
        // is compared only if it is still resting. The comparison is exact: a resting spark may
        // not even drift.
        if (torch.m_bitsResting.Test(k) && !torch.m_bitsWaiting.Test(k))
        {
            EXPECT_EQ(torch.m_aParticles[0][j].m_vPosition, vBefore);
        }
        // One resting spark is enough. The update above has already moved the others on by a step.
        break;
    }
}

TEST_F(FireInGame, ScreenEffectsRunWhilePausedAndHiddenEffectsStillRun)
{
    CFire* pGlow = MakeFire("Test\\ScreenGlow.fir", 0, Ground(60, 60));
    ASSERT_NE(pGlow, nullptr);
    // This agrees with the second argument of Update below, so a paused screen effect has to age
    // by 0.05 whichever of the two it goes by.
    m_Game.m_pApp->m_dFrameTime = 0.05;
    pGlow->Update(0.05f, 0.05f);
    // The first argument is the game step and is 0 in a pause. One paused step is taken before the
    // age is noted, so the change from running to paused is not part of the measured step.
    pGlow->Update(0.0f, 0.05f);
    const float fAgeBefore = pGlow->m_pTorch->m_fAge;
    pGlow->Update(0.0f, 0.05f); // paused: the game clock stands
    // The age is a sum of float steps, so it is compared with a small tolerance; the plain effect
    // below must not age at all and is compared exactly.
    EXPECT_FLOAT_EQ(pGlow->m_pTorch->m_fAge, fAgeBefore + 0.05f);

    // A plain effect stands while paused, and runs undrawn with "DrawFX" off.
    CFire* pSparks = MakeFire("Fire\\Sparks.fir", 0, Ground(62, 60) + CVector3(0, 0, 1));
    ASSERT_NE(pSparks, nullptr);
    pSparks->Update(0.05f, 0.05f);
    const float fTorchAge = pSparks->m_pTorch->m_fAge;
    pSparks->Update(0.0f, 0.05f);
    EXPECT_EQ(pSparks->m_pTorch->m_fAge, fTorchAge);
    m_pManager->m_bDrawFX = false;
    SD3DDeviceStats before = {}, after = {};
    IDirect3DDevice9* pDevice = m_Game.m_pApp->m_pD3DWrapper->m_pDevice;
    // The draw count is taken before the update as well as before Render, so equal counts
    // afterwards mean that neither of them drew.
    pDevice->GetStats(&before);
    pSparks->Update(0.05f, 0.05f);
    pSparks->Render();
    pDevice->GetStats(&after);
    EXPECT_GT(pSparks->m_pTorch->m_fAge, fTorchAge);
    EXPECT_EQ(after.m_nDraws, before.m_nDraws);
}

TEST_F(FireInGame, DrawingSetsTheEffectStatesAndPutsThemBack)
{
    CFire* pFire = MakeFire("Fire\\CampFire.fir", 0, Ground(60, 60));
    ASSERT_NE(pFire, nullptr);
    // Ten steps make half a second, which gives the campfire time to put out something to draw.
    for (int i = 0; i < 10; ++i)
        pFire->Update(0.05f, 0.05f);
    IDirect3DDevice9* d = m_Game.m_pApp->m_pD3DWrapper->m_pDevice;
    SD3DDeviceStats before = {}, after = {};
    d->GetStats(&before);
    d->BeginScene();
    pFire->Render();
    d->EndScene();
    d->GetStats(&after);
    // Without a draw the state checks below would prove nothing, since states that were never
    // changed need no putting back.
    EXPECT_GT(after.m_nDraws, before.m_nDraws);
    auto rs = [&](D3DRENDERSTATETYPE s) { return DeviceState(d, &IDirect3DDevice9::GetRenderState, s); };
    auto ss = [&](D3DSAMPLERSTATETYPE s) { return StageValue(d, &IDirect3DDevice9::GetSamplerState, s); };
    // Depth writes have to be on again after the pass; left off, solid things drawn later would
    // not hide what is drawn behind them after them.
    EXPECT_EQ(rs(D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(rs(D3DRS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(rs(D3DRS_ALPHAFUNC), static_cast<uint32_t>(D3DCMP_ALWAYS));
    // Direct3D's own default is D3DCULL_CCW, so this value cannot come from an untouched device.
    EXPECT_EQ(rs(D3DRS_CULLMODE), static_cast<uint32_t>(D3DCULL_CW));
    EXPECT_EQ(rs(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(rs(D3DRS_LIGHTING), 1u);
    // With blending off these factors have no effect, but One and Zero mean that the source simply
    // replaces the target, which is what the next user who turns blending on starts from.
    EXPECT_EQ(rs(D3DRS_SRCBLEND), static_cast<uint32_t>(D3DBLEND_ONE));
    EXPECT_EQ(rs(D3DRS_DESTBLEND), static_cast<uint32_t>(D3DBLEND_ZERO));
    EXPECT_EQ(rs(D3DRS_FOGENABLE), 0u);
    EXPECT_EQ(ss(D3DSAMP_MINFILTER), static_cast<uint32_t>(D3DTEXF_POINT));
    EXPECT_EQ(ss(D3DSAMP_MIPFILTER), static_cast<uint32_t>(D3DTEXF_NONE));
    EXPECT_EQ(ss(D3DSAMP_MAGFILTER), static_cast<uint32_t>(D3DTEXF_POINT));
}

// A bolt draws with its own blend (colour times four, added); the torch's later draws and the
// effect pass start again from the default blend, with no texture and no culling. The strikes'
// ground marks draw in the same pass.
TEST_F(FireInGame, ALightningBoltPutsBackTheBlendItDrewWith)
{
    CFire* pStorm = MakeFire("Test\\Storm.fir", 0, Ground(60, 60));
    ASSERT_NE(pStorm, nullptr);
    // Four steps give the storm 0.2 seconds to strike before it is drawn.
    for (int i = 0; i < 4; ++i)
        pStorm->Update(0.05f, 0.05f);
    IDirect3DDevice9* d = m_Game.m_pApp->m_pD3DWrapper->m_pDevice;
    auto rs = [&](D3DRENDERSTATETYPE s) { return DeviceState(d, &IDirect3DDevice9::GetRenderState, s); };
    auto ts = [&](D3DTEXTURESTAGESTATETYPE s)
    { return StageValue(d, &IDirect3DDevice9::GetTextureStageState, s); };
    auto ss = [&](D3DSAMPLERSTATETYPE s) { return StageValue(d, &IDirect3DDevice9::GetSamplerState, s); };
    // The torch is drawn directly below, without the fire's pass around it, so the test sets the
    // culling and wrapping that it later expects to find unchanged.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    SD3DDeviceStats before = {}, after = {};
    d->GetStats(&before);
    d->BeginScene();
    // Calling the torch instead of pStorm->Render() shows the states as the bolt leaves them. The
    // whole pass ends by setting states of its own, such as D3DCULL_CW, which could cover up a
    // leftover.
    pStorm->m_pTorch->Render();
    d->EndScene();
    d->GetStats(&after);
    EXPECT_GT(after.m_nDraws, before.m_nDraws);
    // Plain modulation multiplies once: texture 0.5 by colour 0.4 gives 0.2. With the bolt's times
    // four left in place, the same pixel would come out at 0.8 in whatever is drawn next.
    EXPECT_EQ(ts(D3DTSS_COLOROP), static_cast<uint32_t>(D3DTOP_MODULATE));
    EXPECT_EQ(ts(D3DTSS_ALPHAOP), static_cast<uint32_t>(D3DTOP_SELECTARG1));
    EXPECT_EQ(rs(D3DRS_SRCBLEND), static_cast<uint32_t>(D3DBLEND_ONE));
    EXPECT_EQ(rs(D3DRS_DESTBLEND), static_cast<uint32_t>(D3DBLEND_ZERO));
    EXPECT_EQ(rs(D3DRS_CULLMODE), static_cast<uint32_t>(D3DCULL_NONE));
    EXPECT_EQ(ss(D3DSAMP_ADDRESSU), static_cast<uint32_t>(D3DTADDRESS_WRAP));
    EXPECT_EQ(ss(D3DSAMP_ADDRESSV), static_cast<uint32_t>(D3DTADDRESS_WRAP));
    IDirect3DBaseTexture9* pTexture = nullptr;
    d->GetTexture(0, &pTexture);
    EXPECT_EQ(pTexture, nullptr);
    // GetTexture adds a reference to the texture it hands out, so one that is still bound has to
    // be released here even though the check above has then failed.
    if (pTexture != nullptr)
        pTexture->Release();
}

TEST_F(FireInGame, TheSavedRecordLoadsAndSavesAgainTheSame)
{
    CFire* pFire = MakeFire("Fire\\CampFire.fir", 0, Ground(60, 60));
    ASSERT_NE(pFire, nullptr);
    pFire->m_nTag = 7;
    // The name has to be a file under the speech folder, or the load below would refuse the
    // record.
    pFire->m_strName = "..\\Speech\\Named.wav";
    for (int i = 0; i < 20; ++i)
        pFire->Update(0.05f, 0.05f);
    CTempFolder folder;
    const std::string sFirst = folder / "first.bin", sSecond = folder / "second.bin";
    {
        // The file object lives in its own block so that it is gone before the same path is opened
        // again for reading.
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sFirst.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(pFire->SaveLoadFireRecord(file, true));
    }
    CFire* pLoaded = new CFire;
    // This is the test's own reference; Release at the end gives it back after FreeReferences has
    // let go of what the fire points to.
    pLoaded->AddRef();
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sFirst.c_str(), CBinaryFile::OPEN_READ));
        ASSERT_TRUE(pLoaded->SaveLoadFireRecord(file, false));
        // The reader must use up exactly what the writer wrote; in a longer file a difference
        // would shift whatever is read next.
        EXPECT_EQ(file.GetRemaining(), 0);
    }
    EXPECT_EQ(pLoaded->m_nTag, 7);
    EXPECT_STREQ(pLoaded->m_strName.GetString(), "..\\Speech\\Named.wav");
    EXPECT_EQ(pLoaded->m_pTorch->GetTotalParticles(), pFire->m_pTorch->GetTotalParticles());
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sSecond.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(pLoaded->SaveLoadFireRecord(file, true));
    }
    auto read = [](const std::string& sPath)
    {
        std::vector<uint8_t> a;
        FILE* f = fopen(sPath.c_str(), "rb");
        // c is an int so that EOF stays distinct from the byte 0xFF, which a binary record may
        // well contain.
        int c;
        while (f != nullptr && (c = fgetc(f)) != EOF)
            a.push_back(static_cast<uint8_t>(c));
        if (f != nullptr)
            fclose(f);
        return a;
    };
    // Comparing the bytes also covers fields that are not checked by name above. A field left out
    // of both saving and loading would not show here.
    EXPECT_EQ(read(sFirst), read(sSecond));
    pLoaded->FreeReferences();
    pLoaded->Release();
}

// What a fire saves follows from its steps alone: drawn after every step, after every third or
// never, the same steps from the same seed leave the same record.
TEST_F(FireInGame, TheSavedRecordIsTheSameHoweverOftenTheFireWasDrawn)
{
    IDirect3DDevice9* d = m_Game.m_pApp->m_pD3DWrapper->m_pDevice;
    CTempFolder folder;
    const std::string sPath = folder / "fire.bin";
    std::vector<std::string> aRecords;
    for (const int nDrawEvery : {1, 3, 0})
    {
        SCOPED_TRACE(nDrawEvery);
        // The seed is set before the fire is made, so creation and steps draw the same numbers in
        // each round. If drawing took a random number, the later steps would shift and the records
        // would differ.
        SetRandomSeed(4321);
        CFire* pFire = MakeFire("Fire\\CampFire.fir", 0, Ground(60, 60));
        ASSERT_NE(pFire, nullptr);
        for (int i = 0; i < 40; ++i)
        {
            pFire->Update(0.05f, 0.05f);
            // The test for 0 comes first, which also keeps the remainder from dividing by zero.
            // With 3 the fire is drawn at steps 0, 3 and so on up to 39, 14 times in 40 steps.
            if (nDrawEvery > 0 && i % nDrawEvery == 0)
            {
                d->BeginScene();
                pFire->Render();
                d->EndScene();
            }
        }
        {
            CBinaryFile file;
            ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
            ASSERT_TRUE(pFire->SaveLoadFireRecord(file, true));
        }
        std::ifstream in(sPath, std::ios::binary);
        aRecords.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        pFire->RemoveFromWorld();
    }
    // EXPECT_TRUE on the comparison keeps a failure from printing whole binary records. A failed
    // ASSERT above leaves the test, so three records exist here.
    EXPECT_TRUE(aRecords[0] == aRecords[1]);
    EXPECT_TRUE(aRecords[0] == aRecords[2]);
}

// A saved fire's name is empty or a speech file of the speech folder: anything else fails the load.
TEST_F(FireInGame, ASavedNameOutsideTheSpeechFolderFailsTheLoad)
{
    CFire* pFire = MakeFire("Fire\\CampFire.fir", 0, Ground(60, 60));
    ASSERT_NE(pFire, nullptr);
    CTempFolder folder;
    const std::string sPath = folder / "fire.bin";
    struct SCase
    {
        const char* pszName;
        bool bLoads;
    };
    // The leading ".." is accepted only as part of the "..\Speech\" prefix. A bare file name, a
    // further climb after the prefix and the folder by itself are all refused.
    for (const SCase& c : {SCase{"", true}, SCase{"..\\Speech\\Hello.wav", true}, SCase{"Hello.wav", false},
                           SCase{"..\\Speech\\..\\Misc\\Fires.dat", false}, SCase{"..\\Speech\\", false},
                           SCase{"/etc/passwd", false}})
    {
        SCOPED_TRACE(c.pszName);
        // The name is set directly, past the checks made when a speech is created. Saving succeeds
        // even with a bad name, so it is the load that has to refuse it.
        pFire->m_strName = c.pszName;
        {
            CBinaryFile file;
            ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
            ASSERT_TRUE(pFire->SaveLoadFireRecord(file, true));
        }
        CFire* pLoaded = new CFire;
        pLoaded->AddRef();
        {
            CBinaryFile file;
            ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
            EXPECT_EQ(pLoaded->SaveLoadFireRecord(file, false), c.bLoads);
        }
        // The same clean-up runs after a refused load, so a fire that was read only in part must
        // still be able to let go of its references.
        pLoaded->FreeReferences();
        pLoaded->Release();
    }
}

// A fire on a model's surface keeps its hit record in its saved record: a sound record comes back
// and saves the same; a record naming no triangle, with weights outside it or a frame of no unit
// rows, and a surface flag other than 0 or 1, fail the load.
TEST_F(FireInGame, ASavedSurfaceRecordIsCheckedOnLoad)
{
    CFire* pFire = MakeFire("Fire\\Burning.fir", 0, Ground(60, 60));
    ASSERT_NE(pFire, nullptr);
    CTempFolder folder;
    const std::string sPath = folder / "fire.bin", sAgain = folder / "again.bin";
    auto read = [](const std::string& sFile)
    {
        std::ifstream in(sFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    struct SCase
    {
        const char* pszWhat;
        // The NaN is handed in as an argument because only a lambda without captures converts to a
        // plain function pointer.
        void (*pfnDamage)(SModelHit&, float);
        bool bLoads;
    };
    // The first case changes nothing and must load, so each later refusal comes from the one
    // change made. Weights of 0.8 and 0.8 add up to 1.6, outside the triangle; the sound 0.25 and
    // 0.5 leave 0.25 for the third corner. NaN needs its own cases because ordered comparisons
    // with it are false, so a plain range test can let it through.
    const SCase aCases[] = {
        {"sound", [](SModelHit&, float) {}, true},
        {"negative part", [](SModelHit& h, float) { h.m_nPart = -1; }, false},
        {"negative index", [](SModelHit& h, float) { h.m_nIndex = -3; }, false},
        {"negative mesh set", [](SModelHit& h, float) { h.m_nMeshSet = -1; }, false},
        {"model index below -1", [](SModelHit& h, float) { h.m_nModelIndex = -2; }, false},
        {"weight NaN", [](SModelHit& h, float f) { h.m_fU = f; }, false},
        {"weights outside", [](SModelHit& h, float) { h.m_fU = h.m_fV = 0.8f; }, false},
        {"frame NaN", [](SModelHit& h, float f) { h.m_mFrame.SetRow(1, CVector3(f, 0.0f, 0.0f)); }, false},
        {"frame too long", [](SModelHit& h, float) { h.m_mFrame.SetRow(2, CVector3(0.0f, 5.0f, 0.0f)); },
         false},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        // A new record is made in each round so that the damage of one case does not carry over
        // into the next.
        pFire->m_pSurface = std::make_unique<SModelHit>();
        pFire->m_pSurface->m_nPart = 1;
        pFire->m_pSurface->m_nIndex = 6;
        pFire->m_pSurface->m_fU = 0.25f;
        pFire->m_pSurface->m_fV = 0.5f;
        c.pfnDamage(*pFire->m_pSurface, fNaN);
        {
            CBinaryFile file;
            ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
            ASSERT_TRUE(pFire->SaveLoadFireRecord(file, true));
        }
        CFire* pLoaded = new CFire;
        pLoaded->AddRef();
        {
            CBinaryFile file;
            ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
            EXPECT_EQ(pLoaded->SaveLoadFireRecord(file, false), c.bLoads);
        }
        if (c.bLoads)
        {
            ASSERT_NE(pLoaded->m_pSurface, nullptr);
            EXPECT_EQ(pLoaded->m_pSurface->m_nIndex, 6);
            CBinaryFile file;
            ASSERT_TRUE(file.Open(sAgain.c_str(), CBinaryFile::OPEN_WRITE));
            ASSERT_TRUE(pLoaded->SaveLoadFireRecord(file, true));
            // This file is still in scope when the bytes are compared, so it is closed by hand;
            // elsewhere the end of the block does it.
            file.Close();
            EXPECT_TRUE(read(sPath) == read(sAgain));
        }
        pLoaded->FreeReferences();
        pLoaded->Release();
    }

    // The flag byte sits before the 64-byte record, which the target, its point, the middle
    // marker, the empty name and the end marker (28 bytes) follow.
    pFire->m_pSurface = std::make_unique<SModelHit>();
    std::string sBytes;
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(pFire->SaveLoadFireRecord(file, true));
    }
    sBytes = read(sPath);
    // The place is counted from the end because the torch's part before it varies in length: 28 +
    // 64 + 1 = 93 bytes back, so in a record of 500 bytes the flag would be byte 407. This holds
    // only while the name is empty.
    const size_t nFlag = sBytes.size() - 28 - sizeof(SModelHit) - 1;
    // Finding the 1 of a present surface confirms the offset; if the record's tail changes its
    // layout, the test is meant to stop here instead of damaging some other byte.
    ASSERT_EQ(sBytes[nFlag], 1);
    // 2 would pass as true in a loader that merely tests for nonzero, so it shows that the flag's
    // exact value is checked.
    sBytes[nFlag] = 2;
    {
        std::ofstream out(sPath, std::ios::binary);
        // A std::string is written by its length, so zero bytes inside the record do not cut it
        // short.
        out << sBytes;
    }
    CFire* pLoaded = new CFire;
    pLoaded->AddRef();
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
        EXPECT_FALSE(pLoaded->SaveLoadFireRecord(file, false));
    }
    pLoaded->FreeReferences();
    pLoaded->Release();
}
