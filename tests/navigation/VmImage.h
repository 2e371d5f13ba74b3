#pragma once

// A ".vm" image taken apart as the reader walks it, and the two damaged graph shapes that the
// reader refuses: a link whose twin is gone, and a node in two handicaps' rings. The tests, the
// area files' tests and the fuzz target's seeds make them the same way.
#include "navigation/NavigationFileFormat.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Where the parts of an image start.
struct SVmImageLayout
{
    size_t nContour = 0, nExits = 0, nRecords = 0, nHandicaps = 0;
    uint32_t dwRecords = 0;
    size_t nFirstLink = 0;         // the first link of the first record that has one
    size_t nFirstRef = 0;          // the first node reference of the first handicap that has one
    std::vector<size_t> aRecordAt; // each record's start
    std::vector<size_t> aRefsAt;   // each handicap's first node reference
    std::vector<uint32_t> aRefs;   // each handicap's count of node references
    size_t nEnd = 0;               // where the walk ended: the image's size for a whole image
};

inline uint32_t VmWordAt(const std::vector<uint8_t>& image, size_t nAt)
{
    uint32_t dw;
    std::memcpy(&dw, &image[nAt], 4);
    return dw;
}

inline void VmPutWord(std::vector<uint8_t>& image, size_t nAt, uint32_t dw)
{
    std::memcpy(&image[nAt], &dw, 4);
}

// Walks an image the writer made; the counts are taken as they stand.
inline SVmImageLayout WalkVmImage(const std::vector<uint8_t>& image)
{
    SVmImageLayout layout;
    size_t at = NavFile::VM_HEADER_SIZE;
    layout.nContour = at;
    at += 4 + 8 * static_cast<size_t>(VmWordAt(image, at));
    layout.nExits = at;
    at += 4 + NavFile::VM_EXIT_SIZE * static_cast<size_t>(VmWordAt(image, at));
    layout.nRecords = at;
    layout.dwRecords = VmWordAt(image, at);
    at += 4;
    for (uint32_t r = 0; r < layout.dwRecords; ++r)
    {
        layout.aRecordAt.push_back(at);
        uint16_t wLinks;
        std::memcpy(&wLinks, &image[at + NavFile::VM_NODE_SIZE - 2], 2);
        if (wLinks > 0 && layout.nFirstLink == 0)
            layout.nFirstLink = at + NavFile::VM_NODE_SIZE;
        at += NavFile::VM_NODE_SIZE + NavFile::VM_LINK_SIZE * wLinks;
    }
    layout.nHandicaps = at;
    const uint32_t dwHandicaps = VmWordAt(image, at);
    at += 4;
    for (uint32_t h = 0; h < dwHandicaps; ++h)
    {
        const uint32_t dwPoints = VmWordAt(image, at + NavFile::VM_HANDICAP_SIZE - 8);
        at += NavFile::VM_HANDICAP_SIZE - 4 + 8 * static_cast<size_t>(dwPoints);
        const uint32_t dwRefs = VmWordAt(image, at);
        if (dwRefs > 0 && layout.nFirstRef == 0)
            layout.nFirstRef = at + 4;
        layout.aRefsAt.push_back(at + 4);
        layout.aRefs.push_back(dwRefs);
        at += 4 + 4 * static_cast<size_t>(dwRefs);
    }
    layout.nEnd = at;
    return layout;
}

// The image with one link cut from one side: the first link of the first record that links to
// another record now names no record, while the target still links back. Empty when no record
// links to another.
inline std::vector<uint8_t> WithOneWayLink(const std::vector<uint8_t>& image)
{
    const SVmImageLayout layout = WalkVmImage(image);
    for (const size_t nAt : layout.aRecordAt)
    {
        uint16_t wLinks;
        std::memcpy(&wLinks, &image[nAt + NavFile::VM_NODE_SIZE - 2], 2);
        for (uint16_t i = 0; i < wLinks; ++i)
        {
            const size_t nLink = nAt + NavFile::VM_NODE_SIZE + NavFile::VM_LINK_SIZE * i;
            if (VmWordAt(image, nLink) != NavFile::VM_NO_RECORD)
            {
                std::vector<uint8_t> cut = image;
                VmPutWord(cut, nLink, NavFile::VM_NO_RECORD);
                return cut;
            }
        }
    }
    return {};
}

// The image with a ring node claimed by two handicaps: the second handicap whose ring names a
// record takes the first one's first node in place of its own. Empty when fewer than two do.
inline std::vector<uint8_t> WithSharedRingNode(const std::vector<uint8_t>& image)
{
    const SVmImageLayout layout = WalkVmImage(image);
    size_t nFirst = 0;
    for (size_t h = 0; h < layout.aRefsAt.size(); ++h)
    {
        if (layout.aRefs[h] == 0 || VmWordAt(image, layout.aRefsAt[h]) == NavFile::VM_NO_RECORD)
            continue;
        if (nFirst == 0)
        {
            nFirst = layout.aRefsAt[h];
            continue;
        }
        std::vector<uint8_t> shared = image;
        VmPutWord(shared, layout.aRefsAt[h], VmWordAt(image, nFirst));
        return shared;
    }
    return {};
}
