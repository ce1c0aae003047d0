#pragma once

// Symbols are hidden by default; ZYBASE_API marks what ZyBase exports.
#define ZYBASE_API __attribute__((visibility("default")))
