/*
 * Defines a zero-initialised global and a function that returns the constant 42.
 */
#include "kernel/core/gx_stubs.h"

int nZyKern = 0;
int fnZyKern() { return 42; }
