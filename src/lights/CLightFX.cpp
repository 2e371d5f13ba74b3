/*
 * Places an effect's point light and keeps its flare row on the sun halo's queue. Place fills in
 * the device light and ends in Update, which queues the effect while its intensity is above zero.
 * The queue is a doubly linked list threaded through the effects themselves, with its head in the
 * halo, so the halo must outlive each queued effect.
 */
#include "lights/CLightFX.h"

#include "lights/CLightSource.h"

CLightFX::CLightFX(CLightManager* pManager, CSunHalo* pHalo, const SLightFXDesc* pDesc)
    : m_pPrev(nullptr), m_pNext(nullptr), m_fIntensity(0.0f), m_afColor{1.0f, 1.0f, 1.0f}, m_pDesc(pDesc),
      m_pHalo(pHalo), m_pLight(std::make_unique<CLightSource>(pManager))
{
}

CLightFX::~CLightFX()
{
    // The halo holds a plain pointer to this object, which would dangle if it stayed queued.
    UnlinkFromHalo();
}

void CLightFX::Place(const CVector3& vPosition, const float afColor[3], float fRange, float fIntensity)
{
    m_vPosition = vPosition;
    m_fIntensity = fIntensity;
    D3DLIGHT9& light = m_pLight->m_Light;
    light.Position = {vPosition.x, vPosition.y, vPosition.z};
    for (int i = 0; i < 3; ++i)
        m_afColor[i] = afColor[i];
    light.Diffuse = {afColor[0] * fIntensity, afColor[1] * fIntensity, afColor[2] * fIntensity, 0.0f};
    // Full strength to a fifth of the range, a tenth of it at the range.
    m_pLight->SetQuadraticFalloff(fRange * 0.2f, 1.0f, fRange, 0.1f);
    m_pLight->Changed(true, true);
    Update();
}

void CLightFX::Update()
{
    if (m_fIntensity > 0.0f && m_pDesc != nullptr)
        LinkToHalo();
}

bool CLightFX::IsQueued() const
{
    // The head has no predecessor either, so a null m_pPrev alone cannot tell it from an unqueued
    // light.
    return m_pHalo != nullptr && (m_pPrev != nullptr || m_pHalo->m_pFirstQueuedLight == this);
}

void CLightFX::LinkToHalo()
{
    if (m_pHalo == nullptr || IsQueued())
        return;
    m_pPrev = nullptr;
    m_pNext = m_pHalo->m_pFirstQueuedLight;
    if (m_pNext != nullptr)
        m_pNext->m_pPrev = this;
    m_pHalo->m_pFirstQueuedLight = this;
}

void CLightFX::UnlinkFromHalo()
{
    if (!IsQueued())
        return;
    if (m_pPrev != nullptr)
        m_pPrev->m_pNext = m_pNext;
    else
        m_pHalo->m_pFirstQueuedLight = m_pNext;
    if (m_pNext != nullptr)
        m_pNext->m_pPrev = m_pPrev;
    m_pPrev = nullptr;
    m_pNext = nullptr;
}
