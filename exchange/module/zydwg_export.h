#pragma once

// Marks a function as an export of the plug-in file, found by name (C linkage).
#define ZYDWG_EXPORT extern "C" __attribute__((visibility("default")))
