#pragma once

#include "platform/Printer.h"

class TColorBtn;
class TForm;
class TImage;
class TLabel;
class TMemo;
class TPrintPage;

// The controls that printing a card or a domino reading changes for the time
// of the page.
struct PrintedReading {
    TForm *form;
    TPrintPage *printPage;
    TColorBtn *printBtn;
    TColorBtn *cancelBtn;
    TImage *deck;
    TLabel *caption;
    TMemo *m;
};

// One page of the pictures and the whole reading text. Whatever happens, the
// window is put back as it was, with the deck and its caption visible under
// the text box, and the screen cursor is the default one afterwards.
void PrintReadingPage(const PrintedReading &reading);

// One page of the window's picture, the buttons left out.
void PrintDiceReading(TForm *form, TPrintScale scale, TColorBtn *cancelBtn, TColorBtn *printBtn);
