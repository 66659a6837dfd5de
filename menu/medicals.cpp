// The modified-medicals print option in INCLMOD.AUT.
#include "menu/menu.h"

void SetModifiedMedicalsOption() {}
