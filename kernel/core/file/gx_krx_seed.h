#pragma once

// The history seed of KRX compression: both the compressor and the decoder start every
// compressed section as if these bytes had just been decoded, so the records that every file
// repeats (keywords of the older notation, colour maps, digit runs) compress from the first
// byte on. The bytes are fixed by the file format; a change makes every saved file unreadable.

#include <cstdint>

#include "kernel/zykern_export.h"

constexpr int kKrxHistorySeedSize = 13523;
// Bytes of the leading keyword text; old target versions (36 and below) seed without them.
constexpr int kKrxSeedKeywordBytes = 65;

// The seed bytes (kKrxHistorySeedSize of them), built once; thread-safe.
ZYKERN_API const uint8_t* gx_krx_history_seed();
