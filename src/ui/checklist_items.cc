/*
 * Builds the dialog library's checklist array from a leaf list and reads back which records were
 * ticked.
 */
#include "src/ui/checklist_items.h"

#include <climits>
#include <cstdlib>

namespace {

char empty_text[] = "";

}  // namespace

checklist_items::~checklist_items() {
  free(items_);
}

bool checklist_items::make(const leaf_list& leaves) {
  // Any earlier array is freed first, so make may be called again; on failure the object is left
  // empty.
  free(items_);
  items_ = nullptr;
  count_ = 0;
  if (leaves.size() > INT_MAX)
    return false;
  // One record more than there are leaves, so an empty list still asks for a nonzero size.
  items_ = static_cast<DIALOG_LISTITEM*>(malloc(sizeof(DIALOG_LISTITEM) * (leaves.size() + 1)));
  if (items_ == nullptr)
    return false;
  for (size_t i = 0; i < leaves.size(); ++i) {
    DIALOG_LISTITEM& item = items_[i] = DIALOG_LISTITEM{};
    item.name = leaves[i].name;
    item.text = empty_text;
    item.help = leaves[i].comment;
  }
  count_ = static_cast<int>(leaves.size());
  return true;
}

std::vector<const char*> checklist_items::ticked_names() const {
  std::vector<const char*> names;
  for (int i = 0; i < count_; ++i) {
    // Any nonzero state counts as ticked.
    if (items_[i].state != 0)
      names.push_back(items_[i].name);
  }
  return names;
}
