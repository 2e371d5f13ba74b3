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
