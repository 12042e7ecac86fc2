#pragma once
// The connection form's checks and its way back to a profile: the findings of `validate_form`
// by field and section, `profile_from_form`, and the locale list and URL authority helpers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/new_conn/connection_editor.hpp"
#include "store/editor_form.hpp"
#include "store/profile.hpp"

namespace opc::ui {

enum class FormField : std::uint8_t {
  Name = 0,
  Url = 1,
  User = 2,
  CertPath = 3,
  KeyPath = 4,
  SessionTimeout = 5,
  RequestTimeout = 6,
  PublishingInterval = 7,
  KeepAliveCount = 8,
  LifetimeCount = 9,
  MaxMessageSize = 10,
  ReconnectInitial = 11,
  ReconnectMax = 12,
  ChannelLifetime = 13,
  Locales = 14,
};

// The section of the editor that shows the field.
EditorSection field_section(FormField field);

struct FormError {
  FormField field = FormField::Name;
  std::string_view message;
  friend bool operator==(const FormError&, const FormError&) = default;
};

// Every finding, in rule order within a section and sorted by section; empty when valid.
std::vector<FormError> validate_form(const ConnectionForm& form);

// The profile to save, test or connect under `id`; bad numbers fall back to the defaults.
Profile profile_from_form(const ConnectionForm& form, std::string id);

// "en, ,de" gives "en" and "de".
std::vector<std::string> split_locale_ids(std::string_view text);

// "opc.tcp://plc:4840/path" gives "plc:4840".
std::string url_authority(std::string_view url);

}  // namespace opc::ui
