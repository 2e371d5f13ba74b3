#include "core/PlainName.h"

bool IsPlainName(std::string_view strName)
{
    if (strName.empty() || strName.size() > MAX_PLAIN_NAME_LENGTH)
        return false;
    if (strName.find("..") != std::string_view::npos)
        return false;
    for (char c : strName)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

bool IsPlainRelativeName(std::string_view strName)
{
    if (strName.empty() || strName[0] == '/' || strName[0] == '\\' ||
        strName.find(':') != std::string_view::npos)
        return false;
    size_t nStart = 0;
    while (nStart <= strName.size())
    {
        size_t nEnd = strName.find_first_of("/\\", nStart);
        if (nEnd == std::string_view::npos)
            nEnd = strName.size();
        if (strName.substr(nStart, nEnd - nStart) == "..")
            return false;
        nStart = nEnd + 1;
    }
    return true;
}
