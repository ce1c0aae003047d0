#pragma once

// Symbols are hidden by default; VUELIX_API marks what Vuelix exports to its hosts.
#define VUELIX_API __attribute__((visibility("default")))
// The server entry points, found by name with C linkage.
#define VUELIX_EXPORT_C extern "C" __attribute__((visibility("default")))
