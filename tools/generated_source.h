#pragma once
// The build steps' one way of writing a generated source: whole or not at all. The text goes
// into a temporary file beside the source, which replaces the source only when every write
// succeeded, so that a failed step never leaves a cut source for the next build to compile.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace generated_source {

// Reports the failure as "tool: message: file"; returns 1, the steps' failure status.
inline int fail(const char* tool, const char* message, const char* fileName) {
    std::fprintf(stderr, "%s: %s: %s\n", tool, message, fileName);
    return 1;
}

// Calls write(file) for the text and puts it in place of sourceName; 0, or 1 with a message
// when anything failed, sourceName then as it was.
template <class Write>
int writeSourceFile(const char* tool, const char* sourceName, Write write) {
    std::string temporary = std::string(sourceName) + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) return fail(tool, "cannot create", sourceName);
    std::FILE* source = fchmod(descriptor, 0644) == 0 ? fdopen(descriptor, "w") : nullptr;
    if (source == nullptr) {
        close(descriptor);
        unlink(temporary.c_str());
        return fail(tool, "cannot write", sourceName);
    }
    write(source);
    bool ok = std::ferror(source) == 0;
    ok = std::fclose(source) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), sourceName) != 0) {
        unlink(temporary.c_str());
        return fail(tool, "cannot write", sourceName);
    }
    return 0;
}

}  // namespace generated_source
