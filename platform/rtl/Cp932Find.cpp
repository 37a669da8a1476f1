/*
 * Takes byte matches from find and keeps those that a walk over whole characters, run in step with
 * the search, lands on exactly; both free functions drive the same finder.
 */
#include "platform/rtl/Cp932Find.h"

#include "platform/rtl/AnsiString.h"

namespace qm::rtl {

BoundaryFinder::BoundaryFinder(std::string_view text, std::string_view needle, size_t from)
    : text_(text),
      needle_(needle),
      boundary_(from),
      at_(needle.empty() ? std::string_view::npos : text.find(needle, from)) {}

size_t BoundaryFinder::Next() {
  while (at_ != std::string_view::npos) {
    while (boundary_ < at_)
      boundary_ += IsLeadByte(static_cast<unsigned char>(text_[boundary_])) && boundary_ + 1 < text_.size() ? 2 : 1;
    const size_t found = at_;
    if (boundary_ == found) {
      at_ = text_.find(needle_, found + needle_.size());
      return found;
    }
    // boundary_ has stepped past the candidate, so it began on a trail byte. The search resumes
    // one byte on, not a needle's length on, since a real match may overlap the rejected one.
    at_ = text_.find(needle_, found + 1);
  }
  return std::string_view::npos;
}

size_t FindOnBoundary(std::string_view text, std::string_view needle, size_t from) {
  return BoundaryFinder(text, needle, from).Next();
}

size_t FindLastOnBoundary(std::string_view text, std::string_view needle, size_t from) {
  BoundaryFinder finder(text, needle, from);
  size_t last = std::string_view::npos;
  for (size_t at; (at = finder.Next()) != std::string_view::npos;) last = at;
  return last;
}

}  // namespace qm::rtl
