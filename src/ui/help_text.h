#ifndef LEAFSWEEP_UI_HELP_TEXT_H
#define LEAFSWEEP_UI_HELP_TEXT_H

#include "src/pkg/printable_text.h"
#include "src/pkg/query_description.h"

// Cuts a description to description_limit bytes and makes it printable.
void prepare_description(char* text);

#endif
