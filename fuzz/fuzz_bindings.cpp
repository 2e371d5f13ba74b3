// The key bindings kept in the settings file: any file read by the store, its control keys applied
// to the default maps. Whatever the file says, both maps keep their shape, fixed records keep their
// keys, and the interface's followed actions carry keys of the game map. (Saving and reading back
// is checked by the control tests: here it would cost hundreds of writes of the file per input.)

#include "FuzzSupport.h"
#include "control/CInput.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "platform/Registry.h"

#include <cstdlib>

namespace
{

bool SameBindings(const CActionMap& a, const CActionMap& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].m_nAction != b[i].m_nAction || !(a[i].m_Device == b[i].m_Device) ||
            a[i].m_nCode != b[i].m_nCode || a[i].m_bFixed != b[i].m_bFixed)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    const std::string sFile = Platform::CRegistry::GetUserFile();
    Platform::CRegistry::GetUserFolder(true);
    Fuzz::WriteFile((sFile.substr(Fuzz::Folder().size() + 1)).c_str(), pData, nSize);

    CSettings settings;
    if (!settings.Open("Software\\Tarvel\\Castelon"))
        return 0;
    CSettings* pOldSettings = g_pSettings;
    g_pSettings = &settings;
    {
        CInput input;
        input.StartBindings();
        CInput defaults;
        defaults.BuildDefaultMaps();
        if (input.m_aGameMap.size() != defaults.m_aGameMap.size() ||
            input.m_aInterfaceMap.size() != defaults.m_aInterfaceMap.size())
            std::abort();
        for (size_t i = 0; i < input.m_aGameMap.size(); ++i)
            if (input.m_aGameMap[i].m_nAction != defaults.m_aGameMap[i].m_nAction ||
                (input.m_aGameMap[i].m_bFixed &&
                 !SameBindings({input.m_aGameMap[i]}, {defaults.m_aGameMap[i]})))
                std::abort();

        // The interface's followed actions carry the game's keys.
        for (const SActionBinding& record : input.m_aInterfaceMap)
            if (!record.m_bFixed &&
                CInput::FindAction(input.m_aGameMap, record.m_Device, record.m_nCode) == 0 &&
                record.m_nCode != -1)
                std::abort();
    }
    g_pSettings = pOldSettings;
    return 0;
}
