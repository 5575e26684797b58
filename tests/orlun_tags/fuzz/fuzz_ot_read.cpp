// Fuzzes the tag library over arbitrary bytes: the first byte picks the extension the bytes
// are stored under (and whether a write is tried too); the rest is the file. Every answer
// must be a well-formed JSON document of the expected shape, and a picture must fit its
// length.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "orlun_tags.h"

namespace {

const char* const extensions[] = {"mp3", "flac", "ogg", "opus", "m4a", "wav"};

void check(bool condition) {
    if (!condition) std::abort();
}

// A read or write answer: valid UTF-8 JSON whose members follow the fixed order.
void checkAnswer(const char* answer, bool read) {
    check(answer != nullptr);
    const auto doc = nlohmann::ordered_json::parse(answer, nullptr, false);
    check(!doc.is_discarded() && doc.is_object() && doc.contains("ok"));
    auto it = doc.begin();
    check(it.key() == "ok");
    if (!doc["ok"].get<bool>()) {
        check(doc.size() == 3 && (++it).key() == "err" && (++it).key() == "msg");
        return;
    }
    if (!read) {
        check(doc.size() == 1);
        return;
    }
    check(doc.size() == 5 || doc.size() == 6);
    check((++it).key() == "format");
    if ((++it).key() == "id3") ++it;
    check(it.key() == "info" && (++it).key() == "fields" && (++it).key() == "pics");
    for (const auto& [key, value] : doc["fields"].items()) {
        check(value["v"].is_string() && !value["v"].get<std::string>().empty());
        if (value.contains("l1")) check(value["l1"].get<std::string>().size() % 2 == 0);
    }
}

std::string tempPath(const char* ext) {
    static const std::string base = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_ot_read_" +
               std::to_string(getpid()) + ".";
    }();
    return base + ext;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const std::string path = tempPath(extensions[(selector & 0x7f) % 6]);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    char* answer = ot_read(path.c_str());
    checkAnswer(answer, true);
    ot_free(answer);

    unsigned char* picture = nullptr;
    const int32_t length = ot_picture(path.c_str(), &picture);
    check(length >= 0 && (length == 0) == (picture == nullptr));
    if (picture) {
        volatile unsigned char last = picture[length - 1];
        (void)last;
    }
    ot_free(picture);

    if (selector & 0x80) {
        const char* keys[] = {"title", "track", "tracktotal", "lyrics"};
        const char* values[] = {"Fuzz ☃", "2", nullptr, "la la"};
        const char* rawKeys[] = {"title", "track"};
        const char* rawValues[] = {"\x93\xfa", "1/2"};
        const unsigned char cover[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
        answer = ot_write(path.c_str(), 4, keys, values, 1, cover, sizeof cover, "image/png", 2,
                          rawKeys, rawValues);
        checkAnswer(answer, false);
        ot_free(answer);
        answer = ot_read(path.c_str());
        checkAnswer(answer, true);
        ot_free(answer);
    }
    std::remove(path.c_str());
    return 0;
}
