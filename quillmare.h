#pragma once
// The chief header: every module's public names, and the target macros that generated
// table sources test.

#ifndef TARGET_LINUX
#define TARGET_LINUX 1
#endif

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/encoding.h"
#include "board/fen.h"
#include "board/io.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/search_state.h"
#include "board/settings.h"
#include "board/text.h"
#include "board/tools.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluation_tables.h"
#include "evaluation/king_safety.h"
#include "evaluation/kpkp_bitbase.h"
#include "evaluation/material.h"
#include "evaluation/pawn_structure.h"
#include "evaluation/pieces.h"
#include "evaluation/positional.h"
#include "frontend/entry.h"
#include "frontend/pgn_game.h"
#include "frontend/pgn_reader.h"
#include "frontend/pgn_writer.h"
#include "frontend/uci.h"
#include "frontend/uci_output.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/matesearch.h"
#include "search/search_state.h"
#include "search/tablebase.h"
