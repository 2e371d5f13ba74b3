#include "effects/WorldEvents.h"

namespace
{
IWorldEventSink* s_pSubscriber = nullptr;
} // namespace

void WorldEvents::Subscribe(IWorldEventSink* pSink)
{
    s_pSubscriber = pSink;
}

IWorldEventSink* WorldEvents::GetSubscriber()
{
    return s_pSubscriber;
}
