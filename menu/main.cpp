// ratemenu: the menu shell of the rating package.
#include "menu/menu.h"
#include "toolkit/program.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv, {"ratemenu", "The menu shell of the personal lines auto rating package."},
                      RatemenuMain);
}
