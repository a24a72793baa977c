#ifndef LEAFSWEEP_UI_TEXT_ROWS_H
#define LEAFSWEEP_UI_TEXT_ROWS_H

// The rows that text takes when the dialog library wraps it at word
// boundaries into lines of width columns, a word wider than a line taking
// as many lines as it fills; every line feed starts a line.
int wrapped_rows(const char* text, int width);

#endif
