#ifndef LEAFSWEEP_UI_CHECKLIST_ITEMS_H
#define LEAFSWEEP_UI_CHECKLIST_ITEMS_H

#include <dialog.h>

#include <vector>

#include "src/pkg/leaf_list.h"

// The checklist's records for the leaves of one pass, in the form the
// dialog library takes them. The array is this object's; every name and
// help is the leaf list's own string, so the list must outlive it, and
// every text is empty. The library only reads the strings and writes the
// states.
class checklist_items {
 public:
  checklist_items() = default;
  ~checklist_items();
  checklist_items(const checklist_items&) = delete;
  checklist_items& operator=(const checklist_items&) = delete;

  // Makes a record for each leaf, unticked. False when memory runs out or
  // the list is too long for the library's count.
  bool make(const leaf_list& leaves);

  DIALOG_LISTITEM* items() const { return items_; }
  int count() const { return count_; }

  // The names of the ticked records, in list order: the list's own strings.
  std::vector<const char*> ticked_names() const;

 private:
  DIALOG_LISTITEM* items_ = nullptr;
  int count_ = 0;
};

#endif
