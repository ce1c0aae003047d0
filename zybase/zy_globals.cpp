#include "zybase/zy_globals.h"

double resabs = 1e-6;
double resmch = 1e-11;
