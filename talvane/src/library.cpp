// libtalvane.so: the imager SDK's flat C interface over librellith.
#include "talvane.h"
