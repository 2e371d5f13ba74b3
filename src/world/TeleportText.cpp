#include "world/TeleportText.h"

#include "core/CMatrix3.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
constexpr float DEGREE = 0.017453292f;

bool IsSeparator(char c)
{
    return c == ' ' || c == ',' || c == ';';
}
} // namespace

CVector3 STeleportPlace::GetDirection() const
{
    CMatrix3 m;
    m.SetAngles(0.0f, m_afValues[3] * DEGREE, m_afValues[4] * DEGREE);
    return m.GetRow(0);
}

STeleportPlace ParseTeleportText(const char* pszText)
{
    STeleportPlace place;
    const std::string sText = pszText != nullptr ? pszText : "";
    size_t nAt = 0;
    for (int i = 0; i < 5 && nAt < sText.size(); ++i)
    {
        size_t n = 0;
        while (nAt + n < sText.size() && !IsSeparator(sText[nAt + n]))
            ++n;
        if (n == 0)
            break;
        place.m_afValues[i] = static_cast<float>(std::atof(sText.substr(nAt, n).c_str()));
        if (!std::isfinite(place.m_afValues[i]))
            place.m_bRefused = true;
        nAt += n + 1; // the number and the one separator after it
    }
    return place;
}
