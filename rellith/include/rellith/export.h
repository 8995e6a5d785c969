#pragma once
// Symbols of librellith.so that callers may use carry RELLITH_API; the rest
// of the library is hidden.
#if defined(RELLITH_BUILDING)
#define RELLITH_API __attribute__((visibility("default")))
#else
#define RELLITH_API
#endif
