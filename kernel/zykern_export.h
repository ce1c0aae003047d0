#pragma once

// Symbols are hidden by default; ZYKERN_API marks what ZyKern exports.
#define ZYKERN_API __attribute__((visibility("default")))
