#pragma once

// What the model records of a saved game write into the templates they share with the running
// game: the animation events the unit code added at run time (every instance saves its template's
// list) and the tweening states. While a saved game is read they are kept here, and they reach
// the templates only when the whole load is accepted: a refused load leaves every unit of the
// running game with the events and states it had.
//
// Applying replaces the events of the game that ends: each slot keeps its description's events
// and takes the loaded ones in the order the file gives them, which is the order the saving game
// had (the fired-event masks of the loaded instances count events in that order).
//
// Main thread only, like the templates.

#include "core/CDynArray.h"
#include "render/CModelTemplate.h"

#include <cstdint>
#include <memory>
#include <vector>

class CModelLoadStaging
{
public:
    CModelLoadStaging() = default;
    // Lets go of the templates without changing them.
    ~CModelLoadStaging();
    CModelLoadStaging(const CModelLoadStaging&) = delete;
    CModelLoadStaging& operator=(const CModelLoadStaging&) = delete;

    // An event for the template's animation, kept by the rules of CModelTemplate::AddAnimationEvent
    // (nothing twice, no more than a slot holds). The template is held until Apply or the end, so
    // that one made only to read past a record still exists then.
    void AddAnimationEvent(CModelTemplate* pTemplate, uint32_t nEventId, uint32_t nAnimationId, float fTime);
    // A tweening state (nIndex below the template's GetTweenStateCount); the last one given wins.
    void SetTweenState(CModelTemplate* pTemplate, int nIndex, int32_t nState);

    // Every template in aTemplates drops its run-time events; then each staged template takes its
    // events and tweening states. The staging is empty afterwards.
    void Apply(const std::vector<CModelTemplate*>& aTemplates);

private:
    struct STemplateChanges
    {
        CModelTemplate* m_pTemplate = nullptr; // one reference
        CDynArray<SAnimationEvent> m_aEvents[CModelTemplate::MAX_ANIMATIONS];
        std::vector<int32_t> m_anTweens;
        std::vector<uint8_t> m_abTweenSet;
    };

    STemplateChanges& Find(CModelTemplate* pTemplate);
    void ReleaseAll();

    std::vector<std::unique_ptr<STemplateChanges>> m_aTemplates;
};
