// Shared helpers of the test program.
#include "support.h"
