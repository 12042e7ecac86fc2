#pragma once
// The map's JSON text split into highlight spans: keys, strings, numbers, words, white space
// and single other characters, each in the kit's highlight class.
#include <string_view>
#include <vector>

#include "vantry/document_view.hpp"

namespace mb::ui {

// Spans covering the whole text in order; white space and other characters that follow a span
// of their own class are joined to it.
std::vector<vantry::DocSpan> json_highlight_spans(std::string_view text);
// The same spans in `spans`, which is cleared first: a view of many lines keeps one vector.
void json_highlight_spans(std::string_view text, std::vector<vantry::DocSpan>& spans);

}  // namespace mb::ui
