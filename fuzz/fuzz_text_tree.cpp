// Text trees, the form of every data table: parsed narrow or UTF-16, with or without escapes, and
// walked whole: every block, attribute and value read through the typed getters.

#include "FuzzSupport.h"
#include "core/CTextTree.h"

#include <string>
#include <vector>

namespace
{

void ReadValues(const CTextTreeNode& node)
{
    for (int i = 0; i < node.GetAttributeCount(); ++i)
    {
        const STextTreeAttribute& attribute = node.GetAttribute(i);
        const char* pszName = attribute.m_strName.GetString();
        const int nCount = node.GetCount(pszName);
        for (int n = 0; n < nCount && n < 8; ++n)
        {
            (void)node.GetString(pszName, n, nullptr);
            (void)node.GetStringW(pszName, n, nullptr);
            (void)node.GetInt(pszName, n, 0);
            (void)node.GetUInt(pszName, n, 0);
            (void)node.GetFloat(pszName, n, 0.0f);
            (void)node.GetBool(pszName, n, false);
            (void)node.GetColor(pszName, n, 0);
            (void)node.GetVector(pszName, n, CVector3(0, 0, 0));
        }
    }
}

// Without recursion: the depth of a tree is the file's to choose.
void Walk(const CTextTreeNode& root)
{
    std::vector<const CTextTreeNode*> aPending{&root};
    while (!aPending.empty())
    {
        const CTextTreeNode& node = *aPending.back();
        aPending.pop_back();
        ReadValues(node);
        for (int g = 0; g < node.GetGroupCount(); ++g)
        {
            const STextTreeGroup& group = node.GetGroup(g);
            (void)node.GetChild(group.m_strName.GetString(), 0);
            for (const CTextTreeNode* pChild : group.m_aChildren)
                aPending.push_back(pChild);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input.txt", pData, nSize);
    // Both forms the game opens its tables with: plain, and with escapes (the string tables).
    for (int32_t nFlags : {int32_t(CTextTree::ttREAD), int32_t(CTextTree::ttREAD | CTextTree::ttESCAPES)})
    {
        CTextTree tree;
        if (tree.Load(sPath.c_str(), nFlags))
            Walk(tree);
    }
    return 0;
}
