/*
 * Hands the process arguments to runQuillmare and returns its exit status.
 */
#include "frontend/entry.h"

int main(int argumentCount, char* arguments[]) { return runQuillmare(argumentCount, arguments); }
