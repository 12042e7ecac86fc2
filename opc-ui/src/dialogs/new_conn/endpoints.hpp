#pragma once
// The choice of security from a GetEndpoints answer: the best endpoint, what picking one changes
// in the form, the labels and hint texts, the policy that protects the user name token, and
// the guard that keeps a password from travelling in clear text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/new_conn/discovered.hpp"
#include "store/editor_form.hpp"

namespace opc::ui {

// "None", "Sign", "Sign & Encrypt".
std::string_view mode_label(SecurityMode mode);

// `discovered` is there and was asked for the form's trimmed URL.
bool endpoints_current(const ConnectionForm& form);

// The highest-scoring endpoint (Basic256Sha256 and Aes128_Sha256_RsaOaep 6, Aes256_Sha256_RsaPss
// 8, one more for Sign & Encrypt; None, Basic128Rsa15, Basic256 and mode None not at all); the
// earliest of equal scores.
std::optional<std::size_t> best_endpoint(const std::vector<EndpointEntry>& entries);

// Applies row `index` of `discovered` to the form: the choice, policy, mode, the advertised URL
// and a login kind the endpoint offers. Nothing for a row that is not there.
void select_endpoint(ConnectionForm& form, std::size_t index);

// "None", or "Basic256Sha256 · Sign & Encrypt".
std::string endpoint_label(const EndpointEntry& entry);

// The picked endpoint, when the choice is a row of the list.
const EndpointEntry* chosen_endpoint(const ConnectionForm& form);

// A message after a refused security and the label of its button.
struct SecurityHint {
  std::string message;
  std::string label;
  friend bool operator==(const SecurityHint&, const SecurityHint&) = default;
};
SecurityHint security_hint(const ConnectionForm& form);

// The security policy that protects the user name token of the chosen endpoint.
std::string token_security_policy(const ConnectionForm& form);

// The whole refusal when a UserName login's password would travel in clear text.
std::optional<std::string> clear_text_guard(const ConnectionForm& form);
inline constexpr std::string_view clear_text_title = "Not sent: a password in clear text";
// The guard's message after its "Not sent: ", the status line's detail.
std::string clear_text_detail(std::string_view message);

// "Asking plc:4840 for its endpoints…" for Get endpoints, "Getting endpoints…" for a flow.
std::string endpoints_busy_text(std::string_view url, bool just_list);

// "3 endpoints" and "preselected Aes256_Sha256_RsaPss · Sign & Encrypt" (empty without a choice).
std::pair<std::string, std::string> endpoints_answer_status(const ConnectionForm& form);

}  // namespace opc::ui
