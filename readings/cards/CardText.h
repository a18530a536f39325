#pragma once

// Appends the entry of card n to the reading text M of the open card window
// (CardForm): heading, empty line, first paragraph and, where the card has
// one, an empty line and the second paragraph. A number outside 1..52
// appends nothing.
void CardText(int n);
