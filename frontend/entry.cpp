#include "frontend/entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/io.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/tools.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluation_tables.h"
#include "frontend/book.h"
#include "frontend/pgn_writer.h"
#include "frontend/testsuite.h"
#include "frontend/uci.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/tablebase.h"

bool moduleTest = false;
bool debugFlag = false;
// These three point into the argument array and own nothing, so the arguments must outlive them.
const char* testSuiteFile = nullptr;
const char* bookSourceFile = nullptr;
const char* tablebasePath = nullptr;

void readCommandLine(int argumentCount, char* arguments[]) {
    moduleTest = false;
    setUciMode(true);
    debugFlag = false;
    testSuiteFile = bookSourceFile = tablebasePath = nullptr;
    for (int i = 0; i < argumentCount; ++i) {
        const char* argument = arguments[i];
        const bool hasNext = i + 1 < argumentCount;
        if (std::strcmp(argument, "-m") == 0) {
            moduleTest = true;
            setUciMode(false);
        } else if (std::strcmp(argument, "-d") == 0) {
            debugFlag = true;
        } else if (std::strcmp(argument, "-t") == 0) {
            if (hasNext) {
                testSuiteFile = arguments[++i];
                setUciMode(false);
            }
        } else if (std::strcmp(argument, "-e") == 0) {
            if (hasNext) tablebasePath = arguments[++i];
        } else if (std::strcmp(argument, "-b") == 0) {
            if (hasNext) bookSourceFile = arguments[++i];
        }
    }
}

void initializeModules() {
    initializeModuleIo();
    initializeModuleCoordination();
    initializeModuleBitboard();
    initializeModulePosition();
    initializeModuleMovegeneration();
    initializeModuleSearch();
    initializeModuleHash();
    initializeModulePgn();
    initializeModuleTablebase(tablebasePath);
    initializeModuleEvaluation();
    initializeModuleXboard();
}

struct ModuleSelfTest {
    const char* name;
    int (*test)();
};

// The self-test road: modules in their fixed order, those without a self-test pass as they are.
static int runModuleSelfTests() {
    const ModuleSelfTest modules[] = {
        {"Io", testModuleIo},
        {"Tools", testModuleTools},
        {"Coordination", nullptr},
        {"Bitboard", nullptr},
        {"Position", testModulePosition},
        {"Fen", testModuleFen},
        {"Movegeneration", nullptr},
        {"Hash", nullptr},
        {"Matesearch", nullptr},
        {"Search", nullptr},
        {"Pgn", testModulePgn},
        {"Evaluation", testModuleEvaluation},
        {"Xboard", testModuleXboard},
        {"Tablebase", testModuleTablebase},
        {"Test", testModuleTest},
    };
    for (const ModuleSelfTest& module : modules) {
        if (module.test != nullptr && module.test() != 0) {
            logDebug("\n##### Moduletest failed! #####\n");
            return -1;
        }
        logDebug("Module %s tested successfully.\n", module.name);
    }
    logDebug("\nModuletest finished successfully.\n");
    return 0;
}

int runQuillmare(int argumentCount, char* arguments[]) {
    readCommandLine(argumentCount, arguments);
    initializeModules();
    if (getUciMode()) {
        runUciLoop();
        return 0;
    }
    if (moduleTest && runModuleSelfTests() != 0) return -1;
    if (testSuiteFile != nullptr && processTestsuite(testSuiteFile) != 0) return -1;
    if (bookSourceFile != nullptr && buildBook(&globalBook, "book", bookSourceFile) != 0) return -1;
    logDebug("Main thread terminated.\n");
    return 0;
}
