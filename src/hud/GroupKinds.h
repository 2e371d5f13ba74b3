#pragma once

#include <cstdint>

// What the group panel shows of one selection group: the distinct kinds of its members, a kind
// being a unit type with what the unit carries, and how many members are of each kind.
namespace GroupKinds
{
// A group shows at most this many kinds; the members of further kinds are not shown.
constexpr int32_t MAX_KINDS = 10;

// What a unit carries, as its kind tells it apart.
enum ECarried : int32_t
{
    gcNOTHING = 0,
    gcEXPLOSIVE = 1,
    gcLADDER = 2,
};

struct SKind
{
    int32_t m_nType = 0;    // unit description index
    int32_t m_nVariant = 0; // ECarried
    int32_t m_nCount = 0;
};

// Collects the kinds of the members in the group's order: a member of a listed kind adds to its
// count, one of a new kind is listed while fewer than MAX_KINDS are. The kinds come back sorted by
// type, then by variant. Returns how many were listed.
class CKindList
{
public:
    void Clear() { m_nCount = 0; }
    void Add(int32_t nType, int32_t nVariant);
    void Sort();
    int32_t Count() const { return m_nCount; }
    const SKind& operator[](int32_t i) const { return m_aKinds[i]; }

private:
    SKind m_aKinds[MAX_KINDS];
    int32_t m_nCount = 0;
};

// The vertical step between a group's icons: the layout's first step while the column is short,
// then the first step's three rows shared out among the kinds, but never below the second step.
// Negative steps make a column that rises: the same rule on their sizes, the first step's sign kept.
int32_t GetIconStep(int32_t nStep1, int32_t nStep2, int32_t nKinds);
} // namespace GroupKinds
