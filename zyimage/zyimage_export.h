#pragma once

// Symbols are hidden by default; ZYIMAGE_API marks what ZyImage exports.
#define ZYIMAGE_API __attribute__((visibility("default")))
