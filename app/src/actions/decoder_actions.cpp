// Opening the decoder page on bytes a view handed over.
#include "actions/decoder_actions.hpp"

#include "app.hpp"
#include "fmt/value_text.hpp"

namespace korvel {

void run(App& app, action::OpenDecoder& a) {
  app.decoder_format = std::move(a.format);
  app.decoder_text = hex_bytes_text(a.bytes);
  app.decoder_sample.reset();  // these bytes are no sample of the select
  app.show_tab(korv::TabRef::make("decoder"));
}

}  // namespace korvel
