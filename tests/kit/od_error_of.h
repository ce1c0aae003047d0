#pragma once

// The kit error code a call raises; 0 (eOk) when it returns normally.

#include "exchange/kit/od_error.h"

template <class F>
int odErrorOf(F&& f) {
  try {
    f();
  } catch (const OdError& e) {
    return e.code();
  }
  return 0;
}
