// The car symbol maintenance utility: the program as started from the shell
// (its screens, or a command), and its screens' start and main menu.
#pragma once

int VehcodesProgram(int argc, char** argv);
int VehcodesMain();
