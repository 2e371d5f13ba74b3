#include "net/CNetClient.h"

#include "control/CCamera.h"
#include "control/ControlServices.h"
#include "core/CoreServices.h"
#include "net/ClientUnitEvents.h"
#include "net/ClientWorldEvents.h"
#include "net/GeneralMessages.h"
#include "net/NetMessages.h"
#include "net/UnitEventMessages.h"
#include "net/WireBytes.h"
#include "players/CAIRivalManager.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cstring>

namespace
{
constexpr uint8_t CLIENT_SENDER_SLOT = 255;
}

CNetClient::CNetClient() : m_bConnected(false)
{
    m_pfnPointCamera = [](const CVector3& vEye, const CVector3& vTarget)
    {
        if (g_pCamera != nullptr)
            g_pCamera->LookAt(vEye, vTarget, CVector3(0.0f, 0.0f, 1.0f), true);
    };
}

CNetClient::~CNetClient()
{
    StopEnumHosts();
    Close();
}

bool CNetClient::Send(int32_t nType, const void* pBuffer, int32_t nLength, bool bGuaranteed)
{
    if (pBuffer == nullptr || nLength < static_cast<int32_t>(NET_MESSAGE_HEADER_SIZE))
        return false;
    SMessage message{nType, std::vector<uint8_t>(static_cast<size_t>(nLength)), bGuaranteed};
    std::memcpy(message.m_aBytes.data(), pBuffer, static_cast<size_t>(nLength));
    // The header: the guaranteed bit, the type, the sender slot (a client sends 255; the host
    // writes the slot it heard it from), the destination (0, the host) and no sequence number.
    FillNetHeader(message.m_aBytes.data(), nType, bGuaranteed, CLIENT_SENDER_SLOT, 0);
    if (m_pTransport == nullptr)
    {
        m_aOutbox.push_back(std::move(message));
        return true;
    }
    if (!m_bConnected)
        return false;
    if (nType == 203 || nType == 204 || nType == 206)
    {
        if (nLength < 12)
            return false;
        // Numbered so that the host's echo in its state batches measures the round trip.
        PutWireU32(message.m_aBytes.data() + 8, m_dwOrderSequence++);
        m_OrderTimes.push_back(g_AppClock.dTime);
    }
    if (bGuaranteed)
        return m_pTransport->Send(0, message.m_aBytes.data(), message.m_aBytes.size(), Platform::ndRELIABLE);
    // A message that may be lost anyway is never queued behind others: it would only arrive late.
    if (m_pTransport->GetMessagesWaiting(0) > 0)
        return false;
    return m_pTransport->Send(0, message.m_aBytes.data(), message.m_aBytes.size(), Platform::ndUNRELIABLE);
}

bool CNetClient::DispatchMessage(const uint8_t* pMessage, size_t nSize)
{
    if (pMessage == nullptr || nSize < NET_MESSAGE_HEADER_SIZE)
        return false;
    const int32_t nType = pMessage[1];
    if (IsWorldEvent(nType))
        return ApplyWorldEvent(pMessage, nSize);
    if (IsUnitEvent(nType))
        return ApplyUnitEvent(pMessage, nSize);
    if (nType == MSG_UPDATE_GENERAL)
    {
        CWorld* pWorld = g_pWorld;
        SGeneralState state;
        if (pWorld == nullptr || pWorld->m_pAIRivalManager == nullptr ||
            !ParseUpdateGeneral(pMessage, nSize, state))
            return false;
        CGeneralProxy& proxy = pWorld->m_pAIRivalManager->GetGeneralProxy();
        // A new nation is this client's own from now on.
        if (state.nNation != proxy.GetState().nNation)
            m_nNation = state.nNation;
        proxy.SetState(state);
        return true;
    }
    return DispatchSessionMessage(pMessage, nSize);
}
