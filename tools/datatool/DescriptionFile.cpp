#include "datatool/DescriptionFile.h"

#include "core/CTextTree.h"
#include "datatool/ToolFiles.h"

#include <cstdint>
#include <vector>

namespace
{
bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || IsLineEnd(c);
}
} // namespace

int DescriptionFile::FindRunOnValue(std::string_view text, std::string& sValue)
{
    // The reader's tokens: '{', '}', '=', ',', quoted strings and words, '#' comments. A word runs
    // to a tab, a line end, '#', ',', '=', '{' or '}' and may hold blanks; a word value that is
    // followed at once by '=' and holds a blank has swallowed the next key.
    int nLine = 1;
    bool bAfterEquals = false; // the next word is a value
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (IsBlank(c))
        {
            nLine += c == '\n' ? 1 : 0;
            ++i;
            continue;
        }
        if (c == '#')
        {
            while (i < text.size() && !IsLineEnd(text[i]))
                ++i;
            continue;
        }
        if (c == '=' || c == ',')
        {
            bAfterEquals = true;
            ++i;
            continue;
        }
        if (c == '{' || c == '}')
        {
            bAfterEquals = false;
            ++i;
            continue;
        }
        if (c == '"')
        {
            // A quoted string ends at the next quote or the line end; a backslash keeps the next
            // character (a line end after it continues the string).
            for (++i; i < text.size() && text[i] != '"'; ++i)
            {
                if (text[i] == '\\' && i + 1 < text.size())
                    nLine += text[++i] == '\n' ? 1 : 0;
                else if (IsLineEnd(text[i]))
                    break;
            }
            if (i < text.size() && text[i] == '"')
                ++i;
            bAfterEquals = false;
            continue;
        }
        const size_t nStart = i;
        while (i < text.size() && text[i] != '\t' && !IsLineEnd(text[i]) && text[i] != '#' &&
               text[i] != ',' && text[i] != '=' && text[i] != '{' && text[i] != '}')
            ++i;
        size_t nEnd = i;
        while (nEnd > nStart && text[nEnd - 1] == ' ')
            --nEnd;
        const std::string_view word = text.substr(nStart, nEnd - nStart);
        if (bAfterEquals && i < text.size() && text[i] == '=' && word.find(' ') != std::string_view::npos)
        {
            sValue = std::string(word);
            return nLine;
        }
        bAfterEquals = false;
    }
    return 0;
}

bool DescriptionFile::Load(CTextTree& tree, const std::string& sPath, std::string& sError)
{
    std::vector<uint8_t> data;
    std::string sReadError;
    // A file that cannot be read is the reader's to report; a UTF-16 document (its byte-order mark
    // first) is left to it too.
    if (DataTool::ReadWholeFile(sPath, data, sReadError) &&
        !(data.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))))
    {
        std::string sValue;
        const int nLine =
            FindRunOnValue(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), sValue);
        if (nLine != 0)
        {
            sError = sPath + ": line " + std::to_string(nLine) + ": the value \"" + sValue +
                     "\" runs on into the next key; put the value in quotes";
            return false;
        }
    }
    if (!tree.Load(sPath.c_str(), CTextTree::ttREAD))
    {
        sError = sPath + ": " + tree.GetLastError();
        return false;
    }
    return true;
}
