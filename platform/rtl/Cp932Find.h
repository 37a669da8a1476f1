#pragma once
// Finding a text inside CP932 text on character boundaries: a match that starts on a
// trail byte ("@/" inside "ァ/", whose trail byte is "@") is none.
#include <cstddef>
#include <string_view>

namespace qm::rtl {

// The offsets where needle starts on a character boundary of text, without overlaps, one
// by one from from (itself a boundary). One pass: the boundaries are walked along with
// the candidates.
class BoundaryFinder {
 public:
  BoundaryFinder(std::string_view text, std::string_view needle, size_t from = 0);
  // The next offset, or npos.
  size_t Next();

 private:
  std::string_view text_, needle_;
  size_t boundary_, at_;
};

// The first and the last offset of needle on a character boundary of text from from, or
// npos.
size_t FindOnBoundary(std::string_view text, std::string_view needle, size_t from = 0);
size_t FindLastOnBoundary(std::string_view text, std::string_view needle, size_t from = 0);

}  // namespace qm::rtl
