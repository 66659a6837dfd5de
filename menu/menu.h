// The menu shell: the main menu, its selection loop and the two maintenance
// screens it holds (the CC factors and the modified-medicals option).
#pragma once

extern char selection;                     // the last main-menu key, upper case

int RatemenuMain();                        // the program, after the console is set up
void DrawShellMenu();
void RunShellSelection();

void EditCcFactors();                      // selection 3
void SetModifiedMedicalsOption();          // selection 5
