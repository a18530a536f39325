#pragma once

#include <cstdint>

class TForm1;
class TSplashForm;
class TCardForm;
class Tdominoes;
class TDiceForm;

// The program-wide window references. Each reading window's reference is set
// from its creation until its destruction and null otherwise.
extern TForm1 *Form1;
extern TSplashForm *SplashForm;
extern TCardForm *CardForm;
extern Tdominoes *dominoes;
extern TDiceForm *DiceForm;

// The number of cards of the next card reading, 3 or 1.
extern std::int16_t CardCount;
