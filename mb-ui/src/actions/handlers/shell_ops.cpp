// The UI events the shell carries out: a register made a tag, a frame opened in the decoder.
#include "actions/ops_context.hpp"
#include "actions/handlers.hpp"

namespace mb::ui {

void run(OpsContext&, OpRequests& requests, event::TagFromRegister& e) {
  requests.push_back(korv::request::AddTag{std::move(e.tag)});
}

void run(OpsContext&, OpRequests& requests, event::OpenFrame& e) {
  requests.push_back(korv::request::OpenDecoder{std::move(e.format), std::move(e.bytes)});
}

}  // namespace mb::ui
