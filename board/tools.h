#pragma once
// Tools: a growable text, in-place trimming and line breaking, the two clocks,
// a primality test and a writer of a header file holding a table of 64-bit numbers.
// Nothing here keeps state between calls.

#include <cstddef>
#include <cstdint>

// A NUL-terminated heap text: tail points at the NUL, tail - buffer < bufferSize.
// The holder releases buffer with std::free when done.
struct String {
    char* buffer;
    char* tail;
    int bufferSize;
};

// A new empty text in a 256-byte block.
String initializeString();
// Appends the printf-style formatted text; grows the block to twice the size needed.
String* appendToString(String* string, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A new text holding the characters from start through end inclusive (a NUL among them ends it early).
String getSubstring(const char* start, const char* end);
// A new heap copy of text up to the first character found in delimiters; the caller frees it.
[[nodiscard]] char* copyUntilDelimiter(const char* text, const char* delimiters);
// Removes leading and trailing white space in place.
void trim(char* text);
// Turns white space into line feeds so that lines are at most width characters where the words allow.
void breakLines(char* text, int width);
// Wall-clock milliseconds since the epoch.
std::int64_t getTimestamp();
// Milliseconds of a clock that never jumps (an arbitrary origin): for every elapsed time.
std::int64_t getMonotonicTimestamp();
// Processor time of the whole process in milliseconds.
std::int64_t getProcessTimestamp();
// The bytes of physical memory (UINT64_MAX when unknown): no block beyond it can be had.
std::uint64_t getPhysicalMemory();
// A block that starts on a huge-page boundary, with the kernel asked to back it with huge pages
// (large tables read at random then seldom cost a page-table walk besides their cache miss);
// nullptr when it cannot be had. Not cleared; the holder releases it with std::free.
[[nodiscard]] void* allocateLargeBlock(std::size_t bytes);
// 1 when x is prime, else 0.
int isPrime(std::uint64_t x);
// Writes a header file declaring the values as an array; writes nothing when the file cannot be created.
void writeTableHeader(const std::uint64_t values[], int count, const char* fileName, const char* arrayName);

int testModuleTools();
int testToolsLineBreaking();

// The six ASCII white-space characters.
constexpr bool isWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
