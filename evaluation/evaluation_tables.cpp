#include "evaluation/evaluation_tables.h"

PackedValue pieceSquareValue[16][64];
