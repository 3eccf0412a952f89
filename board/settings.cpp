/*
 * Defines the settings with their default values; the constant initialisers put them in place
 * before any code of the program can read them.
 */
#include "board/settings.h"

std::atomic<int> valueQueenOpening{1078}, valueQueenEndgame{1120};
std::atomic<int> valueRookOpening{528}, valueRookEndgame{560};
std::atomic<int> valueBishopOpening{329}, valueBishopEndgame{352};
std::atomic<int> valueKnightOpening{353}, valueKnightEndgame{352};
std::atomic<int> valuePawnOpening{88}, valuePawnEndgame{112};
std::atomic<int> valueBishopPairOpening{52}, valueBishopPairEndgame{67};
std::atomic<int> threatLimit{20};
std::atomic<int> numberOfThreads{1};
