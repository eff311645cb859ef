#include "output/call_log.h"

#include <cstdio>

#include "output/event_file.h"
#include "output/file_writer.h"
#include "output/json_events.h"
#include "platform/platform_messages.h"
#include "platform/text_safety.h"

namespace {

void add(std::string& row, const std::string& field) {
    if (!row.empty()) row += ',';
    row += csvField(field);
}

std::string number(std::uint64_t n) {
    return std::to_string(n);
}

std::string yesNo(bool b) {
    return b ? "1" : "0";
}

}  // namespace

std::string callLogHeader() {
    return "start,end,duration,system,site,lcn,frequency,call_type,destination,destination_kind,"
           "destination_title,caller,caller_title,emergency,digital,priority,followed,"
           "end_reason,recording,call_id,frequency_hz,rank,system_name,units,recording_url\n";
}

std::string callLogRow(const event::Header& h, const event::CallEnd& e) {
    const event::Call& c = e.call;
    std::string row;
    add(row, isoTimeMs(c.startMs));
    add(row, isoTimeMs(c.startMs + e.durationMs));
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(e.durationMs) / 1000.0);
    add(row, text);
    add(row, systemText(h.system));
    add(row, number(h.site));
    add(row, number(c.lcn));
    if (c.frequencyHz != 0) {
        std::snprintf(text, sizeof text, "%.4f", static_cast<double>(c.frequencyHz) / 1e6);
        add(row, text);
    } else {
        add(row, "");
    }
    add(row, event::name(c.kind));
    add(row, c.destination.present() ? number(c.destination.id) : "");
    add(row, event::idKindName(c.destination.kind));
    add(row, c.destination.title);
    add(row, c.caller.present() ? number(c.caller.id) : "");
    add(row, c.caller.title);
    add(row, yesNo(c.emergency));
    add(row, yesNo(c.digital));
    add(row, number(static_cast<std::uint64_t>(c.priority)));
    add(row, yesNo(c.followed));
    add(row, event::name(e.reason));
    add(row, e.recording);
    add(row, c.callId);
    add(row, c.frequencyHz != 0 ? number(c.frequencyHz) : "");
    add(row, std::to_string(c.rank));
    add(row, h.systemName);
    std::string units;
    for (const event::Unit& u : c.units) {
        if (!units.empty()) units += ' ';
        units += number(u.radio.id);
    }
    add(row, units);
    add(row, e.recordingUrl);
    row += '\n';
    return row;
}

std::string callLogPath(const std::string& folder, std::uint32_t system, std::int64_t ms) {
    return folder + "/" + systemText(system) + datedName("-%Y-%m-%d.csv", ms);
}

CallLogOutput::CallLogOutput(const std::string& folder, bool waitWhenFull) : folder_(folder) {
    worker_ = std::make_unique<OutputWorker>(
        OutputWorker::Options{"TRACKCALLLOG " + folder, 4096, waitWhenFull},
        std::make_shared<LinesFileWriter>(callLogHeader()),
        [](const std::string& text) { platformWarning(text); });
}

CallLogOutput::~CallLogOutput() {
    worker_->finish(std::chrono::seconds(2));
}

void CallLogOutput::callEnd(const event::Header& h, const event::CallEnd& e) {
    OutputItem item;
    item.text = callLogRow(h, e);
    item.topic = callLogPath(folder_, h.system, e.call.startMs);
    worker_->push(std::move(item));
}
