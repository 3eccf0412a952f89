/*
 * Provides small helpers for text, time, memory and number tables. The text functions that
 * allocate pass each block through allocateOrDie, so their callers need no null test, whereas
 * allocateLargeBlock hands a failure back to its caller. Functions that return a String or a
 * copied text give the caller a heap block to free. The tests at the end run the text helpers
 * without comparing their output.
 */
#include "board/tools.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

// The heap refusing a block leaves no sensible way on; a missing buffer must never be written through.
static void* allocateOrDie(void* block) {
    if (block == nullptr) {
        std::fputs("### Out of memory. ###\n", stderr);
        std::abort();
    }
    return block;
}

String initializeString() {
    String string;
    string.buffer = static_cast<char*>(allocateOrDie(std::malloc(256)));
    string.buffer[0] = '\0';
    string.tail = string.buffer;
    string.bufferSize = 256;
    return string;
}

String* appendToString(String* string, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Formatting consumes an argument list, so the measuring pass works on a copy and the original
    // is left for the writing pass.
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // An empty result or a formatting error, which gives a negative length, leaves the text as it
    // was.
    if (length > 0) {
        const int used = static_cast<int>(string->tail - string->buffer);
        // The 1 is for the NUL. With 200 characters used in a 256-byte block, adding 100 needs 301
        // bytes, so the block grows to 602.
        if (used + length + 1 > string->bufferSize) {
            string->bufferSize = 2 * (used + length + 1);
            string->buffer = static_cast<char*>(allocateOrDie(std::realloc(string->buffer, string->bufferSize)));
            // The block may have moved, so tail is rebuilt from the offset taken before the
            // reallocation.
            string->tail = string->buffer + used;
        }
        std::vsnprintf(string->tail, static_cast<std::size_t>(length) + 1, format, arguments);
        string->tail += length;
    }
    va_end(arguments);
    return string;
}

String getSubstring(const char* start, const char* end) {
    // An empty or reversed range still yields a valid empty text.
    const std::ptrdiff_t count = end >= start ? end - start + 1 : 0;
    String string;
    string.bufferSize = static_cast<int>(count + 1);
    string.buffer = static_cast<char*>(allocateOrDie(std::calloc(static_cast<std::size_t>(count) + 1, 1)));
    std::size_t length = 0;
    // The block was zeroed and has one byte more than the range, so the copy ends in a NUL
    // wherever this loop stops.
    while (length < static_cast<std::size_t>(count) && start[length] != '\0') {
        string.buffer[length] = start[length];
        ++length;
    }
    string.tail = string.buffer + length;
    return string;
}

char* copyUntilDelimiter(const char* text, const char* delimiters) {
    // Without a delimiter the length is that of the whole text: "123456" cut at "6" gives "12345",
    // cut at a space it stays complete.
    const std::size_t length = std::strcspn(text, delimiters);
    char* copy = static_cast<char*>(allocateOrDie(std::malloc(length + 1)));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void trim(char* text) {
    if (*text == '\0') return;
    char* first = text;
    while (*first != '\0' && isWhiteSpace(*first)) ++first;
    // The ranges overlap, hence memmove; the extra byte carries the NUL along. A text of white
    // space alone becomes empty here, and the loop below then has nothing to do.
    if (first != text) std::memmove(text, first, std::strlen(first) + 1);
    char* last = text + std::strlen(text);
    while (last > text && isWhiteSpace(last[-1])) *--last = '\0';
}

// The length is taken once, so a long text breaks in linear time.
void breakLines(char* text, int width) {
    char* line = text;
    const char* const end = text + std::strlen(text);
    // The search starts one past the width, since a space there still leaves a full line. "abcd
    // efgh" at width 4 breaks at index 4, and the remaining "efgh" fits.
    while (end - line > width) {
        char* candidate = line + width;
        while (candidate >= line && !isWhiteSpace(*candidate)) --candidate;
        // No white space lies within the width, so the overlong word is kept whole and the break
        // goes after it. At width 3 "abcd efgh" still breaks at index 4, while "abcdefgh" stays
        // unchanged.
        if (candidate < line) {
            candidate = line;
            while (*candidate != '\0' && !isWhiteSpace(*candidate)) ++candidate;
            if (*candidate == '\0') return;
        }
        *candidate = '\n';
        line = candidate + 1;
    }
}

std::int64_t getTimestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The seconds are widened before multiplying, so a 32-bit time type cannot overflow.
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::int64_t getMonotonicTimestamp() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::uint64_t getPhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    // Both factors are widened first: 1048576 pages of 4096 bytes are 4294967296 bytes, one more
    // than 32 bits can hold.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// The advice may be refused (huge pages off, or too few); the block serves either way.
constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{1} << 21;

void* allocateLargeBlock(std::size_t bytes) {
    void* block = nullptr;
    if (posix_memalign(&block, HUGE_PAGE_BYTES, bytes) != 0) return nullptr;
    // A block smaller than one huge page is still aligned but gets no advice.
    if (bytes >= HUGE_PAGE_BYTES) madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

// A 64-bit process clock: it cannot wrap on the 32-bit build, so no retry loop is needed.
std::int64_t getProcessTimestamp() {
    timespec used{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return 0;
    return static_cast<std::int64_t>(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

int isPrime(std::uint64_t x) {
    if (x == 2 || x == 3) return 1;
    if (x < 2 || x % 2 == 0) return 0;
    const auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(x)));
    // The limit is root + 1 because the square root is taken in double precision and may come out
    // slightly low for large x. For 25 the root is 5, and divisor 5 settles it.
    for (std::uint64_t divisor = 3; divisor <= root + 1; divisor += 2) {
        if (divisor != x && x % divisor == 0) return 0;
    }
    return 1;
}

// Each target gets its own guarded copy of the array because the suffix of a 64-bit literal
// differs between compilers.
static void writeTableBlock(std::FILE* file, const std::uint64_t values[], int count, const char* arrayName,
                            const char* target, const char* suffix) {
    std::fprintf(file, "#ifdef %s\n", target);
    std::fprintf(file, "UINT64 %s[%d] = {\n", arrayName, count);
    for (int i = 0; i < count; ++i) {
        std::fprintf(file, "%" PRIu64 "%s, ", values[i], suffix);
        if ((i + 1) % 4 == 0) std::fputc('\n', file);
    }
    std::fputs("};\n#endif\n", file);
}

void writeTableHeader(const std::uint64_t values[], int count, const char* fileName, const char* arrayName) {
    std::FILE* file = std::fopen(fileName, "w");
    if (file == nullptr) return;
    std::fputs("#include \"quillmare.h\"\n\n", file);
    writeTableBlock(file, values, count, arrayName, "TARGET_WINDOWS", "ui64");
    writeTableBlock(file, values, count, arrayName, "TARGET_LINUX", "llu");
    std::fclose(file);
}

int testToolsLineBreaking() {
    const struct {
        const char* text;
        int width;
    } cases[] = {{"abcd efgh", 3}, {"abcd efgh", 4}, {"abcd efgh", 5}, {"abcdefgh", 3}};
    for (const auto& c : cases) {
        char copy[16];
        std::snprintf(copy, sizeof copy, "%s", c.text);
        breakLines(copy, c.width);
    }
    return 0;
}

int testModuleTools() {
    String string = initializeString();
    // appendToString returns its argument, so calls can be nested; the inner one runs first and
    // the text becomes "test 123".
    appendToString(appendToString(&string, "test"), " %d", 123);
    std::free(string.buffer);
    const char* name = "Pascal";
    String substring = getSubstring(name, name + 3);
    std::free(substring.buffer);
    const int result = testToolsLineBreaking();
    char spaced[] = "   abcd efgh\n  ";
    trim(spaced);
    char single[] = " ";
    trim(single);
    std::free(copyUntilDelimiter("123456", "6"));
    std::free(copyUntilDelimiter("123456", " "));
    return result;
}
