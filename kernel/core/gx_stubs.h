#pragma once

// Exported names hosts link against that carry no behaviour of their own.

#include "kernel/zykern_export.h"

class Zy_Var;

// A list of variables whose operations are empty.
class ZYKERN_API Zy_Var_List {
 public:
  void add_var(Zy_Var*) {}
  int find(const char*) const { return -1; }
};

class ZYKERN_API CZyKern {};

ZYKERN_API int fnZyKern();
ZYKERN_API extern int nZyKern;
