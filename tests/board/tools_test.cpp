/*
 * Checks the text, number, clock, memory and table-writing helpers against fixed expected results.
 * Helpers that edit text in place get a writable local copy, while strings and blocks that a
 * helper allocates are released here with free. The table writer is checked by reading its file
 * back as one text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "board/tools.h"

namespace {

// trim edits its argument, and a string literal must not be written to, hence the copy. Inputs
// have to stay below 64 characters, or snprintf cuts them.
std::string trimmed(const char* text) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", text);
    trim(buffer);
    return buffer;
}

// Blanks inside the text stay, and a text made up of blanks alone becomes empty.
TEST(Tools, Trim) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"  a b \t", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}, {"\r\n\v\fword\n", "word"}, {"a\tb", "a\tb"},
    };
    for (const auto& c : cases) EXPECT_EQ(trimmed(c.input), c.expected) << '"' << c.input << '"';
}

TEST(Tools, BreakLines) {
    // A space turns into a newline, so the length stays the same. A line may fill the width
    // exactly, as "aaa bbb" does with 7, and a word longer than the width stays whole. In the
    // fifth row the count runs on through the existing newline: "aa", newline and "bb" make 5
    // characters, so the next space is broken.
    const struct {
        const char* input;
        int width;
        const char* expected;
    } cases[] = {
        {"aaa bbb ccc", 7, "aaa bbb\nccc"},
        {"abcdefghij kl", 5, "abcdefghij\nkl"},
        {"short", 10, "short"},
        {"abcdefghij", 5, "abcdefghij"},
        {"aa\nbb cc dd", 5, "aa\nbb\ncc dd"},
        {"one two three four", 9, "one two\nthree\nfour"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s", c.input);
        breakLines(buffer, c.width);
        EXPECT_STREQ(buffer, c.expected) << c.input;
    }
}

TEST(Tools, AppendGrowsToTwiceTheNeed) {
    String text = initializeString();
    EXPECT_EQ(text.bufferSize, 256);
    EXPECT_EQ(text.tail, text.buffer);
    // Longer than the first 256 bytes, to force growth. The text needs 300 characters and a NUL,
    // 301 bytes, and twice that is 602; the ten characters that follow then fit without another
    // change.
    const std::string piece(300, 'x');
    appendToString(&text, "%s", piece.c_str());
    EXPECT_EQ(text.bufferSize, 602);
    EXPECT_EQ(text.tail - text.buffer, 300);
    appendToString(&text, "%s", "0123456789");
    EXPECT_EQ(text.bufferSize, 602);
    EXPECT_EQ(text.tail - text.buffer, 310);
    // The tail points at the closing NUL, so tail - buffer is the length and the next append
    // starts there.
    EXPECT_EQ(*text.tail, '\0');
    EXPECT_EQ(std::string(text.buffer), piece + "0123456789");
    appendToString(&text, "%d-%s", 42, "ok");
    EXPECT_STREQ(text.buffer + 310, "42-ok");
    std::free(text.buffer);
}

TEST(Tools, Substrings) {
    const char* text = "e2e4 e7e5";
    // The end pointer is inclusive: equal pointers give one character, and a buffer of 2 bytes
    // with the NUL.
    String one = getSubstring(text, text);
    EXPECT_EQ(one.bufferSize, 2);
    EXPECT_STREQ(one.buffer, "e");
    EXPECT_EQ(one.tail, one.buffer + 1);
    String word = getSubstring(text + 5, text + 8);
    EXPECT_STREQ(word.buffer, "e7e5");
    EXPECT_EQ(word.tail - word.buffer, 4);
    // A range that runs past the text's end stops at its NUL; the invariant holds.
    const char shortText[] = "ab\0cd";
    String cut = getSubstring(shortText, shortText + 4);
    EXPECT_STREQ(cut.buffer, "ab");
    EXPECT_EQ(*cut.tail, '\0');
    EXPECT_LT(cut.tail - cut.buffer, cut.bufferSize);
    // An end before the start gives an empty string that still has a buffer and a valid tail.
    String reversed = getSubstring(text + 3, text + 1);
    EXPECT_STREQ(reversed.buffer, "");
    EXPECT_EQ(reversed.tail, reversed.buffer);
    EXPECT_LT(reversed.tail - reversed.buffer, reversed.bufferSize);
    for (String* s : {&one, &word, &cut, &reversed}) std::free(s->buffer);
}

TEST(Tools, CopyUntilDelimiter) {
    char* first = copyUntilDelimiter("e2e4 e7e5", " ");
    EXPECT_STREQ(first, "e2e4");
    // With no delimiter in the text, the whole text is copied.
    char* whole = copyUntilDelimiter("e2e4", " ,");
    EXPECT_STREQ(whole, "e2e4");
    // Even an empty result is an allocated string that has to be freed.
    char* empty = copyUntilDelimiter(",x", ",");
    EXPECT_STREQ(empty, "");
    std::free(first);
    std::free(whole);
    std::free(empty);
}

TEST(Tools, IsPrime) {
    // 0 and 1 count as not prime, and the squares 9, 25 and 49 catch a trial division that stops
    // just before the root.
    for (std::uint64_t composite : {0ULL, 1ULL, 4ULL, 9ULL, 25ULL, 49ULL, 10001ULL, 4294967297ULL}) {
        EXPECT_EQ(isPrime(composite), 0) << composite;
    }
    // The last value is 2 to the power 32 plus 15: cut to 32 bits it would become 15 and be called
    // composite.
    for (std::uint64_t prime : {2ULL, 3ULL, 5ULL, 7ULL, 10007ULL, 262147ULL, 4294967311ULL}) {
        EXPECT_EQ(isPrime(prime), 1) << prime;
    }
}

TEST(Tools, ClocksAreSensible) {
    const std::int64_t wall = getTimestamp();
    EXPECT_GT(wall, 1700000000000LL);  // after 2023 in milliseconds
    const std::int64_t cpu = getProcessTimestamp();
    EXPECT_GE(cpu, 0);
    // volatile keeps the loop from being optimised away, so processor time is really spent between
    // the readings.
    volatile std::uint64_t spin = 0;
    for (int i = 0; i < 20000000; ++i) spin = spin + static_cast<std::uint64_t>(i);
    EXPECT_GE(getProcessTimestamp(), cpu);
    EXPECT_GE(getTimestamp(), wall);
}

TEST(Tools, LargeBlocksStartOnHugePageBoundaries) {
    constexpr std::size_t hugePage = std::size_t{1} << 21;
    // The sizes are one far below a huge page of 2 MiB, one of exactly a page, and one that is no
    // multiple of it.
    for (const std::size_t bytes : {std::size_t{64}, hugePage, 7 * hugePage + 96}) {
        auto* block = static_cast<unsigned char*>(allocateLargeBlock(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % hugePage, 0u) << bytes;
        std::memset(block, 0xa5, bytes);  // every byte is the holder's
        EXPECT_EQ(block[bytes - 1], 0xa5);
        std::free(block);
    }
    // A block no machine has is refused, not handed out.
    EXPECT_EQ(allocateLargeBlock(SIZE_MAX / 2), nullptr);
}

TEST(Tools, TableHeaderText) {
    const std::string fileName = testing::TempDir() + "table_header_test.h";
    // Five values show the line break after the fourth, and the largest 64-bit value shows that
    // numbers are written unsigned.
    const std::uint64_t values[5] = {1, 2, 3, 18446744073709551615ULL, 5};
    writeTableHeader(values, 5, fileName.c_str(), "testTable");
    std::ifstream file(fileName);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(),
              "#include \"quillmare.h\"\n\n"
              "#ifdef TARGET_WINDOWS\nUINT64 testTable[5] = {\n"
              "1ui64, 2ui64, 3ui64, 18446744073709551615ui64, \n5ui64, };\n#endif\n"
              "#ifdef TARGET_LINUX\nUINT64 testTable[5] = {\n"
              "1llu, 2llu, 3llu, 18446744073709551615llu, \n5llu, };\n#endif\n");
    // Writing to the same name must replace the old text, and a count of 0 leaves the braces
    // empty.
    writeTableHeader(values, 0, fileName.c_str(), "none");
    std::ifstream emptyFile(fileName);
    std::stringstream emptyContent;
    emptyContent << emptyFile.rdbuf();
    EXPECT_EQ(emptyContent.str(),
              "#include \"quillmare.h\"\n\n#ifdef TARGET_WINDOWS\nUINT64 none[0] = {\n};\n#endif\n"
              "#ifdef TARGET_LINUX\nUINT64 none[0] = {\n};\n#endif\n");
    std::remove(fileName.c_str());
    writeTableHeader(values, 5, "/nonexistent-directory/x.h", "x");  // must neither crash nor create anything
}

}  // namespace
