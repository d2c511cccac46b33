#pragma once
// Test pages in the Japanese encodings partner sites use.
#include <iconv.h>

#include <string>

namespace testing_support {

// utf8 in charset (an iconv name: "CP932", "EUC-JP", "ISO-2022-JP").
inline std::string encode(const std::string& utf8, const char* charset) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t oLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &oLeft);
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    iconv_close(cd);
    out.resize(out.size() - oLeft);
    return out;
}

} // namespace testing_support
