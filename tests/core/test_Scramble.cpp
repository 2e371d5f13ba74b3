#include "core/Scramble.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

TEST(Scramble, KeyIsEightCapitalLetters)
{
    for (size_t i = 0; i < SCRAMBLE_KEY_LENGTH; ++i)
        EXPECT_TRUE(SCRAMBLE_KEY[i] >= 'A' && SCRAMBLE_KEY[i] <= 'Z') << i;
}

TEST(Scramble, RoundTripAndRunsInPieces)
{
    const std::string plain = "Unit {\r\n    Name = \"Knight\"\r\n}\r\n\xCF\xF0\xE8";
    std::string scrambled = plain;
    ScrambleData(scrambled.data(), scrambled.size());
    EXPECT_NE(scrambled, plain);
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(static_cast<uint8_t>(scrambled[i]), ScrambleByte(static_cast<uint8_t>(plain[i]), i)) << i;

    // One run over the whole text (line ends included) equals the same run done in pieces that carry
    // the key position on, or byte by byte as a line reader does.
    std::string pieces = plain;
    ScrambleData(pieces.data(), 5);
    ScrambleData(pieces.data() + 5, 9, 5);
    ScrambleData(pieces.data() + 14, pieces.size() - 14, 14);
    EXPECT_EQ(pieces, scrambled);

    ScrambleData(scrambled.data(), scrambled.size());
    EXPECT_EQ(scrambled, plain);

    // Every key position and length, short and across whole keys, byte for byte.
    for (size_t nKeyPos = 0; nKeyPos <= SCRAMBLE_KEY_LENGTH; ++nKeyPos)
        for (size_t nLength = 0; nLength <= plain.size(); ++nLength)
        {
            std::string run = plain.substr(0, nLength);
            ScrambleData(run.data(), run.size(), nKeyPos);
            for (size_t i = 0; i < nLength; ++i)
                ASSERT_EQ(static_cast<uint8_t>(run[i]),
                          ScrambleByte(static_cast<uint8_t>(plain[i]), nKeyPos + i))
                    << nKeyPos << " " << nLength << " " << i;
        }
}

TEST(Scramble, MarkerOfScrambledFiles)
{
    EXPECT_TRUE(IsScrambledText("==", 2));
    EXPECT_TRUE(IsScrambledText("==abc", 5));
    EXPECT_FALSE(IsScrambledText("=", 1));
    EXPECT_FALSE(IsScrambledText("= =", 3));
    EXPECT_FALSE(IsScrambledText(nullptr, 0));
    EXPECT_FALSE(IsScrambledText("==", 1)); // the size governs, not the NUL
}

} // namespace
