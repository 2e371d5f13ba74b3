#pragma once

// What the end of a speech reaches outside the effects: the mission scripts wait for it. They live
// above the effects, so the application puts its listener in at start-up; a null door is a game
// without scripts (tests, tools) and nothing is told. Main thread only.

class ISpeechListener
{
public:
    // A speech effect left the world: it finished, was stopped or went with its world.
    virtual void OnSpeechOver() = 0;

protected:
    ~ISpeechListener() = default;
};

extern ISpeechListener* g_pSpeechListener;
