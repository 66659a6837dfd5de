// vehcodes: the car symbol maintenance utility.
#include "symbols/vehcodes.h"

int main(int argc, char** argv) { return VehcodesProgram(argc, argv); }
