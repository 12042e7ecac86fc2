// The node views' notices as one text.
#include "opc/ui/views/node/notices.hpp"

namespace opc::ui {

std::string notice_text(const ViewNotice& notice) {
  std::string out;
  for (const NoticeSegment& s : notice.segments) out += s.text;
  return out;
}

}  // namespace opc::ui
