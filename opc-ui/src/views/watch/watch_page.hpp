#pragma once
// The watch-list page of one file: the error banner or the status chips, the items with their
// live values, "Resolve" and "Not resolved", then the file as stored, syntax-coloured; or the
// line telling how far its file has been read.
#include <string_view>

#include "model/model.hpp"
#include "views/watch/watch_model.hpp"

namespace opc::ui::views {

void watch_list_page(const WatchPageInput& page, const LiveModel& model, std::string_view path);
void watch_file_view(std::string_view path, const WatchPageInput& page);
// The line that stands for the page while its file is read.
void watch_reading_line(std::string_view text);
void watch_error_banner(std::string_view error);

}  // namespace opc::ui::views
