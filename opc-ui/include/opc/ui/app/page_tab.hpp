#pragma once
// The older names of the page and tab translation, kept for the views that use them.
#include "opc/ui/app/pages.hpp"

namespace opc::ui {

inline korv::TabRef page_tab(const Page& page) { return page_panel(page); }
inline std::optional<Page> tab_page(const korv::TabRef& tab) { return panel_page(tab); }

}  // namespace opc::ui
