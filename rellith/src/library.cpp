// librellith.so: the imager link driver. Its classes are declared in
// include/rellith/ and defined in the sources beside this one.
#include "rellith/export.h"
