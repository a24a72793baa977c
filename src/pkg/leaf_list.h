#ifndef LEAFSWEEP_PKG_LEAF_LIST_H
#define LEAFSWEEP_PKG_LEAF_LIST_H

#include <cstddef>

// A package offered in a pass: its name, "NAME-VERSION", and its one-line
// comment, both owned by the list.
struct leaf_record {
  char* name;
  char* comment;
};

// The packages offered in one pass, in the leaf query's order.
class leaf_list {
 public:
  leaf_list() = default;
  ~leaf_list() { clear(); }
  leaf_list(const leaf_list&) = delete;
  leaf_list& operator=(const leaf_list&) = delete;

  // Appends copies of name and comment. On a failed allocation the list
  // stays exactly as it was and false is returned.
  bool append(const char* name, const char* comment);
  // Releases every leaf and leaves the list empty.
  void clear();

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const leaf_record& operator[](size_t i) const { return leaves_[i]; }

 private:
  bool reserve_one_more();

  leaf_record* leaves_ = nullptr;
  size_t count_ = 0;
  // Records past count_ are spare room, so that a long leaf query does not
  // copy the whole array for every package.
  size_t capacity_ = 0;
};

#endif
