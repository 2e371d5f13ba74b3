#pragma once

// What the end of a speech reaches outside the effects: the mission scripts wait for it. They live
// above the effects, so the application fills g_SpeechLinks at start-up; a null link is a game
// without scripts (tests, tools) and nothing is told. Main thread only.

struct SSpeechLinks
{
    // A speech effect left the world: it finished, was stopped or went with its world.
    void (*pfnOnSpeechOver)() = nullptr;
};

extern SSpeechLinks g_SpeechLinks;
