#include "core/CTextTree.h"

#include "core/CBinaryFile.h"
#include "core/CMappedFile.h"
#include "core/CTextTreeParser.h"
#include "core/Scramble.h"
#include "platform/TextCodePage.h"

#include <string>
#include <vector>

namespace
{
constexpr uint8_t BYTE_ORDER_MARK[2] = {0xFF, 0xFE};
constexpr int INDENT_BLANKS = 4;
// The indent makes the written form grow with the square of the depth: a tree nested a hundred
// thousand deep would need terabytes. Past this the write is refused.
constexpr size_t MAX_WRITTEN_CHARS = size_t(256) << 20;

// Builds the written form of a tree in memory, in characters of the document's kind.
template <typename TChar>
class CTreeWriter
{
public:
    // Blocks are walked with a list of open frames, not by recursion: a deep tree must not run
    // off the stack.
    void WriteTree(const CTextTreeNode& root)
    {
        struct SFrame
        {
            const CTextTreeNode* m_pNode;
            int m_nGroup;
            int m_nChild;
        };
        std::vector<SFrame> frames{{&root, 0, 0}};
        while (!frames.empty())
        {
            SFrame& frame = frames.back();
            const int nDepth = static_cast<int>(frames.size()) - 1;
            if (const CTextTreeNode* pChild = NextChild(frame.m_pNode, frame.m_nGroup, frame.m_nChild))
            {
                // name, then '{' on a line of its own
                const CTextTreeName& name = frame.m_pNode->GetGroup(frame.m_nGroup).m_strName;
                PutIndent(nDepth);
                PutName(name);
                PutAscii("\r\n");
                PutIndent(nDepth);
                PutAscii("{\r\n");
                ++frame.m_nChild;
                frames.push_back({pChild, 0, 0});
                continue;
            }
            PutAttributes(*frame.m_pNode, nDepth);
            frames.pop_back();
            if (frames.empty())
                break;
            SFrame& parent = frames.back();
            PutIndent(nDepth - 1);
            PutAscii("}\r\n");
            // An empty line between blocks, and before the parent's attributes when it has some.
            if (NextChild(parent.m_pNode, parent.m_nGroup, parent.m_nChild) != nullptr ||
                parent.m_pNode->GetAttributeCount() > 0)
                PutAscii("\r\n");
        }
    }

    const std::basic_string<TChar>& GetText() const { return m_sText; }
    bool IsTooLarge() const { return m_bTooLarge; }

private:
    // The child at (group, child) or the next one after it; moves the indices there.
    static const CTextTreeNode* NextChild(const CTextTreeNode* pNode, int& nGroup, int& nChild)
    {
        for (; nGroup < pNode->GetGroupCount(); ++nGroup, nChild = 0)
        {
            const STextTreeGroup& group = pNode->GetGroup(nGroup);
            if (nChild < group.m_aChildren.GetSize())
                return group.m_aChildren[nChild];
        }
        return nullptr;
    }

    void PutAttributes(const CTextTreeNode& node, int nDepth)
    {
        for (int a = 0; a < node.GetAttributeCount(); ++a)
        {
            const STextTreeAttribute& attribute = node.GetAttribute(a);
            for (int i = 0; i < attribute.GetValueCount(); ++i)
            {
                PutIndent(nDepth);
                PutName(attribute.m_strName);
                PutAscii(" = \"");
                PutValue(attribute.GetValue(i));
                PutAscii("\"\r\n");
            }
        }
    }

    void PutAscii(const char* pText)
    {
        for (; *pText != '\0'; ++pText)
            m_sText.push_back(static_cast<TChar>(*pText));
    }

    void PutIndent(int nDepth)
    {
        const size_t nBlanks = static_cast<size_t>(nDepth) * INDENT_BLANKS;
        if (m_sText.size() + nBlanks > MAX_WRITTEN_CHARS)
            m_bTooLarge = true;
        else
            m_sText.append(nBlanks, TChar(' '));
    }

    void PutName(const CTextTreeName& name)
    {
        if constexpr (sizeof(TChar) == 1)
            m_sText.append(name.GetView());
        else
            m_sText.append(Platform::NarrowToWide(name.GetView()));
    }

    void PutValue(const void* pValue) { m_sText.append(static_cast<const TChar*>(pValue)); }

    std::basic_string<TChar> m_sText;
    bool m_bTooLarge = false;
};
// A new file at the path holding the head (may be empty) and the body.
bool WriteFile(const CStr& path, const void* pHead, size_t nHeadBytes, const void* pBody, size_t nBodyBytes)
{
    CBinaryFile file;
    return file.Open(path.GetString(), CBinaryFile::OPEN_WRITE) &&
           (nHeadBytes == 0 || file.Write(pHead, nHeadBytes)) &&
           (nBodyBytes == 0 || file.Write(pBody, nBodyBytes));
}
} // namespace

CTextTree::CTextTree() : CTextTreeNode(this) {}

CTextTree::CTextTree(const char* pPath, int32_t nFlags) : CTextTreeNode(this)
{
    Load(pPath, nFlags);
}

CTextTree::~CTextTree()
{
    Close();
    // The nodes go before the pools their values point into.
    RemoveAll();
}

bool CTextTree::Load(const char* pPath, int32_t nFlags)
{
    Close();
    if ((nFlags & ttKEEP) == 0)
    {
        RemoveAll();
        m_NarrowPool.Clear();
        m_WidePool.Clear();
        m_Records.Clear();
        m_NamePool.Clear();
        m_bWide = false;
    }
    m_sPath = pPath;
    m_nFlags = nFlags;
    m_sError.clear();
    if (pPath == nullptr)
    {
        m_sError = "no path";
        return false;
    }
    if ((nFlags & ttREAD) == 0)
    {
        m_bOpen = true;
        return true;
    }
    CMappedFile file;
    const uint8_t* pData = file.Open(pPath);
    if (pData == nullptr)
    {
        m_sError = "cannot read the file";
        return false;
    }
    m_bOpen = Parse(pData, file.GetSize());
    return m_bOpen;
}

bool CTextTree::Parse(const uint8_t* pData, size_t nSize)
{
    std::vector<uint8_t> unscrambled;
    if (IsScrambledText(pData, nSize))
    {
        unscrambled.assign(pData + SCRAMBLED_FILE_MARKER_LENGTH, pData + nSize);
        ScrambleData(unscrambled.data(), unscrambled.size());
        pData = unscrambled.data();
        nSize = unscrambled.size();
    }
    const bool bWideText = nSize >= 2 && pData[0] == BYTE_ORDER_MARK[0] && pData[1] == BYTE_ORDER_MARK[1];
    if (bWideText)
    {
        pData += 2;
        nSize -= 2;
        if (!m_bWide)
            WidenValues();
    }
    // Into a block of its own first: a file that fails adds nothing to the content kept.
    CTextTreeNode staging(this);
    if (!CTextTreeParser::Parse(*this, staging, pData, nSize, bWideText, (m_nFlags & ttESCAPES) != 0,
                                m_sError))
        return false;
    if (!TakeContent(staging))
    {
        m_sError = "out of memory";
        return false;
    }
    return true;
}

void CTextTree::WidenValues()
{
    std::vector<CTextTreeNode*> pending{this};
    while (!pending.empty())
    {
        CTextTreeNode* pNode = pending.back();
        pending.pop_back();
        for (int g = 0; g < pNode->GetGroupCount(); ++g)
        {
            const STextTreeGroup& group = pNode->GetGroup(g);
            pending.insert(pending.end(), group.m_aChildren.begin(), group.m_aChildren.end());
        }
        for (int a = 0; a < pNode->GetAttributeCount(); ++a)
        {
            STextTreeAttribute& attribute = *pNode->m_Attributes[a];
            for (int i = 0; i < attribute.GetValueCount(); ++i)
            {
                const std::u16string wide =
                    Platform::NarrowToWide(static_cast<const char*>(attribute.GetValue(i)));
                const void* pWide = m_WidePool.Append(wide.data(), wide.size());
                // Out of memory: the value stays as it was; nothing better can be done here.
                if (pWide != nullptr)
                    (i == 0 ? attribute.m_pFirstValue : attribute.m_aMoreValues[i - 1]) = pWide;
            }
        }
    }
    m_bWide = true;
}

const void* CTextTree::AppendText(const char* pText, size_t nLength)
{
    if (!m_bWide)
        return m_NarrowPool.Append(pText, nLength);
    const std::u16string wide = Platform::NarrowToWide(std::string_view(pText, nLength));
    return m_WidePool.Append(wide.data(), wide.size());
}

const void* CTextTree::AppendText(const char16_t* pText, size_t nLength)
{
    if (m_bWide)
        return m_WidePool.Append(pText, nLength);
    const std::string narrow = Platform::WideToNarrow(std::u16string_view(pText, nLength));
    return m_NarrowPool.Append(narrow.data(), narrow.size());
}

bool CTextTree::Close()
{
    if (!m_bOpen)
        return true;
    m_bOpen = false;
    return (m_nFlags & ttWRITEBACK) == 0 || Write();
}

bool CTextTree::Write() const
{
    // Built whole in memory first: a tree too large to write leaves the file as it was. Written
    // without the formatter's 999-character line limit, which would cut long values.
    if (!m_bWide)
    {
        CTreeWriter<char> writer;
        writer.WriteTree(*this);
        return !writer.IsTooLarge() &&
               WriteFile(m_sPath, nullptr, 0, writer.GetText().data(), writer.GetText().size());
    }
    CTreeWriter<char16_t> writer;
    writer.WriteTree(*this);
    return !writer.IsTooLarge() &&
           WriteFile(m_sPath, BYTE_ORDER_MARK, sizeof(BYTE_ORDER_MARK), writer.GetText().data(),
                     writer.GetText().size() * sizeof(char16_t));
}
