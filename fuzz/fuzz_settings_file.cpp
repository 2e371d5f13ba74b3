// The settings file: read by the store (damaged lines kept apart), every key and value enumerated,
// read through the settings layer the game uses, then written back; what the store wrote must read
// back undamaged with the same keys and values.

#include "FuzzSupport.h"
#include "core/CSettings.h"
#include "platform/Registry.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Every key under sKey, depth first, with its values, as one text.
void Describe(Platform::CRegistry& store, const std::string& sKey, std::string& sOut, int nDepth)
{
    std::vector<Platform::SRegValue> aValues;
    if (store.EnumValues(sKey, aValues))
        for (const Platform::SRegValue& value : aValues)
        {
            sOut += value.m_sName + '=' + std::to_string(value.m_nType) + ':';
            sOut.append(value.m_aData.begin(), value.m_aData.end());
            sOut += '\n';
        }
    std::vector<std::string> aKeys;
    if (nDepth < 64 && store.EnumKeys(sKey, aKeys))
        for (const std::string& sName : aKeys)
        {
            sOut += "[" + sName + "]\n";
            Describe(store, sKey + "\\" + sName, sOut, nDepth + 1);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    const std::string sFile = Platform::CRegistry::GetUserFile();
    Platform::CRegistry::GetUserFolder(true);
    Fuzz::WriteFile((sFile.substr(Fuzz::Folder().size() + 1)).c_str(), pData, nSize);

    std::string sRead;
    {
        Platform::CRegistry store;
        if (!store.Open(sFile))
            return 0;
        Describe(store, "Software", sRead, 0);

        CSettings settings;
        if (settings.Open("Software\\Tarvel\\Castelon"))
        {
            (void)settings.GetBool("Graphics/Windowed", false);
            (void)settings.GetInt("Graphics/ScreenWidth", 800);
            (void)settings.GetFloat("Camera/Distance", 1.0f);
            (void)settings.GetVector("Debug/Position", CVector3(0, 0, 0));
            (void)settings.GetColor("Debug/Color", 0);
            (void)settings.GetString("Language", "Russian");
        }
        // A change writes the whole store back.
        if (!store.SetDWord("Software\\Fuzz", "Written", 1))
            return 0;
        sRead.clear();
        Describe(store, "Software", sRead, 0);
    }

    Platform::CRegistry again;
    std::string sAgain;
    if (!again.Open(sFile) || again.IsDamaged())
        std::abort();
    Describe(again, "Software", sAgain, 0);
    if (sAgain != sRead)
        std::abort();
    return 0;
}
