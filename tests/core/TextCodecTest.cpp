/*
 * Tests the UTF-8 and CP932 conversions, the byte-limited cut and the line helpers.
 */
#include "core/TextCodec.h"

#include <gtest/gtest.h>

using namespace core;

TEST(TextCodec, RoundTripsJapaneseThroughCp932) {
    const std::string text = "リンク集管理支援ツール　～①";
    std::string cp = toCp932(text);
    // The full-width space, ～ and ① count among them: 14 characters give 28 bytes.
    EXPECT_EQ(cp.size(), 2u * 14); // every character double-byte in CP932
    EXPECT_EQ(fromCp932(cp), text);
}

TEST(TextCodec, UnmappableCharacterBecomesQuestionMark) {
    EXPECT_EQ(toCp932("a😀b"), "a?b");
    EXPECT_EQ(fromCp932(std::string("a\x82", 2)), "a\xEF\xBF\xBD"); // a lone lead byte is not dropped
}

TEST(TextCodec, CutNeverSplitsADoubleByteCharacter) {
    // Five bytes hold two characters of two bytes each; a third would need six.
    EXPECT_EQ(cutToCp932Bytes("ああああ", 5), "ああ");
    EXPECT_EQ(cutToCp932Bytes(std::string(300, 'x'), 254).size(), 254u);
}

TEST(TextCodec, LinesSplitAtAnyLineEndWithoutATrailingEmptyLine) {
    EXPECT_EQ(splitLines("a\r\nb\nc\rd\r\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(splitLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(toCrLf("a\nb\r\nc"), "a\r\nb\r\nc");
}
