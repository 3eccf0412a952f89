#pragma once
// The chief header: every module's public names, and the target macros that generated
// table sources test.

#ifndef TARGET_LINUX
#define TARGET_LINUX 1
#endif

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/encoding.h"
#include "board/io.h"
#include "board/position.h"
#include "board/tools.h"
#include "evaluation/evaluation_tables.h"
#include "frontend/entry.h"
#include "frontend/settings.h"
#include "search/hash.h"
