// The keychain over libsecret.
#include "platform/keychain.hpp"

#include <mutex>
#include <string>

#include <sys/stat.h>

#include <libsecret/secret.h>

#include "korv/log.hpp"

namespace platform {
namespace {

constexpr std::string_view log_target = "korvel::secrets";
// The timeout text in probe_service spells this value out as 5 s, so change both together.
constexpr guint probe_timeout_ms = 5000;

// The schema is a function-local static, so the returned pointer stays valid for the life of the
// program. Read, write and delete all pass it with the same two attributes, which is how they
// reach the same item.
const SecretSchema* schema() {
  // SECRET_SCHEMA_DONT_MATCH_NAME: items that other tools made with the same attributes
  // (secret-tool store) are found too.
  static const SecretSchema value = {
      "com.hollowmere.korvel",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  return &value;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

// Takes ownership of the error: the message is copied first, then the GError is freed, so the
// caller must not touch the pointer afterwards. The fallback is used both for a null error and for
// an error without a message.
std::string take_error(GError* error, std::string_view fallback) {
  if (error == nullptr) return std::string(fallback);
  std::string text = error->message != nullptr ? error->message : std::string(fallback);
  g_error_free(error);
  return text;
}

// GLib's messages go to our logger under "glib::" + the domain.
GLogWriterOutput glib_writer(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  std::string_view domain = "glib";
  std::string_view message;
  for (gsize i = 0; i < n_fields; ++i) {
    const std::string_view key = fields[i].key;
    if (fields[i].value == nullptr) continue;
    // GLib marks a zero-terminated string with a negative length; any other length is exact, and
    // such a value need not end in a zero byte.
    if (fields[i].length >= 0) {
      const std::string_view value(static_cast<const char*>(fields[i].value), static_cast<std::size_t>(fields[i].length));
      if (key == "GLIB_DOMAIN") domain = value;
      if (key == "MESSAGE") message = value;
    } else {
      const std::string_view value(static_cast<const char*>(fields[i].value));
      if (key == "GLIB_DOMAIN") domain = value;
      if (key == "MESSAGE") message = value;
    }
  }
  // Debug is the starting value, so it stays for G_LOG_LEVEL_DEBUG and for custom levels that
  // match no branch below.
  korv::Level ours = korv::Level::debug;
  // The level is a set of flags that can also carry the fatal or recursion bit, so it is tested
  // with masks and not compared for equality.
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) {
    ours = korv::Level::error;
  } else if (level & G_LOG_LEVEL_WARNING) {
    ours = korv::Level::warn;
  } else if (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) {
    ours = korv::Level::info;
  }
  // A message without a GLIB_DOMAIN field keeps the default domain and is logged under
  // "glib::glib".
  const std::string target = "glib::" + std::string(domain);
  korv::log_foreign(ours, target, message);
  return G_LOG_WRITER_HANDLED;
}

// GLib allows its writer function to be set only once per process, so the call sits behind a once
// flag.
void route_glib_messages() {
  static std::once_flag once;
  std::call_once(once, [] { g_log_set_writer_func(glib_writer, nullptr, nullptr); });
}

// Opens a session with the secret service on a private main context, giving up after the
// timeout. Unlocking is never asked for.
std::expected<void, std::string> probe_service() {
  // Both callbacks below get a pointer to this struct on the stack. The function must therefore
  // not return before the service call has finished, which is why the loop waits for `done` even
  // after a timeout.
  struct Probe {
    GMainContext* context = nullptr;
    GCancellable* cancellable = nullptr;
    SecretService* service = nullptr;
    GError* error = nullptr;
    bool done = false;
    bool timed_out = false;
  } probe;
  probe.context = g_main_context_new();
  probe.cancellable = g_cancellable_new();
  // Must come before secret_service_get: an async call delivers its result to the context that is
  // the thread's default when the call starts. With the private context in place, only the loop
  // below can run the callback, and the program's main loop is not needed.
  g_main_context_push_thread_default(probe.context);

  secret_service_get(
      SECRET_SERVICE_OPEN_SESSION, probe.cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Probe*>(data);
        p->service = secret_service_get_finish(result, &p->error);
        p->done = true;
      },
      &probe);

  GSource* timer = g_timeout_source_new(probe_timeout_ms);
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Probe*>(data);
        // The timer does not set `done`. It cancels the call, the cancelled call still runs its
        // own callback, and that callback ends the loop. On a timeout the loop thus ends slightly
        // after the timer fires.
        p->timed_out = true;
        g_cancellable_cancel(p->cancellable);
        return G_SOURCE_REMOVE;
      },
      &probe, nullptr);
  // The timer has to be attached to the private context by hand; g_timeout_add would put it on the
  // global default context, which this loop does not run.
  g_source_attach(timer, probe.context);

  while (!probe.done) g_main_context_iteration(probe.context, TRUE);

  // Destroying the source is also fine when it has already fired and removed itself; the unref
  // then drops the reference that g_timeout_source_new gave us.
  g_source_destroy(timer);
  g_source_unref(timer);
  g_main_context_pop_thread_default(probe.context);
  g_object_unref(probe.cancellable);

  std::expected<void, std::string> outcome;
  // The service pointer decides, not the timer: if the answer arrived just as the timer fired, the
  // probe still counts as a success.
  if (probe.service == nullptr) {
    if (probe.timed_out) {
      // After a timeout the error only says that the call was cancelled, so it is dropped for a
      // text that gives the real reason.
      if (probe.error != nullptr) g_error_free(probe.error);
      outcome = std::unexpected(std::string("the secret service did not answer within 5 s"));
    } else {
      outcome = std::unexpected(take_error(probe.error, "the secret service cannot be reached"));
    }
  } else {
    if (probe.error != nullptr) g_error_free(probe.error);
    // The bus connection is shared; losing the bus must not end the program.
    if (GDBusConnection* connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(probe.service))) {
      // GLib's shared bus connections end the process by default when the bus closes them.
      g_dbus_connection_set_exit_on_close(connection, FALSE);
    }
    // Only reachability was being tested, so our reference to the service is given back.
    g_object_unref(probe.service);
  }
  // Finish whatever the cancelled call left queued before the context goes.
  while (g_main_context_iteration(probe.context, FALSE)) {
  }
  g_main_context_unref(probe.context);
  return outcome;
}

// Logs the key and the error text only; the stored value is not passed in and so cannot end up in
// the log.
void warn_failed(std::string_view operation, std::string_view key, const std::string& error) {
  korv::log_warn(log_target, fmt::format("keychain {} failed: {}", operation, error), {{"key", key}});
}

}  // namespace

// Looks for a session bus without connecting to one, so that the probe is not tried where there is
// none. A non-empty address is taken at its word; whether something answers there is left to
// probe_service.
std::expected<void, std::string> check_session_bus(const korv::EnvLookup& env) {
  if (auto address = env("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty()) {
    // GLib would start a bus for an "autolaunch:" address (through X11); never let it.
    if (address->rfind("autolaunch:", 0) != 0) return {};
  }
  // The usual place of the user's bus socket: with XDG_RUNTIME_DIR=/run/user/1000 this tests
  // /run/user/1000/bus. The path must be a socket; an ordinary file of that name does not count.
  if (auto runtime = env("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    const std::string socket_path = *runtime + "/bus";
    struct stat st {};
    if (::stat(socket_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return {};
  }
  return std::unexpected(std::string("no D-Bus session bus"));
}

// Does the work on the first call and hands every later caller the stored answer, so a failure
// also stays until the program restarts. Callers that arrive during the first call wait in
// call_once, up to the probe's timeout.
std::expected<void, std::string> setup_keychain() {
  static std::once_flag once;
  static std::expected<void, std::string> answer;
  std::call_once(once, [] {
    // Comes first so that GLib messages raised during the probe already reach our logger.
    route_glib_messages();
    answer = check_session_bus(korv::getenv_string);
    // `answer` holds the bus check's result here; the service is probed only when that check
    // passed.
    if (answer) answer = probe_service();
  });
  return answer;
}

// Has three outcomes: the value, an empty optional when no such item exists, and an error text.
// Callers must keep the last two apart, since a failed lookup does not mean that the item is
// missing.
std::expected<std::optional<std::string>, std::string> Keychain::read(std::string_view key) {
  // A string_view need not end in a zero byte, but libsecret takes attributes as C strings, so the
  // key is copied.
  const std::string user(key);
  GError* error = nullptr;
  SecretValue* found = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service",
                                                          keychain_service.data(), "username", user.c_str(), nullptr);
  if (error != nullptr) {
    if (found != nullptr) secret_value_unref(found);
    std::string text = take_error(error, "the keychain failed");
    warn_failed("read", key, text);
    return std::unexpected(std::move(text));
  }
  if (found == nullptr) return std::optional<std::string>{};
  gsize length = 0;
  const gchar* bytes = secret_value_get(found, &length);
  // The bytes belong to `found`, so they are copied by length before the unref below; a zero byte
  // inside the value survives.
  std::optional<std::string> value{std::string(bytes, length)};
  secret_value_unref(found);  // wipes libsecret's copy
  return value;
}

// Stores the value in the default collection. libsecret replaces an item that has the same
// attributes, so writing a key again updates it and leaves no duplicate.
std::expected<void, std::string> Keychain::write(std::string_view key, std::string_view value) {
  const std::string user(key);
  const std::string label = "Korvel " + user;
  // The value goes by length, so a zero byte inside it is kept too.
  SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret, nullptr, &error,
                                        "service", keychain_service.data(), "username", user.c_str(), nullptr);
  // Released before the result is looked at, so the success and failure paths both drop our
  // reference.
  secret_value_unref(secret);
  // A refusal may come without a GError; take_error then supplies the fallback text.
  if (!stored || error != nullptr) {
    std::string message = take_error(error, "the keychain refused the item");
    warn_failed("write", key, message);
    return std::unexpected(std::move(message));
  }
  return {};
}

std::expected<void, std::string> Keychain::delete_(std::string_view key) {
  const std::string user(key);
  GError* error = nullptr;
  // FALSE without an error: there was no such item, which is a success.
  (void)secret_password_clear_sync(schema(), nullptr, &error, "service", keychain_service.data(), "username",
                                   user.c_str(), nullptr);
  // Only the error decides, because the return value cannot tell a missing item from a failure.
  if (error != nullptr) {
    std::string message = take_error(error, "the keychain failed");
    warn_failed("delete", key, message);
    return std::unexpected(std::move(message));
  }
  return {};
}

}  // namespace platform
