#pragma once

// What a text of the panel was last written from. The panel's update runs every frame, and
// formatting its texts (key look-ups, placeholders, numbers) is most of its cost; a text is made
// again only when one of its inputs differs from the ones it was last made from. The picture stays
// the same as if every text were made every frame, provided the text is a function of exactly these
// inputs and nothing else writes its window; a rebuilt window needs Forget.

#include <tuple>

template <typename... TInputs>
class CShownInputs
{
public:
    // True when the inputs differ from the kept ones, or none are kept: the caller writes the text
    // now. The new inputs are kept either way.
    bool Changed(const TInputs&... inputs)
    {
        if (m_bKept && m_Last == std::tie(inputs...))
            return false;
        m_Last = std::tie(inputs...);
        m_bKept = true;
        return true;
    }
    // The next Changed answers true whatever it is given.
    void Forget() { m_bKept = false; }

private:
    std::tuple<TInputs...> m_Last{};
    bool m_bKept = false;
};
