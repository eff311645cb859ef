// Which groups go to a server: a list of ids and ranges in the hexadecimal of
// the group files ("100-1ff,250"), each one allowed, or denied when it begins
// with "!" ("!120"). Without any allowed entry every group is allowed; a denied
// one is never sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GroupFilter {
  public:
    // False with `error` saying what is wrong; an empty text allows all.
    bool parse(const std::string& text, std::string& error);
    bool allows(std::uint32_t group) const;

  private:
    struct Range {
        std::uint32_t from, to;
    };
    std::vector<Range> allowed_;
    std::vector<Range> denied_;
};
