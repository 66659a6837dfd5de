// The printed model list is not built yet: selection F returns to the menu.
#include "symbols/screens.h"

void PrintModelList() {}
