#include "model/refresh.hpp"

#include <chrono>

#include "opc/engine/shared.hpp"
#include "model/bench/bench_feed.hpp"
#include "model/fixture.hpp"
#include "model/live_model_build.hpp"
#include "model/texts.hpp"

namespace opc::ui {

std::int64_t wall_clock_ms() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : ms;
}

std::uint64_t live_signature(const LiveLink& link, std::int64_t wall_ms) {
  const std::uint64_t engine = link.engine.state() ? link.engine.state()->change_counter() : 0;
  std::uint64_t signature = engine + link.change_counter + 1000003u * link.store.save_count;
  if (link.simulator_page_active) signature += static_cast<std::uint64_t>(wall_ms / simulator_tick_ms);
  return signature;
}

std::optional<std::string> placeholder_message(const LiveLink& link) {
  if (link.bench_error) return link.bench_error;
  if (link.store.notice) return link.store.notice;
  if (!link.sessions.empty() || link.bench_mode == BenchMode::None || !link.store.profiles.empty()) return std::nullopt;
  // The bench is up once its URL is known: it is listed, no longer starting.
  if (link.bench_endpoint) return std::nullopt;
  return std::string(bench_start_text());
}

void refresh_live_model(LiveModelCache& cache, LiveLink& link) { refresh_live_model(cache, link, wall_clock_ms()); }

namespace {

// Items from which a subscription's first rows make the frame that shows them a heavy one.
constexpr std::size_t large_list_items = 10'000;

// Whether a subscription of `large_list_items` or more gets its first rows in this build: the
// frame that shows them draws the list's page for the first time, a long frame of its own.
bool first_rows_of_a_large_list(const LiveCaches& caches, const std::vector<LiveSession>& sessions,
                                const EngineModel& engine) {
  for (const LiveSession& session : sessions) {
    const ConnectionRecord* record = engine.find(session.conn);
    if (record == nullptr) continue;
    for (const LiveSessionSubscription& entry : session.subscriptions) {
      const SubscriptionRecord* sub = record->find_subscription(entry.sub);
      if (sub == nullptr || sub->items.size() < large_list_items) continue;
      const auto kept = caches.rows.find(RowKey{session.profile_id, entry.sub.value});
      if (kept == caches.rows.end() || kept->second.stamps.empty()) return true;
    }
  }
  return false;
}

}  // namespace

void refresh_live_model(LiveModelCache& cache, LiveLink& link, std::int64_t now_ms) {
  if (cache.fixture) {
    // The sample plant never changes: one build, under a signature of its own.
    constexpr std::uint64_t fixture_signature = 1;
    if (cache.last_signature == fixture_signature) return;
    cache.model = build_fixture_model(*cache.fixture != 0);
    cache.model.signature = fixture_signature;
    cache.last_signature = fixture_signature;
    ++cache.refresh_count;
    return;
  }
  const auto began = cache.work_began.value_or(std::chrono::steady_clock::now());
  cache.work_began.reset();
  const std::uint64_t signature = live_signature(link, now_ms);
  // A large index held back is made once its time has come, whatever else changed.
  if (cache.caches.index_due && std::chrono::steady_clock::now() >= *cache.caches.index_due)
    cache.last_signature.reset();
  if (link.simulator_page_active) cache.next_tick_ms = (now_ms / simulator_tick_ms + 1) * simulator_tick_ms;
  else cache.next_tick_ms.reset();
  if (cache.last_signature == signature) return;

  // The rows go back to the cache, so the build below changes only those whose item changed,
  // as many as its time allows.
  cache.caches.keep_rows(cache.model.connections);
  cache.caches.rows_pending = false;
  cache.caches.index_due.reset();
  cache.caches.row_deadline = began + row_build_time;
  LiveModel model;
  if (!link.engine.state()) {
    model.message = placeholder_message(link);
  } else {
    link.engine.state()->read([&](const EngineModel& engine, std::uint64_t) {
      LiveBuildInputs in;
      in.message = placeholder_message(link);
      in.sessions = &link.sessions;
      in.engine = &engine;
      in.store = &link.store;
      in.bench_endpoint = link.bench_endpoint;
      in.bench_in_use = link.bench_mode != BenchMode::None;
      in.certificate_making = link.certificate_job && !link.certificate_job->gate->is_open();
      in.clock = {now_ms, std::chrono::steady_clock::now()};
      // Such a build makes only the least rows a build makes; the rest follow in the next frames.
      if (first_rows_of_a_large_list(cache.caches, link.sessions, engine))
        cache.caches.row_deadline = std::chrono::steady_clock::now();
      model = build_live_model(in, cache.caches);
      model.bench = bench_view(link, engine, now_ms);
      model.recent_watch = link.recent_watch;
      model.recordings = link.recordings;
      for (LiveConnection& c : model.connections) {
        for (SubscriptionModel& sub : c.subscriptions) {
          auto label = link.subscription_labels.find({c.id, sub.id});
          if (label != link.subscription_labels.end()) sub.watch_list_path = label->second;
          else sub.watch_list_path.reset();
        }
      }
    });
  }
  cache.caches.row_deadline.reset();
  cache.model = std::move(model);
  cache.model.signature = signature;
  // Rows left for later: the next refresh builds again whatever the signature says.
  if (cache.caches.rows_pending) cache.last_signature.reset();
  else cache.last_signature = signature;
  ++cache.refresh_count;
}

}  // namespace opc::ui
