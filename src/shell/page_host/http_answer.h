#pragma once
// The fixed form of the page host's answers: every one closes its connection
// after its body. Pure code.

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// The head of an answer with a body of `length` bytes. Any thread.
std::string response_head(int status, std::string_view content_type, std::size_t length);

// The whole of an answer whose body is the status's reason phrase. Made once
// per status and kept for the program's life, so that a thread may send it
// bit by bit without holding a copy. Any thread.
std::string_view status_answer(int status);

}  // namespace shell
