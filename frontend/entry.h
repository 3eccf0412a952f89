#pragma once
// Entry and start-up: the command-line settings, the module initialisers in their fixed
// order, and the UCI or batch road.

// Start-up settings: written only while the command line is read, read afterwards.
extern bool moduleTest;
extern bool debugFlag;
extern const char* testSuiteFile;
extern const char* bookSourceFile;
extern const char* tablebasePath;

// Resets the start-up settings and the output's UCI mode (setUciMode) to their defaults and
// reads the command line into them.
void readCommandLine(int argumentCount, char* arguments[]);
// Calls the module initialisers once, in the fixed start-up order.
void initializeModules();
// The program: start-up, then the UCI loop or the batch modes; returns the exit status.
int runQuillmare(int argumentCount, char* arguments[]);
