// The CC factor screen on TERRAUTO.AUT.
#include "menu/menu.h"

void EditCcFactors() {}
