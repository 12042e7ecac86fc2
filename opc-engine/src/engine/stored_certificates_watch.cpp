// watch_stored_certificates: the store's rejected, trusted and issuer folders looked at once a
// second, read again when one of them changed, their list published in the shared state.
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <array>
#include <filesystem>

#include "engine/engine.hpp"
#include "opc/pki/pki_store.hpp"
#include "opc/pki/stored_certificates.hpp"

namespace opc {

namespace {

constexpr std::chrono::seconds look_every{1};

// The folders' modification times (a file added, removed or renamed in a folder moves its own);
// a folder that is missing reads as the minimum.
std::array<std::filesystem::file_time_type, 3> folder_times(const std::filesystem::path& root) {
  std::array<std::filesystem::file_time_type, 3> out{};
  const std::filesystem::path folders[] = {rejected_certs_dir(root), trusted_certs_dir(root), issuers_certs_dir(root)};
  for (std::size_t i = 0; i < 3; ++i) {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(folders[i], ec);
    out[i] = ec ? std::filesystem::file_time_type::min() : t;
  }
  return out;
}

}  // namespace

// A look is three stat calls; the files are read only after a folder changed, so a store of a
// few certificates costs the engine thread a read now and then.
asio::awaitable<void> watch_stored_certificates(std::shared_ptr<EngineShared> shared, std::shared_ptr<PkiStore> pki) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  std::optional<std::array<std::filesystem::file_time_type, 3>> seen;
  std::vector<StoredCertificate> published;
  for (;;) {
    const auto times = folder_times(pki->root);
    if (times != seen) {
      seen = times;
      std::vector<StoredCertificate> list = stored_certificates(pki->root);
      if (list != published) {
        published = std::move(list);
        shared->write([&](EngineModel& m, std::uint64_t) {
          m.stored_certificates = published;
          ++m.stored_certificates_published;
        });
      }
    }
    timer.expires_after(look_every);
    (void)co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) co_return;
  }
}

}  // namespace opc
