#pragma once
// Building the JSON answers of the library: exact member order, no white space, the
// library's own escaping, and the C buffers handed to the caller.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace orlun::ot {

// Appends bytes to out with JSON escaping, byte by byte: \t \n \r \" \\, other bytes below
// 0x20 as \u00xx (lower-case hex); every byte from 0x20 up (also 0x7F and UTF-8) unchanged.
void appendEscaped(std::string& out, std::string_view bytes);

// Appends each byte as two lower-case hexadecimal digits, high nibble first.
void appendHex(std::string& out, std::string_view bytes);
std::string hexLower(std::string_view bytes);

// {"ok":false,"err":<code>,"msg":<escaped message>}; the code is written as it stands.
std::string errorAnswer(std::string_view code, std::string_view message = {});

// The answer constant returned when an answer buffer cannot be allocated.
extern const char outOfMemoryAnswer[];

// Copies doc into a new malloc'ed NUL-terminated buffer; outOfMemoryAnswer when malloc fails.
char* toAnswerBuffer(const std::string& doc) noexcept;

// Runs work() and answers its document; an escaping exception becomes the "exception"
// failure carrying what() for standard exceptions.
template <typename Work>
char* answerOf(Work&& work) noexcept {
    std::string doc;
    try {
        doc = work();
    } catch (const std::exception& e) {
        try {
            doc = errorAnswer("exception", e.what());
        } catch (...) {
            return const_cast<char*>(outOfMemoryAnswer);
        }
    } catch (...) {
        try {
            doc = errorAnswer("exception");
        } catch (...) {
            return const_cast<char*>(outOfMemoryAnswer);
        }
    }
    return toAnswerBuffer(doc);
}

}  // namespace orlun::ot
