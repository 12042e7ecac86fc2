#pragma once
// Writing texts as YAML scalars: plain where that is safe for every YAML reader, else
// double-quoted with escapes.
#include <string>
#include <string_view>

namespace korv::yaml {

// Whether the text may stand plain: not empty; starts with an alphanumeric character (ASCII,
// Unicode Alphabetic or the categories Nd, Nl, No), '_' or '/'; does not end in a space or ':';
// holds neither ": " nor two spaces in a row; holds only alphanumerics, spaces and
// . _ - / ( ) + = ; % : , @ ! & * ~ $ ^ ?; is no null or boolean word, no nan or inf; does not
// read as a float; and is not a digit-led run of hex digits and + - . : O X _ o x.
bool can_write_plain(std::string_view text);

// Appends the text double-quoted: \0 \t \n \r \" \\ for those characters, "\uXXXX" (upper-case
// hex) for other C0 controls, U+007F to U+009F, U+2028, U+2029 and U+FEFF; every other
// character unchanged.
void write_double_quoted(std::string& out, std::string_view text);

// Appends the text plain when can_write_plain holds (and, with `quote_comma`, it holds no
// comma, for values inside a flow collection), else double-quoted.
void write_yaml_scalar(std::string& out, std::string_view text, bool quote_comma = false);

}  // namespace korv::yaml
