#pragma once
// Entry and start-up: the command-line settings, the start-up tables that several modules
// share (square distances, castling rights of each colour, history blocks of each piece),
// the module initialisers in their fixed order, and the UCI or batch road.

#include <array>

// Start-up settings: written only while the command line is read, read afterwards.
extern bool moduleTest;
extern bool uciMode;
extern bool debugFlag;
extern const char* testSuiteFile;
extern const char* bookSourceFile;
extern const char* tablebasePath;

// Start-up tables, filled before the first module initialiser.
extern int fileDistance[64][64];
extern int rankDistance[64][64];
extern int distance[64][64];
extern int taxiDistance[64][64];
extern int castlingRightsOfColor[2];
extern int historyPieceIndex[16];

// Resets the start-up settings to their defaults and reads the command line into them.
void readCommandLine(int argumentCount, char* arguments[]);
// Fills the distance tables, castlingRightsOfColor and historyPieceIndex.
void initializeStartupTables();
// Calls the module initialisers once, in the fixed start-up order.
void initializeModules();
// The program: start-up, then the UCI loop or the batch modes; returns the exit status.
int runQuillmare(int argumentCount, char* arguments[]);
