/*
 * Holds the records in one realloc'd array that starts at 16 and doubles; append copies both
 * strings before it counts a record, and clear frees every copy and the array, so the list can be
 * filled again.
 */
#include "src/pkg/leaf_list.h"

#include <cstdlib>
#include <cstring>

bool leaf_list::reserve_one_more() {
  if (count_ < capacity_)
    return true;
  size_t capacity = capacity_ < 16 ? 16 : capacity_ * 2;
  // A doubling that wraps, or a byte count that would pass size_t, is refused before realloc sees
  // it.
  if (capacity <= capacity_ || capacity > static_cast<size_t>(-1) / sizeof(leaf_record))
    return false;
  void* grown = realloc(leaves_, sizeof(leaf_record) * capacity);
  if (grown == nullptr)
    return false;
  leaves_ = static_cast<leaf_record*>(grown);
  capacity_ = capacity;
  return true;
}

bool leaf_list::append(const char* name, const char* comment) {
  if (!reserve_one_more())
    return false;
  char* name_copy = strdup(name);
  char* comment_copy = strdup(comment);
  if (name_copy == nullptr || comment_copy == nullptr) {
    free(name_copy);
    free(comment_copy);
    return false;
  }
  leaves_[count_].name = name_copy;
  leaves_[count_].comment = comment_copy;
  ++count_;
  return true;
}

void leaf_list::clear() {
  for (size_t i = 0; i < count_; ++i) {
    free(leaves_[i].comment);
    free(leaves_[i].name);
  }
  free(leaves_);
  leaves_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}
