#include "effects/CFire.h"

#include "effects/CTorch.h"

CFire::CFire()
    : m_nId(0), m_pTorch(nullptr), m_pAuthor(nullptr), m_fStrength(0.0f), m_fDamage(0.0f), m_fRadius(-1.0f),
      m_nDamageArgA(0), m_nDamageArgB(0), m_nBone(-1), m_nTag(-1), m_nTag2(-1), m_pTarget(nullptr),
      m_vTarget(NO_TARGET, NO_TARGET, NO_TARGET), m_bForceUpdate(true)
{
    m_dwClassBits |= cbFIRE;
}

CFire::~CFire()
{
    delete m_pTorch;
    ReleaseRef(m_pAuthor);
    ReleaseRef(m_pTarget);
}

void CFire::Update(float fGameDt, float fAppDt)
{
    CThing::Update(fGameDt, fAppDt);
}

void CFire::RemoveFromWorld()
{
    CThing::RemoveFromWorld();
}

void CFire::FreeReferences()
{
    if (m_pTorch != nullptr)
        m_pTorch->FreeReferences();
    ReleaseRef(m_pAuthor);
    ReleaseRef(m_pTarget);
    m_pAuthor = m_pTarget = nullptr;
    CThing::FreeReferences();
}

void CFire::Render()
{
    if (m_pTorch != nullptr)
        m_pTorch->Render();
}

CVector3 CFire::GetTargetPoint() const
{
    return m_pTarget != nullptr ? m_pTarget->m_vPosition : m_vTarget;
}

void CFire::SetTargetThing(CThing* pThing)
{
    AddRefTo(pThing);
    ReleaseRef(m_pTarget);
    m_pTarget = pThing;
    if (pThing != nullptr)
        m_vTarget = pThing->m_vPosition;
}

void CFire::SetTargetPoint(const CVector3& vPoint)
{
    ReleaseRef(m_pTarget);
    m_pTarget = nullptr;
    m_vTarget = vPoint;
}

void CFire::SetAuthor(CThing* pAuthor)
{
    AddRefTo(pAuthor);
    ReleaseRef(m_pAuthor);
    m_pAuthor = pAuthor;
}
