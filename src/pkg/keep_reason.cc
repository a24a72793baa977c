/*
 * Turns a kept package's reason into the words of the notice. Each reason has fixed text before
 * and after one variable part, and part_of picks that part from the package: its name, its locker,
 * or a shortened list of what it takes along. reason_words finds the reason in the table and joins
 * the three pieces.
 */
#include "src/pkg/keep_reason.h"

namespace {

// The words of each reason: what comes before its one variable part and
// what comes after it.
struct reason_text {
  keep_reason reason;
  const char* before;
  const char* after;
};

// reason_words searches this table in order and uses the first entry whose reason matches.
const reason_text reason_texts[] = {
    {keep_reason::not_installed, "it is no longer installed", ""},
    {keep_reason::locked, "it has been locked", ""},
    {keep_reason::no_longer_leaf, "it is no longer a leaf", ""},
    {keep_reason::vital, "it is vital (pkg set -v 0 ", " would allow deleting it)"},
    {keep_reason::pkg_itself, "pkg does not delete itself", ""},
    {keep_reason::cannot_match, "pkg cannot match this name exactly", ""},
    {keep_reason::locked_needs_it, "", " is locked and needs it"},
    {keep_reason::takes_along, "deleting it would also delete ", ""},
    {keep_reason::takes_along_with_others, "deleting it with the others would also delete ", ""},
};

// "A, B, C and 2 more".
std::string listing(const std::vector<std::string>& others) {
  // With five others A to E, the loop names A, B and C, and the check below adds " and 2 more". An
  // empty list gives "".
  const size_t most_named = 3;
  std::string text;
  for (size_t i = 0; i < others.size() && i < most_named; ++i)
    text += (i == 0 ? "" : ", ") + others[i];
  if (others.size() > most_named)
    text += " and " + std::to_string(others.size() - most_named) + " more";
  return text;
}

// The variable part of the reason's words.
std::string part_of(const kept_package& kept) {
  switch (kept.reason) {
    case keep_reason::vital:
      return kept.name;
    case keep_reason::locked_needs_it:
      return kept.locker;
    case keep_reason::takes_along:
    case keep_reason::takes_along_with_others:
      return listing(kept.along);
    // The other reasons have no variable part, so their table text stands whole.
    default:
      return std::string();
  }
}

}  // namespace

std::string reason_words(const kept_package& kept) {
  for (const reason_text& text : reason_texts) {
    if (text.reason == kept.reason)
      return text.before + part_of(kept) + text.after;
  }
  // This is reached only for a reason that has no entry in reason_texts.
  return std::string();
}
