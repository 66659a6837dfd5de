// The quote file converter.
#include "convert/quotecnv.h"

int QuotecnvMain() { return 0; }
