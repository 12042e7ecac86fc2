#pragma once
// The MQTT addresses of project tags: read from the text a user types ("topic · metric" or
// "topic · $.path"), offered from what a live session has seen, and tag ids made from names.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "mqtt/engine/records.hpp"

namespace mqtt::ui {

// "site/line1/temp", "site/line1/temp · $.value" or "spBv1.0/G/DDATA/node/dev · speed";
// fails with the sentence to show.
std::expected<korv::MqttAddress, std::string> parse_address_text(std::string_view text);

// Lower-case ASCII letters and digits, one "_" for every run of anything else, none at
// either end: "Node Control/Rebirth" gives node_control_rebirth.
std::string tag_id_slug(std::string_view text);

// The Sparkplug metrics of the session's nodes and devices, then the boolean and number
// members of the JSON objects on its other topics. The caller holds the read lock.
std::vector<korv::TagDraft> session_address_choices(const mqtt::engine::MqttSessionRecord& session,
                                                    std::string_view connection);

// A tag's address as the tag list shows it: "topic · metric", "topic · $.path" or the topic.
std::string tag_address_label(const korv::Tag& tag);

}  // namespace mqtt::ui
