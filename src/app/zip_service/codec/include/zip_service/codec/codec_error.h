#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zip_service::codec {

// The one error of the codec layer. what() is a finished Korean sentence a user
// can read; when a library said something of its own, its text follows after a
// line break so a bug report carries both.
class CodecError : public std::runtime_error {
public:
    explicit CodecError(std::string_view message, std::string_view detail = {});
};

// Messages shared by every format, so the same fault reads the same everywhere.
[[noreturn]] void throw_truncated(std::string_view format);
[[noreturn]] void throw_corrupt(std::string_view format, std::string_view why, std::string_view detail = {});
[[noreturn]] void throw_trailing_garbage(std::string_view format);
[[noreturn]] void throw_empty_input();
[[noreturn]] void throw_out_of_memory(std::string_view format);

}  // namespace zip_service::codec
