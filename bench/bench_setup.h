#pragma once
// One start-up for every benchmark of the program, whichever runs first.

#include "board/io.h"
#include "frontend/entry.h"
#include "search/hash.h"

// The engine's modules, once.
inline void initializeBenchModules() {
    static const bool initialized = [] {
        initializeModules();
        return true;
    }();
    (void)initialized;
}

// The modules and a fixed table for the searches; protocol mode keeps reports off the console.
inline void initializeBenchSearch() {
    static const bool initialized = [] {
        setUciMode(true);
        initializeBenchModules();
        return setHashTableSize(64);
    }();
    (void)initialized;
}
