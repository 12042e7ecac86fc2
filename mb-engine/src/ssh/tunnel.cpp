// SSH tunnels to devices behind a bastion: the secret read off the engine thread, the key
// loaded on a worker, the login and the direct-tcpip channel on a non-blocking libssh
// session awaited on the engine's io_context under one 10 s deadline, and the channel as
// the connection's byte stream.
#include <asio/experimental/as_tuple.hpp>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <chrono>
#include <fmt/format.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "korv/log.hpp"
#include "korv/secrets.hpp"
#include "korv/thread.hpp"
#include "mb/engine/ssh.hpp"
#include "mb/engine/ssh_test.hpp"
#include "ssh/keys.hpp"
#include "task.hpp"

namespace mb::engine {

using asio::experimental::as_tuple;
// Makes an awaited asio operation hand back its error code as a value, so a cancelled wait or a
// refused connect is an ordinary branch here instead of an exception.
constexpr auto use_tuple = as_tuple(asio::use_awaitable);

// Counts from the start of ssh_connect_with_timeout and is shared by key loading, name resolution,
// TCP connect, handshake, login and channel opening. A slow step leaves less time for the later
// ones.
constexpr auto tunnel_deadline = std::chrono::seconds(10);
// Separate from the tunnel deadline, because reading the secret comes first and may wait on the
// credential store. The two can add up: 30 s for the secret, then 10 s for the tunnel.
constexpr auto secret_limit = std::chrono::seconds(30);

// One tunnel's resources, in the order they come to exist: session, socket, duplicate, channel. A
// connect that fails halfway destroys the object with some members unset, so the destructor tests
// each one.
struct SshTunnelStream {
  ssh_session session = nullptr;
  ssh_channel channel = nullptr;
  // The bastion's socket, which this owns and waits on; libssh works on a duplicate.
  std::optional<asio::posix::stream_descriptor> fd;
  // Handed to libssh through SSH_OPTIONS_FD; -1 until the duplicate is made. It refers to the same
  // open socket as `fd`, so readiness seen on one holds for the other.
  int session_fd = -1;

  // The order matters: waits are cancelled, then the channel goes before the session it belongs
  // to, and the session ends while the socket is still open. `fd` itself closes after this body,
  // when the members are destroyed.
  ~SshTunnelStream() {
    if (fd) {
      std::error_code ec;
      fd->cancel(ec);
    }
    if (channel) ssh_channel_free(channel);  // closes it first when still open
    if (session) {
      ssh_disconnect(session);
      ssh_free(session);
    }
    // libssh leaves a descriptor it was given open; whether it closed the duplicate shows in
    // whether that number still names our socket (which stays open until below).
    if (session_fd >= 0 && fd) {
      // Comparing device and inode guards against a reused number. If libssh closed the duplicate,
      // another thread may since have opened something under the same number, and closing it
      // blindly would break that unrelated descriptor.
      struct stat a{}, b{};
      if (::fstat(session_fd, &a) == 0 && ::fstat(fd->native_handle(), &b) == 0 && a.st_dev == b.st_dev &&
          a.st_ino == b.st_ino)
        ::close(session_fd);
    }
  }
};

// Defined here because the header knows SshTunnelStream only as an incomplete type; the delete
// must stand where the destructor is visible.
void SshTunnelClose::operator()(SshTunnelStream* stream) const { delete stream; }

namespace {

// libssh keeps its log level and callback per thread: every thread that calls it routes
// its messages first.
void libssh_log(int priority, const char*, const char* buffer, void*) {
  // libssh numbers its levels upwards from severe to chatty, so "at most WARN" means warnings and
  // anything worse; the rest becomes debug.
  korv::log_foreign(priority <= SSH_LOG_WARN ? korv::Level::warn : korv::Level::debug, "libssh", buffer ? buffer : "");
}
void route_libssh_log() {
  // Makes repeated calls on the same thread cheap. Call it at the top of code that may run on a
  // fresh thread, as the key worker and connect_attempt do.
  thread_local bool routed = false;
  if (routed) return;
  routed = true;
  ssh_init();
  ssh_set_log_callback(&libssh_log);
  ssh_set_log_level(SSH_LOG_WARN);
}

// Waits until the session's socket is ready for what libssh wants next. False when the wait
// was cancelled.
asio::awaitable<bool> wait_session(SshTunnelStream& t) {
  // Asks libssh after the call that returned "again", since that call decides whether unsent
  // output is left. Call this only after such a result, and repeat the libssh call once it returns
  // true.
  const int flags = ssh_get_poll_flags(t.session);
  const bool want_write = (flags & SSH_WRITE_PENDING) != 0;
  // A zero timeout makes this a pure check that does not block the io_context. An error or hang-up
  // on the socket also counts as ready, so the next libssh call gets to run into it and report it.
  pollfd p{t.fd->native_handle(), static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0};
  // Readiness that came before this wait would give the reactor no new edge.
  if (::poll(&p, 1, 0) > 0) co_return true;
  // With output pending the wait is for writability alone; incoming data was covered by the poll
  // above. The error code is folded into the answer: true for ready, false for a wait that ended
  // otherwise.
  auto [ec] = co_await t.fd->async_wait(
      want_write ? asio::posix::stream_descriptor::wait_write : asio::posix::stream_descriptor::wait_read, use_tuple);
  co_return !ec;
}

asio::awaitable<bool> coroutine_cancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

// One connect attempt: what the deadline cancels when it passes.
struct Attempt {
  // Stays set once the deadline has passed. The steps test it through halted() after they resume,
  // because a cancelled operation's own error code does not tell why it ended.
  bool expired = false;
  // These four point at objects living in coroutine frames. Each is set around the operation it
  // can interrupt and set back to null before the object goes away; a pointer left behind would
  // make abort() touch a dead object.
  asio::ip::tcp::resolver* resolver = nullptr;
  asio::ip::tcp::socket* socket = nullptr;
  asio::posix::stream_descriptor* fd = nullptr;
  asio::steady_timer* waiter = nullptr;
  // Runs from the deadline timer while the attempt is suspended in some step. It interrupts
  // whatever is registered at that moment; the step then resumes, sees `expired` and unwinds.
  void abort() {
    expired = true;
    std::error_code ec;
    if (resolver) resolver->cancel();
    // Closed, not just cancelled: async_connect goes on to the next address when one try fails,
    // and a closed socket is what ends the whole sequence.
    if (socket) socket->close(ec);
    if (fd) fd->cancel(ec);
    if (waiter) waiter->cancel();
  }
};

// Whether the deadline passed or the awaiting task was cancelled. (GCC 12 miscompiles a
// co_await inside || or ?:, so each is a statement of its own.)
asio::awaitable<bool> halted(Attempt& a) {
  const bool cancelled = co_await coroutine_cancelled();
  co_return cancelled || a.expired;
}
asio::awaitable<bool> wait_or_halt(Attempt& a, SshTunnelStream& t) {
  // True means stop. The halted() check follows even a successful wait, since the deadline may
  // have passed while the socket became ready.
  const bool ready = co_await wait_session(t);
  const bool stop = co_await halted(a);
  co_return !ready || stop;
}

// A blocking call on a named worker thread, awaited on the io_context without blocking it.
// The worker's answer after the awaiting side gave up is handed to `drop`.
template <class T>
struct WorkerBox {
  // Guards value, failure, done and abandoned, which both threads use. The box is held by
  // shared_ptr from both sides, so whichever finishes last frees it.
  std::mutex lock;
  std::optional<T> value;
  std::optional<std::string> failure;  // the body threw
  bool done = false;
  bool abandoned = false;
  asio::any_io_executor executor;
  asio::steady_timer* waiter = nullptr;  // io_context thread only
};

struct WorkerEnd {
  enum class Kind : std::uint8_t { TimedOut, Cancelled, Failed };
  Kind kind;
  std::string text;
};

// Starts the worker; its answer lands in the box. Kept apart from the awaiting coroutine, so
// that no callable is a coroutine's parameter.
template <class T>
std::shared_ptr<WorkerBox<T>> start_worker(asio::any_io_executor executor, std::string name, std::function<T()> body,
                                           std::function<void(T&)> drop, std::string& spawn_error) {
  // The box must outlive this call and possibly the awaiting coroutine too: the thread is detached
  // and a blocking body cannot be interrupted, so it may finish long after the wait was given up.
  auto box = std::make_shared<WorkerBox<T>>();
  box->executor = executor;
  auto thread = korv::spawn_thread(std::move(name), [box, body = std::move(body), drop = std::move(drop)]() mutable {
    std::optional<T> value;
    std::optional<std::string> failure;
    try {
      // Exceptions are caught here because one that escaped a thread's function would end the
      // process. They become the `failure` text, which await_worker returns as
      // WorkerEnd::Kind::Failed.
      value.emplace(body());
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "the worker failed";
    }
    // Destroys the callable, and what it captured, on this thread before the answer is published,
    // so a captured passphrase or secret source is not held while the lock is waited for.
    body = nullptr;
    std::lock_guard lock(box->lock);
    // Nobody will collect the answer any more. `drop` gets it instead, which for a secret means
    // wiping it, and the awaiting side is not woken.
    if (box->abandoned) {
      if (value) drop(*value);
      return;
    }
    box->value = std::move(value);
    box->failure = std::move(failure);
    box->done = true;
    // The timer is not thread-safe, so it is cancelled on the executor and not from this thread.
    // `waiter` may be null by then, when the awaiting side has already left.
    asio::post(box->executor, [box] {
      if (box->waiter) box->waiter->cancel();
    });
  });
  if (!thread) {
    // A null result paired with this text is the one failure reported here; errors of the body
    // itself arrive later through the box.
    spawn_error = thread.error().message();
    return nullptr;
  }
  thread->detach();
  return box;
}

// Awaits the worker's answer for at most `limit`; the attempt's deadline also ends the wait.
template <class T>
asio::awaitable<std::variant<T, WorkerEnd>> await_worker(std::shared_ptr<WorkerBox<T>> box,
                                                         std::chrono::steady_clock::duration limit, Attempt* attempt) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer waiter(executor);
  // The timer doubles as the wake-up signal: it runs out at the limit, or is cancelled early by
  // the worker's posted handler or by Attempt::abort().
  waiter.expires_after(limit);
  // Declared after the timer, so it is destroyed before it and no pointer to a dead timer remains
  // in the box or the attempt. It also runs when an exception leaves the coroutine. The lock taken
  // further down is released earlier still, so locking again here does not deadlock.
  struct Release {
    WorkerBox<T>& box;
    Attempt* attempt;
    ~Release() {
      box.waiter = nullptr;
      if (attempt) attempt->waiter = nullptr;
      std::lock_guard lock(box.lock);
      box.abandoned = true;
    }
  } release{*box, attempt};
  bool done = false;
  {
    // Reading `done` and setting `waiter` cannot miss the wake-up. If the worker finishes right
    // after this block, its handler is only posted, and it runs on the io_context once this
    // coroutine has suspended in the wait.
    std::lock_guard lock(box->lock);
    done = box->done;
    box->waiter = &waiter;
  }
  if (attempt) attempt->waiter = &waiter;
  // The timer's result is ignored, since a cancelled timer may mean an answer, a passed deadline
  // or a cancelled task. What follows looks at the state itself.
  if (!done) co_await waiter.async_wait(use_tuple);
  bool cancelled = co_await coroutine_cancelled();
  if (attempt && attempt->expired) cancelled = true;
  std::lock_guard lock(box->lock);
  // The order of these tests sets the precedence: an answer beats a failure, a failure beats
  // cancellation, and a timeout is what remains. A value can therefore come back although the
  // attempt has expired, which is why the callers check for that themselves.
  if (box->value) {
    T v = std::move(*box->value);
    box->value.reset();
    co_return v;
  }
  if (box->failure) co_return WorkerEnd{WorkerEnd::Kind::Failed, *box->failure};
  if (cancelled) co_return WorkerEnd{WorkerEnd::Kind::Cancelled, "cancelled"};
  co_return WorkerEnd{WorkerEnd::Kind::TimedOut, "timed out"};
}

// Wipes on every way out of the scope, early co_return and exceptions included. It holds a
// reference, so the optional must be declared before it; one that was already reset is left alone.
struct Wipe {
  std::optional<std::string>& secret;
  ~Wipe() {
    if (secret) korv::wipe_secret(*secret);
  }
};

using TunnelResult = std::expected<SshTunnel, TransportError>;
using LoadedKey = std::expected<SshKey, TransportError>;
using SecretAnswer = std::expected<std::optional<std::string>, std::string>;

// The workers' bodies are plain callables: GCC 12 mishandles lambdas that capture a
// coroutine's locals.
struct LoadKeyJob {
  // Owns copies of path and passphrase, because the worker may still be using them after the
  // coroutine that started it is gone.
  std::string path;
  std::optional<std::string> passphrase;
  LoadedKey operator()() {
    route_libssh_log();
    Wipe w{passphrase};
    return load_private_key(path, passphrase);
  }
};
struct ReadSecretJob {
  std::shared_ptr<ModbusSecretSource> source;
  std::string id;
  SshSecretKind which;
  SecretAnswer operator()() { return source->ssh_secret(id, which); }
};
// Nothing needs wiping by hand: a late key is destroyed with the worker's local value.
void drop_key(LoadedKey&) {}
void drop_secret(SecretAnswer& late) {
  // Two levels are tested: the read may have failed, or it may have succeeded with no secret
  // stored.
  if (late && *late) korv::wipe_secret(**late);
}

TransportError unreachable(const std::string& label, const std::string& device_host, std::uint16_t device_port,
                           const std::string& why) {
  return TransportError{fmt::format("the bastion {} could not reach {}:{}: {}", label, device_host, device_port, why),
                        "The device address is resolved and dialled by the bastion: use the address it sees."};
}

TransportError error(std::string message, std::optional<std::string> hint = std::nullopt) {
  return TransportError{std::move(message), std::move(hint)};
}

// The failure of a socket step on the way to the bastion, of the kind its error code means.
TransportError socket_error(const std::string& label, const std::error_code& ec) {
  return TransportError{fmt::format("SSH {}: {}", label, ec.message()), std::nullopt, failure_kind_of(ec)};
}

// The names an attempt's messages use, and its answer once it was stopped.
struct AttemptNames {
  std::string label;  // the bastion, host:port
  std::string login;  // user@host:port
  // Returned by a step that finds the attempt halted. When the deadline was the cause,
  // ssh_connect_with_timeout replaces this text with its "no answer" message.
  TransportError stopped;
};

// The credential, before any traffic: a saved password, or the key loaded on a worker (its
// passphrase handed over and wiped here). An empty key for a password.
asio::awaitable<std::expected<SshKey, TransportError>> load_credential(Attempt& attempt,
                                                                       std::optional<std::string>& secret,
                                                                       const SshProfile& profile,
                                                                       const AttemptNames& names) {
  // Fails before any connection is made if the password is missing. authenticate() relies on this
  // check: it dereferences `secret` for password logins without testing it again.
  if (profile.auth.kind == SshAuth::Kind::Password) {
    if (!secret)
      co_return std::unexpected(error(fmt::format("no SSH password saved for {}", names.login),
                                      "Edit the connection and enter the SSH password again."));
    co_return SshKey{};
  }
  // The job takes its own copy of the passphrase, so this side's can be wiped at once. An
  // encrypted key thus leaves `secret` empty for the rest of the attempt.
  LoadKeyJob job{profile.auth.path, secret};
  if (secret) korv::wipe_secret(*secret);
  secret.reset();
  std::string spawn_error;
  auto key_executor = co_await asio::this_coro::executor;
  auto box = start_worker<LoadedKey>(key_executor, "mb-ssh-key", std::move(job), &drop_key, spawn_error);
  if (!box)
    co_return std::unexpected(error(fmt::format("failed to load private key: {}", spawn_error),
                                    "Key file: " + expand_key_path(profile.auth.path)));
  // One second longer than the deadline, 11 s against 10 s, so a slow load is ended by the
  // attempt's deadline and reported as such, not as a key that failed to load.
  auto loaded = co_await await_worker<LoadedKey>(box, tunnel_deadline + std::chrono::seconds(1), &attempt);
  if (co_await halted(attempt)) co_return std::unexpected(names.stopped);
  if (auto* end = std::get_if<WorkerEnd>(&loaded))
    co_return std::unexpected(error(fmt::format("failed to load private key: {}", end->text),
                                    "Key file: " + expand_key_path(profile.auth.path)));
  co_return std::move(std::get<LoadedKey>(loaded));
}

// TCP to the bastion: every resolved address in turn.
asio::awaitable<std::expected<asio::ip::tcp::socket, TransportError>> dial_bastion(Attempt& attempt,
                                                                                   const SshProfile& profile,
                                                                                   const AttemptNames& names) {
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::resolver resolver(executor);
  asio::ip::tcp::socket socket(executor);
  attempt.resolver = &resolver;
  auto [rec, results] = co_await resolver.async_resolve(profile.host, std::to_string(profile.port), use_tuple);
  attempt.resolver = nullptr;
  // Tested before `rec`, because aborting the resolver also surfaces as an error code and would
  // otherwise be reported as a failed lookup. The connect below keeps the same order.
  if (co_await halted(attempt)) co_return std::unexpected(names.stopped);
  if (rec) co_return std::unexpected(socket_error(names.label, rec));
  if (results.empty())
    co_return std::unexpected(error(fmt::format("SSH {}: the name resolves to no address", names.label)));
  attempt.socket = &socket;
  auto [cec, ep] = co_await asio::async_connect(socket, results, use_tuple);
  attempt.socket = nullptr;
  if (co_await halted(attempt)) co_return std::unexpected(names.stopped);
  if (cec) co_return std::unexpected(socket_error(names.label, cec));
  std::error_code nec;
  // Lets small writes go out at once instead of being held back to be merged. A failure here is
  // ignored, as the connection works without it.
  socket.set_option(asio::ip::tcp::no_delay(true), nec);
  co_return std::move(socket);
}

// The session on the bastion's socket, which it takes over: non-blocking, and with no
// ssh_config, no known_hosts of OpenSSH's and no agent.
std::expected<SshTunnel, TransportError> open_session(asio::ip::tcp::socket& socket, const SshProfile& profile,
                                                      const std::string& label) {
  SshTunnel t(new SshTunnelStream);
  t->session = ssh_new();
  if (!t->session) return std::unexpected(error(fmt::format("SSH {}: could not create a session", label)));
  // From here the descriptor belongs to no asio object until assign() succeeds. That is why the
  // failure branch closes it by hand and then empties `fd`.
  const int raw_fd = socket.release();
  t->fd.emplace(socket.get_executor());
  std::error_code aec;
  t->fd->assign(raw_fd, aec);
  if (aec) {
    ::close(raw_fd);
    t->fd.reset();
    return std::unexpected(socket_error(label, aec));
  }
  // The duplicate separates ownership: libssh may close its number while asio's descriptor stays
  // registered with the reactor. Close-on-exec keeps it out of child processes.
  t->session_fd = ::fcntl(raw_fd, F_DUPFD_CLOEXEC, 0);
  if (t->session_fd < 0) return std::unexpected(socket_error(label, std::error_code(errno, std::generic_category())));
  const bool off = false;
  const unsigned int port = profile.port;
  const int verbosity = SSH_LOG_WARN;
  // With a descriptor given, libssh does not dial by itself. Host and port are still set for the
  // session, but the TCP connection is the one dial_bastion made.
  ssh_options_set(t->session, SSH_OPTIONS_FD, &t->session_fd);
  ssh_options_set(t->session, SSH_OPTIONS_PROCESS_CONFIG, &off);
  ssh_options_set(t->session, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
  ssh_options_set(t->session, SSH_OPTIONS_HOST, profile.host.c_str());
  ssh_options_set(t->session, SSH_OPTIONS_PORT, &port);
  ssh_options_set(t->session, SSH_OPTIONS_USER, profile.user.c_str());
  // Keeps libssh's own known-hosts lookup empty; the host key is judged in handshake() against the
  // engine's file instead.
  ssh_options_set(t->session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  ssh_options_set(t->session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  // rsa-sha2-512 left out: libssh signs with it whenever it is allowed and offered.
  ssh_options_set(t->session, SSH_OPTIONS_PUBLICKEY_ACCEPTED_TYPES,
                  "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,"
                  "sk-ssh-ed25519@openssh.com,sk-ecdsa-sha2-nistp256@openssh.com,rsa-sha2-256");
  // From now on libssh calls return an "again" code instead of waiting, and the loops in
  // handshake, authenticate and open_forward depend on that.
  ssh_set_blocking(t->session, 0);
  return t;
}

// The SSH handshake, then the host key judged against the pinned ones before any
// authentication.
asio::awaitable<std::expected<void, TransportError>> handshake(Attempt& attempt, SshTunnelStream& t,
                                                               const std::string& known_hosts_path,
                                                               const AttemptNames& names) {
  std::optional<std::string> handshake_error;
  for (;;) {
    // Non-blocking, so the call is repeated until it stops answering SSH_AGAIN; libssh keeps its
    // progress in the session and continues where it left off.
    int rc = ssh_connect(t.session);
    if (rc == SSH_OK) break;
    if (rc == SSH_AGAIN) {
      if (co_await wait_or_halt(attempt, t)) co_return std::unexpected(names.stopped);
      continue;
    }
    // Kept rather than returned, so that host_key_outcome can weigh it together with the verdict.
    // The text is copied because libssh's buffer belongs to the session.
    handshake_error = ssh_get_error(t.session);
    break;
  }
  if (co_await halted(attempt)) co_return std::unexpected(names.stopped);

  auto slot = std::make_shared<HostKeyVerdictSlot>();
  BastionHandler handler{known_hosts_path, names.label, slot};
  if (!handshake_error) {
    ssh_key server_key = nullptr;
    // If the key cannot be fetched, no check runs and the slot keeps its initial verdict, which is
    // then what host_key_outcome receives.
    if (ssh_get_server_publickey(t.session, &server_key) == SSH_OK) {
      check_bastion_host_key(handler, server_key);
      ssh_key_free(server_key);
    }
  }
  HostKeyVerdict verdict;
  {
    std::lock_guard lock(slot->lock);
    verdict = slot->verdict;
  }
  co_return host_key_outcome(verdict, handshake_error, names.label, known_hosts_path);
}

// One authentication with the profile's method; the password and the key are dropped after it.
asio::awaitable<std::expected<void, TransportError>> authenticate(Attempt& attempt, SshTunnelStream& t,
                                                                  std::optional<std::string>& secret, SshKey& key,
                                                                  const SshProfile& profile,
                                                                  const AttemptNames& names) {
  const bool by_password = profile.auth.kind == SshAuth::Kind::Password;
  int auth = SSH_AUTH_ERROR;
  for (;;) {
    // The null user name makes libssh use the one set with SSH_OPTIONS_USER. The secret and the
    // key must stay alive through the whole loop, as each repeat passes them again.
    auth = by_password ? ssh_userauth_password(t.session, nullptr, secret->c_str())
                       : ssh_userauth_publickey(t.session, nullptr, key.get());
    if (auth != SSH_AUTH_AGAIN) break;
    if (co_await wait_or_halt(attempt, t)) co_return std::unexpected(names.stopped);
  }
  if (secret) {
    korv::wipe_secret(*secret);
    secret.reset();
  }
  key.reset();
  // An error means the exchange itself broke, so libssh's text is shown. Any other result but
  // success, a partial one that asks for a further method included, counts as a refused login.
  if (auth == SSH_AUTH_ERROR)
    co_return std::unexpected(error(fmt::format("SSH {}: {}", names.label, ssh_get_error(t.session))));
  if (auth != SSH_AUTH_SUCCESS)
    co_return std::unexpected(error(fmt::format("SSH authentication failed for {}", names.login),
                                    by_password ? "Check the SSH user and password."
                                                : "Check the SSH user, and that the bastion accepts this key."));
  co_return std::expected<void, TransportError>();
}

// The channel to the device, dialled by the bastion.
asio::awaitable<std::expected<void, TransportError>> open_forward(Attempt& attempt, SshTunnelStream& t,
                                                                  const std::string& device_host,
                                                                  std::uint16_t device_port,
                                                                  const AttemptNames& names) {
  // Stored in the stream straight away, so a failure or a halt below leaves the channel to the
  // stream's destructor.
  t.channel = ssh_channel_new(t.session);
  if (!t.channel)
    co_return std::unexpected(unreachable(names.label, device_host, device_port, ssh_get_error(t.session)));
  for (;;) {
    // The last address and port name the originator, which the protocol sends along as
    // information; nothing is bound or listened on locally.
    int rc = ssh_channel_open_forward(t.channel, device_host.c_str(), device_port, "127.0.0.1", 0);
    if (rc == SSH_OK) break;
    if (rc == SSH_AGAIN) {
      if (co_await wait_or_halt(attempt, t)) co_return std::unexpected(names.stopped);
      continue;
    }
    co_return std::unexpected(unreachable(names.label, device_host, device_port, ssh_get_error(t.session)));
  }
  co_return std::expected<void, TransportError>();
}

asio::awaitable<TunnelResult> connect_attempt(Attempt& attempt, std::optional<std::string>& secret,
                                              const SshProfile& profile, const std::string& device_host,
                                              std::uint16_t device_port, const std::string& known_hosts_path) {
  route_libssh_log();
  Wipe wipe{secret};
  const std::string label = bastion_label(profile.host, profile.port);
  const AttemptNames names{label, profile.user + "@" + label, error(fmt::format("SSH {}: cancelled", label))};

  // Done before dialling, so a missing password or an unreadable key fails without contacting the
  // bastion.
  auto key = co_await load_credential(attempt, secret, profile, names);
  if (!key) co_return std::unexpected(key.error());
  auto socket = co_await dial_bastion(attempt, profile, names);
  if (!socket) co_return std::unexpected(socket.error());
  auto opened = open_session(*socket, profile, label);
  if (!opened) co_return std::unexpected(opened.error());
  SshTunnel t = std::move(*opened);
  // Registers the socket with the attempt, so the deadline can interrupt a wait in any of the
  // three steps below.
  attempt.fd = &*t->fd;
  // Declared after `t` and so destroyed before it: the attempt forgets the descriptor before a
  // failed tunnel closes it. On success it also keeps a later abort from reaching the tunnel's
  // socket.
  struct ForgetFd {
    Attempt& a;
    ~ForgetFd() { a.fd = nullptr; }
  } forget_fd{attempt};

  const auto shaken = co_await handshake(attempt, *t, known_hosts_path, names);
  if (!shaken) co_return std::unexpected(shaken.error());
  const auto logged_in = co_await authenticate(attempt, *t, secret, *key, profile, names);
  if (!logged_in) co_return std::unexpected(logged_in.error());
  const auto forwarded = co_await open_forward(attempt, *t, device_host, device_port, names);
  if (!forwarded) co_return std::unexpected(forwarded.error());
  co_return TunnelResult(std::move(t));
}

}  // namespace

asio::awaitable<std::expected<SshTunnel, TransportError>> ssh_connect_with_timeout(
    std::optional<std::string> secret, const SshProfile& profile, const std::string& device_host,
    std::uint16_t device_port, const std::string& known_hosts_path) {
  Wipe wipe{secret};
  auto attempt = std::make_shared<Attempt>();
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer deadline(executor);
  deadline.expires_after(tunnel_deadline);
  std::weak_ptr<Attempt> weak = attempt;
  // The handler holds a weak pointer because it can still be queued when this coroutine has ended;
  // by then there may be nothing left to abort.
  deadline.async_wait([weak](std::error_code ec) {
    if (ec) return;
    if (auto a = weak.lock()) a->abort();
  });
  auto result = co_await connect_attempt(*attempt, secret, profile, device_host, device_port, known_hosts_path);
  deadline.cancel();
  // Checked before the result, so a passed deadline wins over whatever the attempt returned. Even
  // a tunnel that was completed at the last moment is given up and closed.
  if (attempt->expired)
    co_return std::unexpected(error(
        fmt::format("SSH {}: no answer in {} s", bastion_label(profile.host, profile.port), tunnel_deadline.count()),
        "Check the bastion's address and that this network can reach it."));
  co_return result;
}

// Takes its parameters by value because a coroutine's reference parameters may dangle once it
// suspends; these copies live in its frame and the inner call refers to them. The opened tunnel is
// closed again on return.
asio::awaitable<std::expected<void, TransportError>> test_ssh_tunnel(std::optional<std::string> secret,
                                                                     SshProfile profile, std::string device_host,
                                                                     std::uint16_t device_port,
                                                                     std::string known_hosts_path) {
  auto r = co_await ssh_connect_with_timeout(std::move(secret), profile, device_host, device_port, known_hosts_path);
  if (!r) co_return std::unexpected(r.error());
  co_return std::expected<void, TransportError>();
}

asio::awaitable<std::expected<std::unique_ptr<ByteStream>, TransportError>> open_tunnel_transport(
    ConnectionTask& task, const SshProfile& bastion, const std::string& host, std::uint16_t port) {
  if (task.ssh.known_hosts_path.empty())
    co_return std::unexpected(error("SSH tunnels are not set up in this engine (no known-hosts file)"));
  std::optional<std::string> secret;
  // Without a secret source `secret` stays empty, which suits an unencrypted key; a password login
  // then fails in load_credential.
  if (auto source = task.ssh.secrets) {
    const auto which = bastion.auth.kind == SshAuth::Kind::Key ? SshSecretKind::KeyPassphrase : SshSecretKind::Password;
    std::string spawn_error;
    auto box = start_worker<SecretAnswer>(task.io.get_executor(), "mb-ssh-secret", ReadSecretJob{source, task.id, which},
                                          &drop_secret, spawn_error);
    if (!box) co_return std::unexpected(error("reading the SSH secret: " + spawn_error));
    // No attempt is passed, since the tunnel's deadline has not started yet. The 30 s limit alone
    // bounds this wait.
    auto answer = co_await await_worker<SecretAnswer>(box, secret_limit, nullptr);
    // Comes first because await_worker may return a value although the task was cancelled
    // meanwhile.
    if (task.cancelled) co_return std::unexpected(error("cancelled"));
    if (auto* end = std::get_if<WorkerEnd>(&answer)) {
      if (end->kind == WorkerEnd::Kind::TimedOut)
        co_return std::unexpected(error("could not read the SSH secret: the secret store did not open",
                                        "The OS credential store refused; unlock it and connect again."));
      co_return std::unexpected(error("reading the SSH secret: " + end->text));
    }
    auto& got = std::get<SecretAnswer>(answer);
    if (!got)
      co_return std::unexpected(error("could not read the SSH secret: " + got.error(),
                                      "The OS credential store refused; unlock it and connect again."));
    secret = std::move(*got);
  }
  auto tunnel = co_await ssh_connect_with_timeout(std::move(secret), bastion, host, port, task.ssh.known_hosts_path);
  if (!tunnel) co_return std::unexpected(tunnel.error());
  co_return std::make_unique<ByteStream>(std::move(*tunnel));
}

// ---- the channel as a byte stream -----------------------------------------------------------

asio::awaitable<std::tuple<std::error_code, std::size_t>> tunnel_read_some(SshTunnelStream& t, asio::mutable_buffer buf) {
  for (;;) {
    // Caps one read at 1 MiB (1,048,576 bytes), which also fits the 32-bit count libssh takes. A 3
    // MiB buffer is thus filled by several calls.
    const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(buf.size(), 1u << 20));
    int n = ssh_channel_read_nonblocking(t.channel, buf.data(), want, 0);
    if (n > 0) co_return std::tuple<std::error_code, std::size_t>(std::error_code{}, static_cast<std::size_t>(n));
    // Reached only when nothing was read, so data that arrived before the end of the stream is
    // delivered first. The end is tested before SSH_ERROR, so a closed channel reads as eof and
    // not as a reset.
    if (n == SSH_EOF || ssh_channel_is_eof(t.channel) || ssh_channel_is_closed(t.channel))
      co_return std::tuple<std::error_code, std::size_t>(asio::error::eof, 0);
    if (n == SSH_ERROR) co_return std::tuple<std::error_code, std::size_t>(asio::error::connection_reset, 0);
    const bool ready = co_await wait_session(t);
    if (!ready) co_return std::tuple<std::error_code, std::size_t>(asio::error::operation_aborted, 0);
  }
}

asio::awaitable<std::error_code> tunnel_write_all(SshTunnelStream& t, asio::const_buffer buf) {
  const auto* data = static_cast<const char*>(buf.data());
  std::size_t left = buf.size();
  while (left > 0) {
    // May accept less than offered, as the channel's window limits it. With 100 bytes left and 60
    // taken, the next round starts 60 bytes further on and offers 40.
    int n = ssh_channel_write(t.channel, data, static_cast<std::uint32_t>(std::min<std::size_t>(left, 1u << 20)));
    if (n == SSH_ERROR) co_return asio::error::connection_reset;
    data += n;
    left -= static_cast<std::size_t>(n);
    // Nothing accepted means the peer's window is full; waiting on the socket lets its window
    // update come in before the next try.
    if (n == 0) {
      const bool ready = co_await wait_session(t);
      if (!ready) co_return asio::error::operation_aborted;
    }
  }
  for (;;) {
    // Accepted bytes may still sit in libssh's output buffer. With a zero timeout this sends what
    // the socket takes now, and the loop returns success only once the buffer is empty.
    int rc = ssh_blocking_flush(t.session, 0);
    if (rc == SSH_OK) co_return std::error_code{};
    if (rc == SSH_ERROR) co_return asio::error::connection_reset;
    auto [ec] = co_await t.fd->async_wait(asio::posix::stream_descriptor::wait_write, use_tuple);
    if (ec) co_return ec;
  }
}

std::size_t tunnel_available(SshTunnelStream& t) {
  int n = ssh_channel_poll(t.channel, 0);
  // An error or end of file comes out as 0, the same as "nothing yet"; tunnel_read_some is where
  // the two are told apart.
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t tunnel_read_ready(SshTunnelStream& t, asio::mutable_buffer buf) {
  if (buf.size() == 0) return 0;
  const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(buf.size(), 1u << 20));
  // Never waits, and like tunnel_available turns errors and end of file into 0. A caller that gets
  // 0 must go on to tunnel_read_some to learn the reason.
  int n = ssh_channel_read_nonblocking(t.channel, buf.data(), want, 0);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void tunnel_cancel(SshTunnelStream& t) {
  std::error_code ec;
  // Ends waits that are pending now and leaves no mark behind: a read or write started afterwards
  // waits as usual.
  if (t.fd) t.fd->cancel(ec);
}

void tunnel_shutdown(SshTunnelStream& t) {
  // Ends the sending direction alone; the peer may still send, and the channel itself is closed
  // when the stream is destroyed.
  if (t.channel) ssh_channel_send_eof(t.channel);
}

}  // namespace mb::engine
