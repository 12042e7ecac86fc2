/*
 * Derives initials from a name. Words are runs of alphabetic or numeric characters; two or more
 * words give the first character of the first two, a lone word gives its first two characters, and
 * no word gives "?". The candidates start with that default and add the leading pair of each of
 * the first two words, so "red fox" yields RF, RE, FO.
 */
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "korv/records.hpp"
#include "korv/text/unicode.hpp"

namespace korv {
using namespace korv::text;
namespace {

using Word = std::vector<char32_t>;

std::vector<Word> words_of(std::string_view name) {
  std::vector<Word> words;
  Word current;
  for (const auto& ch : decode_utf8(name)) {
    if (is_alphabetic(ch.code) || is_numeric(ch.code)) {
      current.push_back(ch.code);
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

// Full Unicode upper-casing (one character may become several).
std::string upper(const std::vector<char32_t>& chars) {
  std::u16string in;
  for (char32_t c : chars) {
    if (c <= 0xFFFF) {
      in.push_back(static_cast<char16_t>(c));
    } else {
      // Characters above U+FFFF become a surrogate pair: the upper ten bits go into the high half,
      // the lower ten into the low half.
      c -= 0x10000;
      in.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      in.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  // Upper-casing can turn one UTF-16 unit into as many as three.
  std::u16string out(in.size() * 3 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strToUpper(out.data(), static_cast<int32_t>(out.size()), in.data(), static_cast<int32_t>(in.size()),
                           "", &status);
  std::string result;
  // If ICU fails, the characters go out in their original case.
  if (U_FAILURE(status)) {
    for (char32_t c : chars) append_utf8(result, c);
    return result;
  }
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U16_NEXT(out.data(), i, n, c);
    append_utf8(result, static_cast<char32_t>(c));
  }
  return result;
}

std::string leading(const Word& word) {
  return upper(Word(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, word.size()))));
}

std::string initials_of(const std::vector<Word>& words) {
  if (words.empty()) return "?";
  if (words.size() == 1) return leading(words[0]);
  return upper({words[0][0], words[1][0]});
}

}  // namespace

std::string name_initials(std::string_view name) { return initials_of(words_of(name)); }

std::vector<std::string> initials_candidates(std::string_view name) {
  const auto words = words_of(name);
  std::vector<std::string> out{initials_of(words)};
  auto add = [&](std::string pair) {
    // Upper-casing can change the length: "ßa" becomes "SSA", three characters, and is left out,
    // as is a word of one letter.
    if (count_chars(pair) != 2) return;
    for (const auto& have : out)
      if (have == pair) return;
    out.push_back(std::move(pair));
  };
  if (!words.empty()) add(leading(words[0]));
  if (words.size() >= 2) add(leading(words[1]));
  return out;
}

}  // namespace korv
