#ifndef LEAFSWEEP_UI_ESCAPED_TEXT_H
#define LEAFSWEEP_UI_ESCAPED_TEXT_H

#include <string>

// A text from outside, TERM or a path pkg named, as the user may read it in
// a line on a terminal: control bytes, bytes outside ASCII, backslashes and
// quotes are written as octal escapes, so that nothing in it is ever obeyed
// by the terminal, and a long text is cut short so that the line stays one
// line.
std::string escaped_text(const std::string& text);

#endif
