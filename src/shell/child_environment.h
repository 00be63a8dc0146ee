#pragma once
// The environment a started program gets: ours with one variable set. Pure code.

#include <string>
#include <string_view>

namespace shell {

// An environment block ("NAME=value" strings, each ended by a NUL, the whole
// ended by one more NUL) that holds every entry of `block` (the same form; its
// final NUL may be left out) and NAME=VALUE. An entry of the same name, matched
// as the system matches names (without regard to case), gives way to it; the
// new entry goes where the name sorts, so a sorted block stays sorted. Any
// thread.
std::wstring environment_block_with(std::wstring_view block, std::wstring_view name,
                                    std::wstring_view value);

}  // namespace shell
