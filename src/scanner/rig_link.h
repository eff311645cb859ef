// The connection to a receiver driven through a rig library rather than by bytes
// on the scanner port. Every call may take as long as the rig takes to answer, so
// only the rig worker's thread makes them.
#pragma once

#include <cstdint>
#include <string>

enum class RigLevel { Volume, Squelch };

enum class RigResult {
    Done,
    Unsupported,  // the rig has no such control; asking again will not help
    Rejected,     // the rig refused this one command; the link is still good
    Lost,         // no answer, or the link broke: close it and open it again later
};

class RigLink {
  public:
    virtual ~RigLink() = default;
    // False, with the reason in `error`, when the rig cannot be reached.
    virtual bool open(std::string& error) = 0;
    virtual void close() = 0;
    virtual RigResult setFrequency(std::uint64_t hz, std::string& error) = 0;
    // Narrow FM, the mode of trunked voice channels.
    virtual RigResult setFmMode(std::string& error) = 0;
    // `value` from 0.0 to 1.0.
    virtual RigResult setLevel(RigLevel level, float value, std::string& error) = 0;
    // Names the rig in messages, e.g. "rig 2 at localhost:4532".
    virtual std::string description() const = 0;
};
