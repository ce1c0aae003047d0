#pragma once

// Symbols are hidden by default; ZYPLATFORM_API marks what ZyPlatform exports.
#define ZYPLATFORM_API __attribute__((visibility("default")))
