// Parameter files (effect definitions, area files): the header, plain or scrambled, then every
// line read with each typed getter under its own key.

#include "FuzzSupport.h"
#include "core/CParamFile.h"
#include "core/CVector3.h"

// Puts the input on disk once and parses that file afresh under each of two expected headers, so
// the same bytes can reach the line parser through either one. Getter results are dropped: a
// malformed value is no failure, only a crash or hang is.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input.par", pData, nSize);
    for (const char* pszHeader : {"AREA PARAMETERS", "FIRE SETTINGS"})
    {
        CParamFile file;
        // A refused header skips to the next one instead of ending the input.
        if (!file.Open(sPath.c_str(), pszHeader, false))
            continue;
        while (file.NextLine())
        {
            // Held in a local so that pszKey stays valid through the getter calls below.
            const CStr strKey = file.GetKey();
            const char* pszKey = strKey.GetString();
            float f = 0.0f, fY = 0.0f;
            int32_t n = 0;
            bool b = false;
            // GetText is given this size, so longer values run into the buffer's limit.
            char szText[64];
            CStr str;
            uint32_t nColor = 0;
            CVector3 v;
            (void)file.GetFloat(pszKey, f);
            (void)file.GetInt(pszKey, n);
            (void)file.GetBool(pszKey, b);
            (void)file.GetText(pszKey, szText, sizeof(szText));
            (void)file.GetString(pszKey, str);
            (void)file.GetColor(pszKey, nColor);
            (void)file.GetVector(pszKey, v);
            (void)file.GetVector2(pszKey, f, fY);
            (void)file.GetCurrentLine();
            (void)file.GetNumber();
        }
        file.Close();
    }
    return 0;
}
