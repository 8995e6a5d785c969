#ifndef TALVANE_H
#define TALVANE_H
/* libtalvane.so: the imager SDK. A flat C interface; every record passed in
 * begins with its size, and every function returns an error code. */

#include <stdint.h>

#if defined(TALVANE_BUILDING)
#define TALVANE_API __attribute__((visibility("default")))
#else
#define TALVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* TALVANE_H */
