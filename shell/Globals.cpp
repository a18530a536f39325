/*
 * Storage for the shared window pointers, null at start, and the card count.
 */
#include "shell/Globals.h"

TForm1 *Form1 = nullptr;
TSplashForm *SplashForm = nullptr;
TCardForm *CardForm = nullptr;
Tdominoes *dominoes = nullptr;
TDiceForm *DiceForm = nullptr;
std::int16_t CardCount = 3;
