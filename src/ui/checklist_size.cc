#include "src/ui/checklist_size.h"

#include <algorithm>

#include "src/ui/text_rows.h"

// The rows are the prompt's lines, wrapped at word boundaries inside the
// box's borders and margins, and eight more: the box, the frame of a
// one-line list, the buttons and the comment line. The wrap is one column
// narrower than the dialog library's, so that the count errs on the safe
// side.
screen_size checklist_needs(const char* prompt, int columns) {
  const int least_columns = 28;
  columns = std::max(columns, least_columns);
  return {wrapped_rows(prompt, columns - 4) + 8, columns};
}
