// vehcodes: the car symbol maintenance utility.
#include "symbols/vehcodes.h"
#include "toolkit/program.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv, {"vehcodes", "Maintains the car symbol data file SYMBOLS.AUT and its index."},
                      VehcodesMain);
}
