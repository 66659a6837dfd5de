// vehcodes: the car symbol maintenance utility.
#include "symbols/tools.h"

int main(int argc, char** argv) { return VehcodesProgram(argc, argv); }
