/*
 * Makes the text of a panel layout with four blocks that hold the same attributes at different
 * sizes. MakeOverheadFile loads the description and passes its tree to MakeOverheadLayout, which
 * writes each block in three steps through WriteAttributes: numbers times the block's Scale,
 * numbers times its PictureScale, and values copied as they are. The text grows along the way, so
 * after a failure it may be incomplete.
 */
#include "datatool/OverheadWriter.h"

#include "core/CTextTree.h"
#include "datatool/DescriptionFile.h"

#include <cmath>
#include <cstdlib>

namespace DataTool
{

namespace
{
// In the order of the Scale and PictureScale factors: factor c belongs to name c.
constexpr const char* BLOCK_NAMES[4] = {"800", "1024", "1280", "1600"};

// One block's attributes, each value scaled (when fScale is not 1) and quoted.
bool WriteAttributes(const CTextTreeNode& block, float fScale, bool bScaled, std::string& sText,
                     std::string& sError)
{
    for (int i = 0; i < block.GetAttributeCount(); ++i)
    {
        const char* pszName = block.GetAttribute(i).m_strName.GetString();
        const int nValues = block.GetAttribute(i).GetValueCount();
        sText += "    ";
        sText += pszName;
        sText += " =";
        for (int v = 0; v < nValues; ++v)
        {
            const char* pszValue = block.GetString(pszName, v, "");
            std::string sValue = pszValue;
            if (bScaled)
            {
                char* pEnd = nullptr;
                // The number must fill the whole value: "12" passes, while "1.5", "12px" and an
                // empty text are refused.
                const long nValue = std::strtol(pszValue, &pEnd, 10);
                if (pEnd == pszValue || *pEnd != '\0')
                {
                    sError = std::string("Scaled value of ") + pszName + " is not a whole number";
                    return false;
                }
                // Rounds to the nearest whole number, halves away from zero: 15 at a scale of 0.5
                // gives 8, and -15 gives -8.
                sValue = std::to_string(std::lround(static_cast<double>(nValue) * fScale));
            }
            sText += v == 0 ? " \"" : ", \"";
            sText += sValue;
            sText += "\"";
        }
        sText += "\r\n";
    }
    return true;
}
} // namespace

bool MakeOverheadLayout(const CTextTreeNode& description, std::string& sText, std::string& sError)
{
    const CTextTreeNode* pScaled = description.GetChild("Scaled");
    const CTextTreeNode* pPictureScaled = description.GetChild("PictureScaled");
    const CTextTreeNode* pFixed = description.GetChild("Fixed");
    if (pScaled == nullptr || pPictureScaled == nullptr || pFixed == nullptr ||
        description.GetCount("Scale") != 4 || description.GetCount("PictureScale") != 4)
    {
        sError = "the description needs Scale and PictureScale (four factors each), Scaled, PictureScaled "
                 "and Fixed";
        return false;
    }
    sText = "# The in-game panel's layout, one block a screen-size class (made by castelon-data).\r\n";
    for (int c = 0; c < 4; ++c)
    {
        const float fScale = description.GetFloat("Scale", c, 0.0f);
        const float fPictureScale = description.GetFloat("PictureScale", c, 0.0f);
        // Asking for the valid range and negating it also refuses a factor that is not a number.
        if (!(fScale > 0.0f && fScale < 10.0f) || !(fPictureScale > 0.0f && fPictureScale < 10.0f))
        {
            sError = "the factors of class " + std::to_string(c + 1) + " must lie between 0 and 10";
            return false;
        }
        sText += BLOCK_NAMES[c];
        sText += "\r\n{\r\n";
        // Stops at the first group that fails, so sError keeps that group's reason.
        if (!WriteAttributes(*pScaled, fScale, true, sText, sError) ||
            !WriteAttributes(*pPictureScaled, fPictureScale, true, sText, sError) ||
            !WriteAttributes(*pFixed, 1.0f, false, sText, sError))
            return false;
        sText += "}\r\n";
    }
    return true;
}

bool MakeOverheadFile(const std::string& sSource, std::string& sText, std::string& sError)
{
    CTextTree description;
    if (!DescriptionFile::Load(description, sSource, sError))
    {
        // Load's own message is kept behind the prefix.
        sError = "cannot read " + sError;
        return false;
    }
    return MakeOverheadLayout(description, sText, sError);
}

} // namespace DataTool
