// The pages' JSON of what the web view and its actions send.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "output/web_actions.h"
#include "trunk/model_snapshot.h"

// A group, radio or patch: {"id","text","title","prio","color","kind"}; null for none.
nlohmann::json idJson(const SnapshotId& d);
// Titles are bytes from files and the air, not always UTF-8: anything that is
// not valid UTF-8 becomes U+FFFD rather than breaking the JSON.
std::string dumpJson(const nlohmann::json& j);
// {"done": what}, status 200.
WebReply doneReply(const std::string& what);
// {"error": why} with this status.
WebReply refusedReply(int status, const std::string& why);
