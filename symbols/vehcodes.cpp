// The car symbol maintenance utility: start-up and end.
#include "symbols/vehcodes.h"

int VehcodesMain() { return 0; }
