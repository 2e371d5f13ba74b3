// The input manager's key bindings: the maps' default contents, the bindings stored in the
// settings, the names of keys, and the rebinding of the options screen.

#include "control/ActionMaps.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/CSettings.h"
#include "core/CStringTable.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "platform/TextCodePage.h"

#include <algorithm>
#include <mutex>
#include <span>

namespace
{

// Object names the device gives are cut to this many characters.
constexpr size_t MAX_OBJECT_NAME = 15;

const Platform::SInputGuid& GetDefaultDevice(ActionMaps::EBindingDevice eDevice)
{
    switch (eDevice)
    {
    case ActionMaps::bdKEYBOARD:
        return Platform::GUID_SysKeyboard;
    case ActionMaps::bdMOUSE:
        return Platform::GUID_SysMouse;
    case ActionMaps::bdNONE:
        break;
    }
    return Platform::GUID_NULL_DEVICE;
}

// Table order matters here: an action's slots are numbered by the order its records enter the map,
// and of two defaults on the same key the earlier one wins in AddBinding.
void AppendDefaults(CActionMap& map, std::span<const ActionMaps::SDefaultBinding> defaults)
{
    for (const ActionMaps::SDefaultBinding& record : defaults)
        CInput::AddBinding(map, record.m_nAction, GetDefaultDevice(record.m_eDevice), record.m_nCode,
                           record.m_bFixed, record.m_pszName);
}

// The record itself stays in the map with its action and name, so the slot numbers of the action's
// other records don't shift and the slot can be bound again later.
void Unbind(SActionBinding& record)
{
    record.m_Device = Platform::GUID_NULL_DEVICE;
    record.m_nCode = ActionMaps::UNBOUND_CODE;
}

// The record of an action's slot: its nSlot-th record in map order, every record counted.
const SActionBinding* FindSlot(const CActionMap& map, int32_t nAction, int nSlot)
{
    if (nSlot < 0)
        return nullptr;
    // The countdown runs only on records of the action, because && stops at the first false test.
    // With nSlot 1, the action's first record compares 1 with 0 and moves on, and the second
    // compares 0 with 0 and is returned.
    for (const SActionBinding& record : map)
        if (record.m_nAction == nAction && nSlot-- == 0)
            return &record;
    return nullptr;
}

} // namespace

// Appends without clearing, so both maps must be empty beforehand for the result to be the plain
// defaults; ResetToDefaults swaps them out for this reason.
void CInput::BuildDefaultMaps()
{
    AppendDefaults(m_aGameMap, ActionMaps::GetDefaultGameMap());
    AppendDefaults(m_aInterfaceMap, ActionMaps::GetDefaultInterfaceMap());
}

void CInput::AddBinding(CActionMap& map, int32_t nAction, const Platform::SInputGuid& device, int32_t nCode,
                        bool bFixed, const char* pszName)
{
    // One key serves one action per map: a record whose device and code already lead to an action
    // is dropped, and the earlier one stays. Unbound records skip the test, since many may share
    // the unbound code and each still has to hold its slot.
    if (nCode != ActionMaps::UNBOUND_CODE && FindAction(map, device, nCode) != 0)
        return;
    SActionBinding record;
    record.m_nAction = nAction;
    record.m_Device = device;
    record.m_nCode = nCode;
    record.m_bFixed = bFixed;
    record.m_strName = Platform::NarrowToWide(pszName ? pszName : "");
    map.push_back(std::move(record));
}

// Overlays the stored bindings on records that already exist and never adds any, so the defaults
// must have been built first. Without settings the defaults stay as they are.
void CInput::LoadBindings()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!g_pSettings)
        return;
    const int nStored = g_pSettings->GetInt(ActionMaps::STORED_COUNT_KEY, 0);
    // The count comes from a file: more records than the map has rebindable slots cannot all be
    // meaningful, and a huge count must not keep the start-up reading for ever.
    const int nSlots = static_cast<int>(std::count_if(m_aGameMap.begin(), m_aGameMap.end(),
                                                      [](const SActionBinding& r) { return !r.m_bFixed; }));
    // With 40 rebindable records, a stored count of 500 reads 40 and a count of -3 reads none.
    const int nRecords = std::clamp(nStored, 0, nSlots);
    for (int j = 0; j < nRecords; ++j)
    {
        const int nAction = g_pSettings->GetInt(ActionMaps::GetStoredKey(j, "Id").c_str(), 0);
        const int nSlot = g_pSettings->GetInt(ActionMaps::GetStoredKey(j, "Index").c_str(), 0);
        int nCount = 0;
        for (SActionBinding& record : m_aGameMap)
        {
            if (record.m_bFixed || record.m_nAction != nAction)
                continue;
            if (nCount++ != nSlot)
                continue;
            const CStr strDevice = g_pSettings->GetString(ActionMaps::GetStoredKey(j, "DevGUID").c_str(), "");
            const int nCode = g_pSettings->GetInt(ActionMaps::GetStoredKey(j, "DICode").c_str(), 0);
            Platform::SInputGuid device;
            // A device text that can't be parsed leaves the slot unbound instead of falling back
            // to its default key; the stored code is then ignored, as it means nothing without its
            // device.
            if (Platform::InputGuidFromText(strDevice.GetString(), device))
            {
                record.m_Device = device;
                record.m_nCode = nCode;
            }
            else
                Unbind(record);
            break;
        }
    }
}

void CInput::SaveBindings(const CActionMap& map)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!g_pSettings)
        return;
    // Counts only the records written, so the stored keys are numbered from 0 without gaps where
    // fixed records are skipped, and the final value is the count that LoadBindings reads back.
    int nStored = 0;
    for (size_t i = 0; i < map.size(); ++i)
    {
        const SActionBinding& record = map[i];
        if (record.m_bFixed)
            continue;
        const int nSlot = static_cast<int>(std::count_if(map.begin(), map.begin() + static_cast<ptrdiff_t>(i),
                                                         [&](const SActionBinding& r)
                                                         { return r.m_nAction == record.m_nAction; }));
        g_pSettings->SetInt(ActionMaps::GetStoredKey(nStored, "Id").c_str(), record.m_nAction);
        g_pSettings->SetInt(ActionMaps::GetStoredKey(nStored, "Index").c_str(), nSlot);
        g_pSettings->SetString(ActionMaps::GetStoredKey(nStored, "DevGUID").c_str(),
                               Platform::InputGuidToText(record.m_Device).c_str());
        g_pSettings->SetInt(ActionMaps::GetStoredKey(nStored, "DICode").c_str(), record.m_nCode);
        ++nStored;
    }
    // Records of a longer earlier save beyond the count stay in the file and are never read.
    g_pSettings->SetInt(ActionMaps::STORED_COUNT_KEY, nStored);
}

// Pairs records by action and by position among that action's records. If the source holds actions
// 5, 7, 5, its third record is slot 1 of action 5 and overwrites the target's second record of
// action 5. The target never grows: source slots it lacks are passed over.
void CInput::CopyMatchingBindings(CActionMap& target, const CActionMap& source)
{
    for (size_t s = 0; s < source.size(); ++s)
    {
        const int32_t nAction = source[s].m_nAction;
        const auto nSourceSlot =
            std::count_if(source.begin(), source.begin() + static_cast<ptrdiff_t>(s),
                          [&](const SActionBinding& r) { return r.m_nAction == nAction; });
        ptrdiff_t nTargetSlot = 0;
        for (SActionBinding& record : target)
        {
            if (record.m_nAction != nAction)
                continue;
            // Fixed records of the target keep their key but still count as slots, so the later
            // ones stay aligned with the source. A match replaces the whole record, name and fixed
            // flag included.
            if (nTargetSlot++ == nSourceSlot && !record.m_bFixed)
                record = source[s];
        }
    }
}

int32_t CInput::FindAction(const CActionMap& map, const Platform::SInputGuid& device, int32_t nCode)
{
    return LookUpAction(map, device, nCode);
}

// Reads the map in force even during an edit, as capturing a key changes only a record's device
// and code. An action without a record gives an empty name.
std::u16string CInput::GetActionName(int32_t nAction) const
{
    const SActionBinding* pRecord = FindSlot(m_aGameMap, nAction, 0);
    return pRecord ? pRecord->m_strName : std::u16string();
}

// Lists each action once, in the order of its first rebindable record: records of 5, 7, 5 give 5,
// 7.
void CInput::GetRebindableActions(std::vector<int32_t>& aActions) const
{
    aActions.clear();
    for (const SActionBinding& record : m_aGameMap)
        if (!record.m_bFixed &&
            std::find(aActions.begin(), aActions.end(), record.m_nAction) == aActions.end())
            aActions.push_back(record.m_nAction);
}

std::u16string CInput::GetKeyName(int32_t nAction, int nSlot) const
{
    // While an edit is open its map is read, so the names show the pending keys before they are
    // committed.
    const SActionBinding* pRecord = FindSlot(m_pEditMap ? *m_pEditMap : m_aGameMap, nAction, nSlot);
    if (!pRecord || pRecord->m_nCode == ActionMaps::UNBOUND_CODE)
        return {};
    const auto itDevice = std::find_if(m_aDevices.begin(), m_aDevices.end(),
                                       [&](const std::unique_ptr<Platform::IInputDevice>& p)
                                       { return p && p->GetInstanceGuid() == pRecord->m_Device; });
    // A binding to a device that isn't in the device list has no name to show, though the binding
    // itself stays.
    if (itDevice == m_aDevices.end())
        return {};
    const Platform::IInputDevice& device = **itDevice;
    ActionMaps::EBindingDevice eKind = ActionMaps::bdNONE;
    if (device.GetType() == Platform::idtKEYBOARD)
        eKind = ActionMaps::bdKEYBOARD;
    else if (device.GetType() == Platform::idtMOUSE)
        eKind = ActionMaps::bdMOUSE;
    if (eKind != ActionMaps::bdNONE)
    {
        const std::string strKey = ActionMaps::GetKeyTextKey(eKind, pRecord->m_nCode);
        const CStringTable* pTable = GetLocalizedTextTable();
        // A translated key name comes first; keys without one, and devices that are neither
        // keyboard nor mouse, fall through to the name the device reports.
        if (pTable && pTable->HasText(strKey.c_str()))
            return GetLocalizedText(strKey.c_str());
    }
    std::u16string strName =
        Platform::Utf8ToWide(device.GetObjectName(static_cast<uint32_t>(pRecord->m_nCode)));
    if (strName.size() > MAX_OBJECT_NAME)
        strName.resize(MAX_OBJECT_NAME);
    return strName;
}

std::u16string CInput::GetShortcutText(int32_t nAction) const
{
    return ActionMaps::MakeShortcutText(GetKeyName(nAction, 0), GetKeyName(nAction, 1));
}

void CInput::StartCapture(int32_t nAction, int nSlot)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // The copy is made only once, so a second capture keeps the changes of the first until
    // CommitEdit or CancelEdit.
    if (!m_pEditMap)
        m_pEditMap = std::make_unique<CActionMap>(m_aGameMap);
    int nCount = 0;
    for (SActionBinding& record : *m_pEditMap)
    {
        if (record.m_nAction != nAction)
            continue;
        // Meeting a fixed record of the action before the wanted slot refuses the capture; one
        // started earlier stays as it was.
        if (record.m_bFixed)
            return;
        if (nCount++ == nSlot)
        {
            // Points into the edit map's own storage, so whatever replaces or frees that map has
            // to clear the target first.
            m_pCaptureTarget = &record;
            // Drops an item noted earlier, so UpdateCapture can't take input from before this
            // capture as the new key.
            m_pCaptureDevice = nullptr;
            return;
        }
    }
}

void CInput::CompleteCapture(const Platform::IInputDevice& device, const Platform::SInputItem& item)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_pCaptureTarget || !m_pEditMap)
        return;
    const bool bPressed = item.m_nData != 0;
    // Escape ends the capture and leaves the slot's binding untouched, so it can't be bound here
    // itself.
    if (device.GetType() == Platform::idtKEYBOARD && item.m_nOffset == ActionMaps::kcESCAPE && bPressed)
    {
        m_pCaptureTarget = nullptr;
        NotifyListeners();
        return;
    }
    // Releases and objects that aren't buttons leave the capture waiting, so letting go of the key
    // or button that started it binds nothing.
    if (!bPressed || !device.IsButton(item.m_nOffset))
        return;
    const Platform::SInputGuid& guid = device.GetInstanceGuid();
    const int32_t nCode = static_cast<int32_t>(item.m_nOffset);
    // A key of a fixed action stays with it: the capture keeps waiting for another.
    for (const SActionBinding& record : *m_pEditMap)
        if (record.m_bFixed && record.m_nCode == nCode && record.m_Device == guid)
            return;
    // Must run before the target is written, or it would unbind the new key too. If action 5 holds
    // the key and action 7 captures it, 5 ends up unbound and 7 has the key; recapturing a slot's
    // own key clears it and sets it again.
    for (SActionBinding& record : *m_pEditMap)
        if (record.m_nCode == nCode && record.m_Device == guid)
            Unbind(record);
    m_pCaptureTarget->m_Device = guid;
    m_pCaptureTarget->m_nCode = nCode;
    m_pCaptureTarget = nullptr;
    NotifyListeners();
}

void CInput::CancelEdit()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Cleared along with the map it points into, which the next line frees.
    m_pCaptureTarget = nullptr;
    m_pEditMap.reset();
}

void CInput::CommitEdit()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_pCaptureTarget = nullptr;
    if (!m_pEditMap)
        return;
    // The order counts: the interface map copies from the new game map, and the interface is
    // rebuilt last, once the new keys are in force. The edit map is kept, so further captures go
    // on from it until CancelEdit drops it.
    m_aGameMap = *m_pEditMap;
    CopyMatchingBindings(m_aInterfaceMap, m_aGameMap);
    SaveBindings(m_aGameMap);
    if (g_pAppActions != nullptr)
        g_pAppActions->RebuildInterface();
}

// Changes only the edit map, opening one if needed; CommitEdit puts the defaults in force and
// stores them.
void CInput::ResetToDefaults()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_pEditMap)
        m_pEditMap = std::make_unique<CActionMap>(m_aGameMap);
    m_pCaptureTarget = nullptr;
    // The defaults are built in the maps themselves, which are put back at once: the maps in force
    // change only on commit.
    CActionMap aKeptGame;
    CActionMap aKeptInterface;
    // Swapping with empty maps gives BuildDefaultMaps a clean start; otherwise AddBinding would
    // find the current keys taken and drop the defaults that use them.
    aKeptGame.swap(m_aGameMap);
    aKeptInterface.swap(m_aInterfaceMap);
    BuildDefaultMaps();
    *m_pEditMap = m_aGameMap;
    m_aGameMap.swap(aKeptGame);
    m_aInterfaceMap.swap(aKeptInterface);
    NotifyListeners();
}

void CInput::AddBindingsListener(PFNBindingsChanged pfnListener, void* pUser)
{
    if (pfnListener != nullptr)
        m_aBindingsListeners.push_back({pfnListener, pUser});
}

// Listener and user pointer must both match, and one call removes one entry, so a pair added twice
// has to be removed twice.
void CInput::RemoveBindingsListener(PFNBindingsChanged pfnListener, void* pUser)
{
    const auto it =
        std::find_if(m_aBindingsListeners.begin(), m_aBindingsListeners.end(),
                     [&](const SBindingsListener& listener)
                     { return listener.m_pfnListener == pfnListener && listener.m_pUser == pUser; });
    if (it != m_aBindingsListeners.end())
        m_aBindingsListeners.erase(it);
}

// CompleteCapture and ResetToDefaults call this with the lock held; the mutex is recursive, so a
// listener can call locking methods on the same thread.
void CInput::NotifyListeners()
{
    // By index and by copy: a listener may add another (the options screen building itself anew).
    for (size_t i = 0; i < m_aBindingsListeners.size(); ++i)
    {
        const SBindingsListener listener = m_aBindingsListeners[i];
        listener.m_pfnListener(listener.m_pUser);
    }
}

// The steps depend on each other: loading needs the default records to write into, and the
// interface map takes over the game map's keys only after the stored ones are in.
void CInput::StartBindings()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    BuildDefaultMaps();
    LoadBindings();
    CopyMatchingBindings(m_aInterfaceMap, m_aGameMap);
}

void CInput::UpdateCapture()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_pCaptureTarget == nullptr || m_pCaptureDevice == nullptr)
        return;
    const Platform::IInputDevice& device = *m_pCaptureDevice;
    // Cleared before the item is handled, so each noted item is tried once; if it is refused, the
    // capture waits for the next one.
    m_pCaptureDevice = nullptr;
    CompleteCapture(device, m_CaptureItem);
}
