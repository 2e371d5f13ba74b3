/*
 * Keeps lights in a doubly linked list threaded through the lights themselves, with its head in
 * the sun halo. Newest lights come first, and the destructor unlinks, so the halo must outlive its
 * lights.
 */
#include "lights/CHaloLight.h"

CHaloLight::CHaloLight(CSunHalo* pHalo, const SHaloDesc* pDesc)
    : m_pHaloPrev(nullptr), m_pHaloNext(nullptr), m_vPosition(0.0f, 0.0f, 0.0f), m_fHaloAlpha(0.0f),
      m_vColor(1.0f, 1.0f, 1.0f), m_pDesc(pDesc), m_pHalo(pHalo)
{
}

CHaloLight::~CHaloLight()
{
    UnlinkFromHalo();
}

bool CHaloLight::IsQueued() const
{
    // The head has no predecessor, just like an unqueued light, so it is recognised by comparing
    // with the halo's first pointer.
    return m_pHalo != nullptr && (m_pHaloPrev != nullptr || m_pHalo->m_pFirstQueuedLight == this);
}

void CHaloLight::LinkToHalo()
{
    if (m_pHalo == nullptr || IsQueued())
        return;
    m_pHaloPrev = nullptr;
    m_pHaloNext = m_pHalo->m_pFirstQueuedLight;
    if (m_pHaloNext != nullptr)
        m_pHaloNext->m_pHaloPrev = this;
    m_pHalo->m_pFirstQueuedLight = this;
}

void CHaloLight::UnlinkFromHalo()
{
    if (!IsQueued())
        return;
    if (m_pHaloPrev != nullptr)
        m_pHaloPrev->m_pHaloNext = m_pHaloNext;
    else
        m_pHalo->m_pFirstQueuedLight = m_pHaloNext;
    if (m_pHaloNext != nullptr)
        m_pHaloNext->m_pHaloPrev = m_pHaloPrev;
    m_pHaloPrev = nullptr;
    m_pHaloNext = nullptr;
}
