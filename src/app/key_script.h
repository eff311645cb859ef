// Keys played at given times (TRACKKEYS): one line each, seconds since the start
// of the run, then a key: a character or Esc, Enter, Tab, Backspace, Space, Up,
// Down, Left, Right, Insert, Delete, Home, End.
#pragma once

#include <string>
#include <vector>

struct ScriptedKey {
    double at = 0;  // seconds since start
    int code = 0;   // character code, or the scan code of an extended key
    bool extended = false;
};

class KeyScript {
  public:
    // False, with the bad line in error(), when a line cannot be read.
    bool parse(const std::string& text);
    // The same for a file, which must be a regular file of at most 16 MB; error()
    // then names the file ("keys.txt: bad line: ...", "keys.txt is not a regular file ...").
    bool load(const std::string& fileName);

    // Pushes the keys due at `elapsed` seconds into the key queue (an extended key
    // as 0 then its scan code); returns how many were pushed.
    int play(double elapsed);
    bool done() const { return next_ >= keys_.size(); }
    const std::vector<ScriptedKey>& keys() const { return keys_; }
    const std::string& error() const { return error_; }

  private:
    std::vector<ScriptedKey> keys_;
    std::size_t next_ = 0;
    std::string error_;
};

// A key name or a single character; false when it is neither.
bool parseKeyName(const std::string& name, ScriptedKey* key);
