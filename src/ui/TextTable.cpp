#include "ui/TextTable.h"

#include "ui/CGUIFont.h"

#include <algorithm>
#include <vector>

namespace
{
std::vector<std::vector<std::u16string>> SplitCells(std::u16string_view strTable)
{
    std::vector<std::vector<std::u16string>> aRows(1, std::vector<std::u16string>(1));
    for (const char16_t c : strTable)
    {
        if (c == gtcNEWLINE)
            aRows.emplace_back(1);
        else if (c == gtcTAB)
            aRows.back().emplace_back();
        else
            aRows.back().back() += c;
    }
    return aRows;
}

// A row as the text block lays it out: each tab becomes the spaces up to the next stop, measured
// on the line so far, as the block measures it.
class CLaidRow
{
public:
    explicit CLaidRow(const CGUIFont& font) : m_Font(font) {}
    void Append(const std::u16string& strCell) { m_strLine += strCell; }
    void AppendTab()
    {
        const int32_t nAdvance = m_Font.GetTabAdvance(m_Font.MeasureText(m_strLine).m_nWidth);
        m_strLine.append(static_cast<size_t>(nAdvance / m_Font.GetSpaceWidth()), u' ');
    }
    int32_t GetStop() const
    {
        return m_Font.MeasureText(m_strLine).m_nWidth / (CGUIFont::TAB_SPACES * m_Font.GetSpaceWidth());
    }
    int32_t GetStopAfterTab() const
    {
        CLaidRow copy(*this);
        copy.AppendTab();
        return copy.GetStop();
    }

private:
    const CGUIFont& m_Font;
    std::u16string m_strLine;
};
} // namespace

std::u16string AlignTabColumns(std::u16string_view strTable, const CGUIFont& font)
{
    if (font.GetSpaceWidth() <= 0)
        return std::u16string(strTable);
    const std::vector<std::vector<std::u16string>> aRows = SplitCells(strTable);
    size_t nColumns = 0;
    for (const std::vector<std::u16string>& aCells : aRows)
        nColumns = std::max(nColumns, aCells.size());
    std::vector<CLaidRow> aLaid(aRows.size(), CLaidRow(font));
    std::vector<std::u16string> aOut(aRows.size());
    for (size_t nColumn = 0; nColumn < nColumns; ++nColumn)
    {
        for (size_t r = 0; r < aRows.size(); ++r)
        {
            if (nColumn >= aRows[r].size())
                continue;
            aLaid[r].Append(aRows[r][nColumn]);
            aOut[r] += aRows[r][nColumn];
        }
        // The next column starts at the furthest stop one tab reaches in any row that has it; each
        // further tab moves a row on by one stop, so every row gets there.
        int32_t nTarget = 0;
        for (size_t r = 0; r < aRows.size(); ++r)
            if (nColumn + 1 < aRows[r].size())
                nTarget = std::max(nTarget, aLaid[r].GetStopAfterTab());
        for (size_t r = 0; r < aRows.size(); ++r)
        {
            if (nColumn + 1 >= aRows[r].size())
                continue;
            do
            {
                aLaid[r].AppendTab();
                aOut[r] += gtcTAB;
            } while (aLaid[r].GetStop() < nTarget);
        }
    }
    std::u16string strAligned;
    for (size_t r = 0; r < aOut.size(); ++r)
    {
        if (r > 0)
            strAligned += gtcNEWLINE;
        strAligned += aOut[r];
    }
    return strAligned;
}

std::u16string CutToWidth(std::u16string_view strText, const CGUIFont& font, int32_t nWidth)
{
    if (font.MeasureText(strText).m_nWidth <= nWidth)
        return std::u16string(strText);
    constexpr char16_t ELLIPSIS = 0x2026;
    // Tried from the longest beginning down: the first that fits is the longest that does.
    for (size_t n = strText.size(); n-- > 0;)
    {
        std::u16string strCut(strText.substr(0, n));
        while (!strCut.empty() && strCut.back() == u' ')
            strCut.pop_back();
        strCut += ELLIPSIS;
        if (font.MeasureText(strCut).m_nWidth <= nWidth)
            return strCut;
    }
    return std::u16string(1, ELLIPSIS);
}
