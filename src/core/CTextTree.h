#pragma once

// A text-tree document: the format of the data tables (units, upgrades, AI, forces, effects,
// filters, fonts, the interface layout, the localized strings, the strategic map). The document is
// its own root block (CTextTreeNode); the text format is described in CTextTreeParser.h.
//
// A file is 8-bit text in the program's code page, or UTF-16 little-endian when it starts with the
// byte-order mark FF FE; either may be scrambled (it then starts with "==", and the mark test
// applies to the unscrambled text). All three forms read to the same tree.

#include "core/CRecordArena.h"
#include "core/CStr.h"
#include "core/CTextPool.h"
#include "core/CTextTreeNode.h"

#include <cstdint>
#include <string>

class CTextTree : public CTextTreeNode
{
public:
    // Open flags of Load.
    enum : int32_t
    {
        ttREAD = 0x01,      // read the file (without it the document opens empty)
        ttWRITEBACK = 0x02, // write the whole tree back to the path on Close
        ttKEEP = 0x40,      // keep the present content: the file's blocks and values are added to it
        ttESCAPES = 0x80,   // backslash escapes in words and strings
    };
    // Flags 0x04, 0x08 and 0x10 are accepted and mean nothing.

    CTextTree();
    CTextTree(const char* pPath, int32_t nFlags);
    ~CTextTree();
    CTextTree(const CTextTree&) = delete;
    CTextTree& operator=(const CTextTree&) = delete;

    // Closes the open document first (writing it back when its flags say so). Without ttKEEP the
    // old content and its texts go. False when the file cannot be mapped or does not parse: the
    // document is then closed and, without ttKEEP, empty; with ttKEEP it keeps its old content
    // (the failed file adds nothing). Texts handed out before a ttKEEP load stay valid after it.
    bool Load(const char* pPath, int32_t nFlags);
    bool IsOpen() const { return m_bOpen; }
    // With ttWRITEBACK writes the tree to the path first: 8-bit text with CR LF line ends, four
    // blanks of indent per level, every value in double quotes without escapes, attributes after
    // the child blocks of their node. A UTF-16 document is written as UTF-16 with its mark, so no
    // character is lost. False when that write failed; the document is closed either way.
    bool Close();

    bool IsWide() const { return m_bWide; }
    int32_t GetFlags() const { return m_nFlags; }
    const CStr& GetPath() const { return m_sPath; }

    // Why the last Load failed ("line 12: block not closed"); empty after a successful one.
    const std::string& GetLastError() const { return m_sError; }

    // Stores a value's text in the pool of the document's kind, converting it when the text is of
    // the other kind; null when the heap is exhausted.
    const void* AppendText(const char* pText, size_t nLength);
    const void* AppendText(const char16_t* pText, size_t nLength);

private:
    friend class CTextTreeNode;

    // Storage for the nodes' records and names; null when the heap is exhausted.
    void* AllocRecord(size_t nBytes) { return m_Records.Alloc(nBytes); }
    const char* StoreName(std::string_view name) { return m_NamePool.Append(name.data(), name.size()); }

    bool Parse(const uint8_t* pData, size_t nSize);
    // Makes every value wide, before a UTF-16 file is added to an 8-bit document. The narrow texts
    // stay in their pool, so pointers handed out earlier keep working.
    void WidenValues();
    bool Write() const;

    int32_t m_nFlags = 0;
    bool m_bOpen = false;
    bool m_bWide = false;
    CTextPool<char> m_NarrowPool;
    CTextPool<char16_t> m_WidePool;
    // The child nodes, groups and attributes, and the names, of every block below the root: they
    // go as a whole when the content is replaced.
    CRecordArena m_Records;
    CTextPool<char> m_NamePool;
    CStr m_sPath;
    std::string m_sError;
};
