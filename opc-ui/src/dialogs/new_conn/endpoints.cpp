/*
 * Turns a server's GetEndpoints answer into choices in the connection form, and words what the
 * user reads about them. `fetch_endpoints` posts the request, and `take_endpoint_answer` polls for
 * its outcome once per frame, stores the list in the form, selects an entry and sets the waiting
 * action again. `ensure_endpoints` is the gate that decides whether an action must wait for such
 * an answer. The list counts as current only while its URL equals the trimmed one in the form, and
 * `endpoint_choice` is an index into that list.
 */
#include "dialogs/new_conn/endpoints.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"

#include "opc/engine/endpoints.hpp"
#include "opc/engine/failure.hpp"
#include "dialogs/new_conn/driver.hpp"
#include "dialogs/new_conn/form.hpp"

namespace opc::ui {
namespace {

using korv::text::trim_white_space;

// Ranks an entry for `best_endpoint`; none means it is never picked automatically. The policy
// weighs more than the mode: Aes256_Sha256_RsaPss with Sign scores 8 and beats Basic256Sha256 with
// Sign & Encrypt, which scores 6 + 1 = 7. Mode None and policies not named here get no score.
std::optional<int> endpoint_score(const EndpointEntry& e) {
  if (e.mode == SecurityMode::None) return std::nullopt;
  int score = 0;
  if (e.policy == "Basic256Sha256" || e.policy == "Aes128_Sha256_RsaOaep") score = 6;
  else if (e.policy == "Aes256_Sha256_RsaPss") score = 8;
  else return std::nullopt;
  return e.mode == SecurityMode::SignAndEncrypt ? score + 1 : score;
}

bool offers(const EndpointEntry& e, UserTokenKind type) {
  return std::any_of(e.token_policies.begin(), e.token_policies.end(),
                     [&](const TokenPolicy& t) { return t.type == type; });
}

// The token a login sends.
UserTokenKind token_kind(LoginKind kind) {
  switch (kind) {
    case LoginKind::Anonymous: return UserTokenKind::Anonymous;
    case LoginKind::UserName: return UserTokenKind::UserName;
    case LoginKind::Certificate: return UserTokenKind::Certificate;
  }
  return UserTokenKind::Anonymous;
}

// Policy None is shown without a mode, as `endpoint_label` does for an entry, so both sides of a
// hint read alike.
std::string wanted_label(const ConnectionForm& form) {
  if (form.policy == "None") return "None";
  return fmt::format("{} \xC2\xB7 {}", form.policy, mode_label(form.mode));
}

}  // namespace

std::string_view mode_label(SecurityMode mode) {
  switch (mode) {
    case SecurityMode::None: return "None";
    case SecurityMode::Sign: return "Sign";
    case SecurityMode::SignAndEncrypt: return "Sign & Encrypt";
  }
  return "";
}

// Editing the URL does not remove the list, it only makes it stale; typing the old URL again makes
// it current once more. White space around the typed URL does not count.
bool endpoints_current(const ConnectionForm& form) {
  return form.discovered && form.discovered->asked_url == trim_white_space(form.url);
}

std::optional<std::size_t> best_endpoint(const std::vector<EndpointEntry>& entries) {
  std::optional<std::size_t> best;
  int best_score = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto score = endpoint_score(entries[i]);
    // Only a strictly higher score replaces the best so far, so on a tie the entry the server
    // listed first wins. Scores 6, 7, 7 give index 1.
    if (score && (!best || *score > best_score)) {
      best = i;
      best_score = *score;
    }
  }
  return best;
}

// Copies the entry's security into the form, so policy and mode match the chosen index. An index
// outside the list changes nothing.
void select_endpoint(ConnectionForm& form, std::size_t index) {
  if (!form.discovered || index >= form.discovered->endpoints.size()) return;
  const EndpointEntry& e = form.discovered->endpoints[index];
  form.endpoint_choice = index;
  form.policy = e.policy;
  form.mode = e.mode;
  // The entry's own URL is kept only when the server names another host; otherwise the one left by
  // an earlier choice is cleared.
  if (form.discovered->advertised_host) form.advertised_endpoint_url = e.endpoint_url;
  else form.advertised_endpoint_url.reset();
  // The login stays if the entry accepts it. If not, the first accepted of user name, anonymous
  // and certificate replaces it; if none is accepted, the login is left as it was.
  if (offers(e, token_kind(form.login_kind))) return;
  for (const LoginKind kind : {LoginKind::UserName, LoginKind::Anonymous, LoginKind::Certificate}) {
    if (offers(e, token_kind(kind))) {
      form.login_kind = kind;
      return;
    }
  }
}

std::string endpoint_label(const EndpointEntry& entry) {
  if (entry.policy == "None") return "None";
  return fmt::format("{} \xC2\xB7 {}", entry.policy, mode_label(entry.mode));
}

// The pointer leads into `form.discovered` and is dead once that list is replaced. The range check
// covers an index kept from a longer list.
const EndpointEntry* chosen_endpoint(const ConnectionForm& form) {
  if (!form.discovered || !form.endpoint_choice || *form.endpoint_choice >= form.discovered->endpoints.size())
    return nullptr;
  return &form.discovered->endpoints[*form.endpoint_choice];
}

SecurityHint security_hint(const ConnectionForm& form) {
  const std::string wanted = wanted_label(form);
  constexpr std::string_view use_offer = "Use what the server offers";
  // A stale list says nothing about the URL now typed, so the hint names only what was wanted.
  if (!endpoints_current(form))
    return {fmt::format("The server does not offer {}.", wanted), std::string(use_offer)};
  const std::vector<EndpointEntry>& entries = form.discovered->endpoints;
  SecurityHint hint;
  const auto best = best_endpoint(entries);
  hint.label = best ? fmt::format("Use {}", endpoint_label(entries[*best])) : std::string(use_offer);
  constexpr std::string_view only_none = "The server only offers None (no security).";
  // The empty list must be handled before the `all_of` test below, which is true for no entries
  // and would claim the server offers None.
  if (entries.empty()) {
    hint.message = fmt::format("The server does not offer {}, and lists no endpoint.", wanted);
  } else if (entries.size() == 1) {
    const std::string label = endpoint_label(entries[0]);
    hint.message = label == "None" ? std::string(only_none) : fmt::format("The server only offers {}.", label);
  } else if (std::all_of(entries.begin(), entries.end(), [](const EndpointEntry& e) { return endpoint_label(e) == "None"; })) {
    hint.message = std::string(only_none);
  } else {
    std::string labels;
    for (const EndpointEntry& e : entries) {
      if (!labels.empty()) labels += ", ";
      labels += endpoint_label(e);
    }
    hint.message = fmt::format("The server does not offer {}. It offers {}.", wanted, labels);
  }
  return hint;
}

// The policy that protects a user name token: the token's own, or the endpoint's when the token
// names none. An endpoint with Basic256Sha256 whose user name token says None gives "None".
// Without a chosen endpoint or a user name token the form's policy stands in.
std::string token_security_policy(const ConnectionForm& form) {
  const EndpointEntry* e = chosen_endpoint(form);
  if (e == nullptr) return form.policy;
  for (const TokenPolicy& t : e->token_policies)
    if (t.type == UserTokenKind::UserName) return t.policy ? *t.policy : e->policy;
  return form.policy;
}

// The message when a password must not be sent, none when it may. Sign & Encrypt passes whatever
// the token says, since the channel hides the password. Basic256Sha256 with Sign passes if the
// token has no policy of its own, but is stopped if the token's policy is None.
std::optional<std::string> clear_text_guard(const ConnectionForm& form) {
  if (form.login_kind != LoginKind::UserName || form.mode == SecurityMode::SignAndEncrypt) return std::nullopt;
  if (token_security_policy(form) != "None") return std::nullopt;
  return std::string(
      "Not sent: the password would travel in clear text. The user token policy is None and the channel is not "
      "Sign & Encrypt. Pick an endpoint that is Sign & Encrypt, or whose token policy encrypts the password.");
}

// Cuts everything up to and including the prefix, because the title for this failure already
// begins with "Not sent". A message without the prefix comes back whole.
std::string clear_text_detail(std::string_view message) {
  constexpr std::string_view prefix = "Not sent: ";
  const auto at = message.find(prefix);
  return std::string(at == std::string_view::npos ? message : message.substr(at + prefix.size()));
}

std::string endpoints_busy_text(std::string_view url, bool just_list) {
  if (!just_list) return "Getting endpoints\xE2\x80\xA6";
  return fmt::format("Asking {} for its endpoints\xE2\x80\xA6", url_authority(url));
}

// Title and detail of the status line, such as "3 endpoints" and "preselected Basic256Sha256 ·
// Sign". The detail stays empty when nothing is chosen.
std::pair<std::string, std::string> endpoints_answer_status(const ConnectionForm& form) {
  const std::size_t n = form.discovered ? form.discovered->endpoints.size() : 0;
  std::pair<std::string, std::string> status{fmt::format("{} {}", n, n == 1 ? "endpoint" : "endpoints"), {}};
  if (const EndpointEntry* e = chosen_endpoint(form))
    status.second = fmt::format("preselected {} \xC2\xB7 {}", e->policy, mode_label(e->mode));
  return status;
}

}  // namespace opc::ui

// The GetEndpoints flow of the editor.
namespace opc::ui {
namespace {

using korv::text::trim_white_space;

EndpointEntry entry_of(const DiscoveredEndpoint& e) {
  EndpointEntry out;
  out.endpoint_url = e.url;
  out.policy = security_policy_name(e.policy);
  out.mode = e.mode;
  out.security_level = e.security_level;
  for (const OfferedToken& token : e.user_tokens) {
    TokenPolicy t;
    t.type = token.kind;
    // A missing token policy stays missing here; `token_security_policy` later reads it as the
    // endpoint's own.
    if (token.policy) t.policy = std::string(security_policy_name(*token.policy));
    out.token_policies.push_back(std::move(t));
  }
  return out;
}

DiscoveredList list_of(const opc::DiscoveredEndpoints& answer) {
  DiscoveredList list;
  list.asked_url = answer.url;
  for (const DiscoveredEndpoint& e : answer.endpoints) list.endpoints.push_back(entry_of(e));
  list.server_texts = {answer.server_name, answer.server_application_uri};
  list.advertised_host = answer.advertised_host;
  if (answer.certificate) list.server_certificate = certificate_summary(*answer.certificate);
  return list;
}

// Finds the first entry with the form's policy and mode; its URL and tokens are not compared.
std::optional<std::size_t> matching_entry(const ConnectionForm& form, const DiscoveredList& list) {
  for (std::size_t i = 0; i < list.endpoints.size(); ++i)
    if (list.endpoints[i].policy == form.policy && list.endpoints[i].mode == form.mode) return i;
  return std::nullopt;
}

}  // namespace

void fetch_endpoints(ConnectionEditor& editor, EditorWork& work, EditorPort& port, EndpointPurpose purpose) {
  ConnectionForm& form = *editor.form;
  const std::string url(trim_white_space(form.url));
  // Only the URL matters for this request, so findings on other fields are neither renewed nor
  // removed.
  std::erase_if(work.errors, [](const FormError& e) { return e.field == FormField::Url; });
  for (const FormError& e : validate_form(form)) {
    if (e.field != FormField::Url) continue;
    work.errors.push_back(e);
    editor.section = EditorSection::Endpoint;
    clear_test_outcome(work);
    return;
  }
  if (port.fixture() || !port.engine_running()) {
    work.status = StatusMessage{"No engine", "this run has no engine to ask (OPC_UI_FIXTURE)", false};
    return;
  }
  const RequestId request = port.new_request();
  port.post(cmd::GetEndpoints{request, url});
  // Only this id is looked up from now on, so the answer to an earlier request is no longer taken.
  work.endpoint_request = request;
  work.endpoint_purpose = purpose;
  work.hint.reset();
  work.status = StatusBusy{endpoints_busy_text(url, purpose == EndpointPurpose::JustList)};
}

bool ensure_endpoints(ConnectionEditor& editor, EditorWork& work, EditorPort& port, EndpointPurpose purpose) {
  if (work.endpoint_request) {
    // One request serves whoever asked last: if a list was being fetched and the user presses
    // Test, the same answer now leads on to the test.
    work.endpoint_purpose = purpose;
    return true;
  }
  // A pass for one call, set after a failed fetch for Save; without it that save would ask the
  // same server again and again.
  if (std::exchange(work.skip_endpoint_check, false)) return false;
  const ConnectionForm& form = *editor.form;
  if (endpoints_current(form)) return false;
  // A form opened from a profile with this same URL goes on without asking.
  if (form.opened_from && form.opened_from->url == trim_white_space(form.url)) return false;
  if (port.fixture() || !port.engine_running()) return false;
  fetch_endpoints(editor, work, port, purpose);
  // False when the URL had a finding and nothing was posted.
  return work.endpoint_request.has_value();
}

void take_endpoint_answer(ConnectionEditor& editor, EditorWork& work, EditorPort& port) {
  if (!work.endpoint_request || !port.engine_running()) return;
  std::optional<RequestOutcome> outcome;
  const RequestId request = *work.endpoint_request;
  // The outcome is copied under the read lock. The copy shares ownership of the payload, so
  // `answer` below stays valid until this function returns.
  port.read([&](const EngineModel& model) {
    const auto it = model.results.find(request);
    if (it != model.results.end()) outcome = it->second.outcome;
  });
  if (!outcome) return;
  // Cleared before the outcome is used, since `clear_test_outcome` below does nothing while a
  // request is outstanding.
  work.endpoint_request.reset();
  const EndpointPurpose purpose = std::exchange(work.endpoint_purpose, EndpointPurpose::JustList);
  ConnectionForm& form = *editor.form;
  const opc::DiscoveredEndpoints* answer = nullptr;
  if (const auto* payload = std::get_if<std::shared_ptr<const RequestPayload>>(&*outcome))
    answer = dynamic_cast<const opc::DiscoveredEndpoints*>(payload->get());
  if (answer == nullptr) {
    std::string detail = "The engine answered with something else than endpoints.";
    FailureClass failure = FailureClass::ConnectionFailed;
    if (const auto* failed = std::get_if<OutcomeFailed>(&*outcome)) {
      detail = engine_error_text(failed->error);
    } else if (const auto* kind = std::get_if<OutcomeFailedWithKind>(&*outcome)) {
      detail = failure_advice(kind->kind);
      failure = failure_category(kind->kind.kind);
    }
    work.status = StatusMessage{std::string(failure_title(failure)), std::move(detail), false};
    // A plain Save goes on although the server could not be asked, marked as unchecked. For the
    // other purposes the failure ends the matter here.
    if (purpose == EndpointPurpose::ThenSave) {
      work.skip_endpoint_check = true;
      work.endpoints_unchecked = true;
      work.action = EditorAction::Save;
    }
    return;
  }
  work.endpoints_unchecked = false;
  // The user may have edited the URL during the wait. The list is still stored, but the waiting
  // test or save is then not started for an address nobody checked.
  const bool same_url = answer->url == trim_white_space(form.url);
  DiscoveredList list = list_of(*answer);
  // A new connection, a plain listing or a wish for the best gets the highest-scoring entry.
  // Otherwise the form keeps its policy and mode, and an entry is selected only if it matches
  // both.
  if (purpose == EndpointPurpose::JustList || purpose == EndpointPurpose::PickBest || !form.opened_from) {
    const auto best = best_endpoint(list.endpoints);
    form.discovered = std::move(list);
    if (best) select_endpoint(form, *best);
  } else {
    // The match is found before the list moves into the form, and selected after it, because
    // `select_endpoint` reads the form's list.
    const auto match = matching_entry(form, list);
    form.discovered = std::move(list);
    if (match) select_endpoint(form, *match);
  }
  clear_test_outcome(work);
  auto [title, detail] = endpoints_answer_status(form);
  work.status = StatusMessage{std::move(title), std::move(detail), true};
  switch (purpose) {
    case EndpointPurpose::ThenTest:
      if (same_url) work.action = EditorAction::TestConnection;
      break;
    case EndpointPurpose::ThenSave:
      if (same_url) work.action = EditorAction::Save;
      break;
    case EndpointPurpose::ThenSaveAndConnect:
      if (same_url) work.action = EditorAction::SaveAndConnect;
      break;
    // Runs after the status was set above, so the hint's message replaces the endpoint count.
    case EndpointPurpose::ThenSecurityHint: show_security_hint(editor, work); break;
    default: break;
  }
}

void show_security_hint(ConnectionEditor& editor, EditorWork& work) {
  SecurityHint hint = security_hint(*editor.form);
  work.status = StatusMessage{hint.message, "", false};
  work.hint = std::move(hint);
}

void use_server_offer(ConnectionEditor& editor, EditorWork& work, EditorPort& port) {
  ConnectionForm& form = *editor.form;
  if (!endpoints_current(form)) {
    // With PickBest, `take_endpoint_answer` selects the best entry itself, so this action need not
    // run again.
    fetch_endpoints(editor, work, port, EndpointPurpose::PickBest);
    return;
  }
  work.hint.reset();
  // If no entry has a score, for instance when the server offers only None, the present choice
  // stays.
  if (const auto best = best_endpoint(form.discovered->endpoints)) select_endpoint(form, *best);
  const EndpointEntry* chosen = chosen_endpoint(form);
  std::string title = chosen != nullptr ? fmt::format("Using {}", endpoint_label(*chosen)) : "The server lists no endpoint";
  work.status = StatusMessage{std::move(title), "press Test connection to try it", true};
}

}  // namespace opc::ui
