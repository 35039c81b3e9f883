// Fuzzes the script text file codec: a file is present from four bytes, its
// text is the descrambled bytes up to the first zero and only when the check
// word matches; a taken file is written back byte for byte; any text round
// trips; repairing a text only replaces the first stored function reference.

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.hpp"
#include "script_text/codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz::require;
    using namespace scripttext;
    const Decoded d = decode(data, size);
    fuzz::touch(d.text.data(), d.text.size());
    require(d.present == (size >= CHECK_SIZE), "a file is present from its check word on");
    require(d.present || !d.valid, "a missing file is not valid");
    require(d.valid || d.text.empty(), "an invalid file has no text");
    if (d.valid) {
        std::string plain(size - CHECK_SIZE, '\0');
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = char(data[CHECK_SIZE + i] ^ SCRAMBLE);
        require(encode(plain) == std::string(reinterpret_cast<const char*>(data), size),
                "a valid file is the encoding of its bytes");
        require(d.text == plain.substr(0, plain.find('\0')), "the text ends at the first zero byte");
    }

    // Any bytes as a text: encoded, they decode to themselves up to a zero.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string file = encode(text);
    require(file.size() == CHECK_SIZE + size, "a file is the check word and the text");
    const Decoded back = decode(file);
    require(back.present && back.valid && back.text == text.substr(0, text.find('\0')), "a text round trips");

    std::string repaired = back.text;
    const bool changed = repair(repaired);
    const size_t at = back.text.find("= function: ");
    require(changed == (at != std::string::npos), "a text is repaired exactly when it holds a reference");
    if (changed) {
        require(repaired.compare(0, at + 5, back.text.substr(0, at) + "= nil") == 0,
                "the first reference becomes nil");
        const std::string rest = repaired.substr(at + 5);
        require(rest.size() <= back.text.size() - at - 12 &&
                    back.text.compare(back.text.size() - rest.size(), rest.size(), rest) == 0,
                "the text after the reference stays");
    } else {
        require(repaired == back.text, "a text without a reference stays");
    }
    return 0;
}
