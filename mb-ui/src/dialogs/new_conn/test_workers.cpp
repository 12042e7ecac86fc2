// The serial and TCP connection tests and the footer's start of a test.
#include "dialogs/new_conn/test_workers.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "korv/text/whole_number.hpp"
#include "mb/engine/failure_kind.hpp"
#include "dialogs/new_conn/save.hpp"
#include "dialogs/new_conn/validate.hpp"
#include "views/recordings/recordings.hpp"

namespace mb::engine {
// The engine's raw line settings (termios2), so the test opens a port exactly as a connection.
int configure_serial_line(int fd, const LineSettings& line);
}  // namespace mb::engine

namespace mb::ui {
namespace {

using korv::text::trim_white_space;

PortOpenError system_error(int err) { return PortOpenError{err, std::strerror(err)}; }

// Whether the line's framing is what the port now has; a driver may drop what it cannot do
// (a pty drops parity) without failing the set, which the test reports as the set's failure.
bool framing_took(int fd, const engine::LineSettings& line) {
  // For 8E1 the port must read back with PARENB set and both PARODD and CSTOPB clear. If the
  // driver dropped parity, PARENB is clear and the first comparison already fails.
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return true;  // not a tty: nothing to compare
  const bool parity = line.parity != engine::Parity::None;
  if (((t.c_cflag & PARENB) != 0) != parity) return false;
  // PARODD has a meaning only while parity is on, so it is not compared for a line without parity.
  if (parity && ((t.c_cflag & PARODD) != 0) != (line.parity == engine::Parity::Odd)) return false;
  return ((t.c_cflag & CSTOPB) != 0) == (line.stop_bits == 2);
}

// The limit of 65535 keeps the cast from truncating. start_connection_test validates the port
// first, so by then the text has already parsed as 1 to 65535.
std::uint16_t port_or_502(std::string_view text) {
  const auto n = korv::text::whole_number(text, 65535);
  return n ? static_cast<std::uint16_t>(*n) : std::uint16_t{502};
}

// The user may have typed a scanned port's short name or its path; the label shows the full path
// for both, and the typed text when no scanned port matches.
std::string running_serial_label(const ConnectionDialogState& state) {
  const std::string& typed = state.form->path;
  for (const auto& p : state.ports)
    if (p.name == typed || p.path == typed) return "Opening " + p.path + "\u2026";
  return "Opening " + typed + "\u2026";
}

}  // namespace

PortOpenProblem classify_open_error(const PortOpenError& e) {
  // A serial port's open fails with EBUSY when it is held; EADDRINUSE is a socket's.
  if (e.error_number == EADDRINUSE) return PortOpenProblem::Other;
  // Uses the engine's own grouping of errno values. Kinds without a text of their own become
  // Other, for which serial_test_outcome shows the system's description.
  switch (engine::failure_kind_of_errno(e.error_number)) {
    case engine::FailureKind::NotFound: return PortOpenProblem::NotFound;
    case engine::FailureKind::PortInUse: return PortOpenProblem::Busy;
    case engine::FailureKind::NoPermission: return PortOpenProblem::AccessDenied;
    default: return PortOpenProblem::Other;
  }
}

PortOpener system_port_opener() {
  return [](const std::string& path, const engine::LineSettings& line) -> std::expected<void, PortOpenError> {
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port
    // from becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error(errno));
    int err = 0;
    // Exclusive mode makes further ordinary opens fail with EBUSY while the test holds the port.
    // ENOTTY is let through, so a path that is no terminal gets as far as the line settings.
    if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) err = errno;
    // Each step runs only while err is 0, so the first failure is the one reported. The value is
    // kept in err because close may overwrite errno, and the descriptor is closed on success and
    // failure alike.
    if (err == 0) err = engine::configure_serial_line(fd, line);
    // The driver reported no error here, so EINVAL is supplied to give the lost framing a system
    // text like the other failures.
    if (err == 0 && !framing_took(fd, line)) err = EINVAL;
    ::close(fd);
    if (err != 0) return std::unexpected(system_error(err));
    return {};
  };
}

// "/dev/ttyUSB0" gives "ttyUSB0"; a text without a slash comes back whole.
std::string short_port_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Does no port access itself: the opener does that, and this function only turns its result into
// the texts shown.
TestOutcome serial_test_outcome(const std::string& path, const engine::LineSettings& line, const PortOpener& open) {
  const std::string name = short_port_name(path);
  auto opened = open(path, line);
  if (opened) {
    return TestOutcome{fmt::format("Port opened · {} at {} {}", name, line.baud, framing_text(line)),
                       "devices are probed once connected", true, false};
  }
  // A missing or forbidden port is named by its full path, the other cases by the short name.
  // Permission denied is the one outcome here that sets the last flag.
  switch (classify_open_error(opened.error())) {
    case PortOpenProblem::NotFound: return TestOutcome{path + " not found", "unplugged? press Rescan", false, false};
    case PortOpenProblem::Busy: return TestOutcome{name + " is busy", "another program has the port open", false, false};
    case PortOpenProblem::AccessDenied:
      return TestOutcome{"Permission denied opening " + path, "add your user to dialout, then log out and back in", false,
                         true};
    case PortOpenProblem::Other: break;
  }
  return TestOutcome{"Could not open " + name, opened.error().text, false, false};
}

void serial_test_worker(OneShot<TestOutcome>::Sender result, std::string path, engine::LineSettings line,
                        PortOpener open) {
  result.send(serial_test_outcome(path, line, open));
}

// Runs the TCP test on the calling thread through a channel of its own. The inner worker sends
// before it returns, so a single poll is enough and no waiting loop is needed.
void tcp_test_worker(OneShot<TestOutcome>::Sender result, std::string host, std::uint16_t port) {
  auto [sender, receiver] = OneShot<TcpTestResult>::make();
  test_tcp_connection_worker(TcpTestJob{std::move(sender), std::move(host), port});
  std::optional<TcpTestResult> got;
  if (receiver.poll(got) == OneShot<TcpTestResult>::Receiver::State::Ready)
    result.send(TestOutcome{got->title, got->detail, got->ok, false});
}

// Only the secret of the chosen method counts: with key authentication a password still in the
// form is ignored, and the reverse. For a saved secret just the connection id and kind are
// returned; ssh_test_outcome reads the store later, on the worker thread.
TestSecret test_secret_for(const ConnectionForm& f) {
  const std::string& typed = f.ssh.key_auth ? f.ssh.passphrase : f.ssh.password;
  if (!typed.empty()) return TypedSecret{typed};
  const bool saved = f.ssh.key_auth ? saved_passphrase_counts(f) : saved_password_counts(f);
  if (saved && f.edited)
    return SavedSecret{f.edited->id, f.ssh.key_auth ? engine::SshSecretKind::KeyPassphrase : engine::SshSecretKind::Password};
  return std::monostate{};
}

void start_connection_test(ModbusDialogContext& ctx, ConnectionDialogState& state) {
  // On failure apply_validation has already set the messages, the section to open and an idle
  // test, so there is nothing more to do here.
  if (!apply_validation(state, SerialPathCheck::Required)) return;
  const ConnectionForm& f = *state.form;
  if (f.transport == TransportKind::Simulator) {
    state.test = TestOutcome{"Serving", "the simulator runs inside Korvel", true, false};
    return;
  }
  auto [sender, receiver] = OneShot<TestOutcome>::make();
  // std::function needs a copyable target. Holding the sender through a shared pointer keeps the
  // lambdas below copyable, whatever the sender itself allows.
  auto out = std::make_shared<OneShot<TestOutcome>::Sender>(std::move(sender));
  std::string name;
  std::string label;
  std::function<void()> body;
  auto repaint = ctx.repaint;
  if (f.transport == TransportKind::Rtu) {
    name = "mb-test-serial";
    label = running_serial_label(state);
    // Captures copies of the form's values, because the form may be edited while the thread runs.
    // The order in the body matters: the result is sent and the sender released before the
    // repaint, so the frame it causes finds the channel settled.
    body = [out, path = f.path, line = form_line(f), repaint]() mutable {
      serial_test_worker(std::move(*out), path, line);
      out.reset();
      if (repaint) repaint();
    };
  } else if (!f.ssh.use_ssh) {
    name = "mb-test-tcp";
    label = "Connecting\u2026";
    body = [out, host = std::string(trim_white_space(f.host)), port = port_or_502(f.port), repaint]() mutable {
      tcp_test_worker(std::move(*out), host, port);
      out.reset();
      if (repaint) repaint();
    };
  } else {
    name = "mb-test-ssh";
    // The profile holds no secret, so the secret travels beside it in the job, together with the
    // store needed to read a saved one.
    SshTestJob job{ssh_profile_from_form(f.ssh), std::string(trim_white_space(f.host)), port_or_502(f.port),
                   (ctx.store.modbus_dir / "ssh_known_hosts.json").string(), test_secret_for(f), ctx.store.secrets};
    // Must come before the job is moved into the body, as it reads the bastion's host from it.
    label = "Connecting through " + job.profile.host + "\u2026";
    body = [out, job = std::move(job), repaint]() mutable {
      ssh_test_worker(std::move(*out), std::move(job));
      out.reset();
      if (repaint) repaint();
    };
  }
  // If no thread starts, the failure is shown at once and the receiver goes out of scope, so the
  // dialog is not left polling a test that never ran.
  auto started = ctx.start_thread(name, std::move(body));
  if (!started) {
    state.test = TestOutcome{"Could not start the test", started.error().message(), false, false};
    return;
  }
  // Replaces whatever was in the test state. If an earlier test was still running, its receiver is
  // dropped here, so its late result can't appear as this one's.
  state.test = TestRunning{std::move(receiver), std::move(label)};
}

bool poll_connection_test(ConnectionDialogState& state) {
  auto* running = std::get_if<TestRunning>(&state.test);
  if (!running) return false;
  std::optional<TestOutcome> got;
  switch (running->receiver.poll(got)) {
    case OneShot<TestOutcome>::Receiver::State::Waiting: return true;
    // The sender went away without a result, so waiting longer would never end.
    case OneShot<TestOutcome>::Receiver::State::Gone: state.test = TestOutcome{"Test failed", "", false, false}; return false;
    case OneShot<TestOutcome>::Receiver::State::Ready: break;
  }
  // A failed serial test brings the transport section forward, where the port is chosen.
  if (!got->ok && state.form->transport == TransportKind::Rtu) state.section = FormSection::Transport;
  // This destroys the TestRunning that `running` points to, so the pointer must not be used
  // afterwards.
  state.test = std::move(*got);
  return false;
}

}  // namespace mb::ui
