/*
 * Runs an FTP login on one reused libcurl easy handle, together with the remote-name, listing and
 * certificate helpers around it. connect builds a fresh Curl holder and must succeed first. Each
 * later call runs prepare, which drops the previous call's options but keeps the connection, and
 * then perform, which stores the CURLcode in m_code and a Japanese message in m_error. m_cwd is
 * the absolute remote folder every address is built from, and it changes only after the server
 * accepted the move. A certificate that fails verification is read through a second handle into
 * m_untrusted; a pin in m_pin replaces the chain and name checks.
 */
#include "publish/FtpSession.h"

#include "core/TextCodec.h"
#include "publish/CurlText.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <memory>

namespace publish {

// Holds the handle and everything libcurl writes into during a call. error is handed over as
// CURLOPT_ERRORBUFFER, body collects listings through collect, reply gets server lines through
// watchReplies, and quote is the current call's command list. Each must live as long as the handle
// uses it.
struct FtpSession::Curl {
    CURL* handle = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    std::string body;
    std::string reply; // the server's last reply line
    curl_slist* quote = nullptr;
    ~Curl() {
        if (quote) curl_slist_free_all(quote);
        if (handle) curl_easy_cleanup(handle);
    }
};

namespace {

// Created once, as a function-local static in the constructor, so curl_global_init runs a single
// time before the first handle exists.
struct GlobalInit {
    GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// A control byte, CR and LF among them, would end or split an FTP command line, so a host, user,
// password or name holding one is refused.
bool hasControl(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// Returning fewer bytes than given would make libcurl stop with a write error, so the whole chunk
// is always taken.
size_t collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// Keeps the last line the server answered on the control connection; what we send (the password
// among it) is never looked at.
int watchReplies(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_IN) return 0;
    // A chunk such as "550-No\r\n550 Denied\r\n" loses its line end and is cut after its last
    // inner LF, leaving "550 Denied". An empty result keeps the earlier reply.
    std::string_view text(data, size);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    const size_t start = text.find_last_of('\n');
    if (start != std::string_view::npos) text.remove_prefix(start + 1);
    if (!text.empty()) static_cast<std::string*>(user)->assign(text);
    return 0;
}

// A reply of the server that says no: "553 …", "550-…" and the like.
bool isErrorReply(std::string_view line) {
    // Needs a first digit of 4 or 5 and two more digits: "553 x" passes, while "226 Done" and
    // "Login failed" fail.
    return line.size() >= 3 && (line[0] == '4' || line[0] == '5') && line[1] >= '0' && line[1] <= '9' &&
           line[2] >= '0' && line[2] <= '9';
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return aborts the running transfer with CURLE_ABORTED_BY_CALLBACK, which is how
    // setting m_cancel stops a call.
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// The server's own words when it said no; libcurl's otherwise, where they help.
std::string describe(CURLcode code, const char* detail, const std::string& reply) {
    // A success line such as "226 …" is dropped, so only a 4xx or 5xx reply stands in for
    // libcurl's English.
    return curlFailureText(code, detail ? detail : "", isErrorReply(reply) ? reply : std::string());
}

// A listing line without its line end.
std::vector<std::string_view> lines(std::string_view text) {
    // A CR before each LF is removed and empty lines are dropped: "a\r\n\r\nb" gives "a" and "b".
    // The views point into text, which must outlive them.
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) out.push_back(line);
        pos = end + 1;
    }
    return out;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

bool allDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Digit runs of the given lengths joined by sep: "12-31-99" is digitGroups(s, '-', {2, 2, 2}).
bool digitGroups(std::string_view s, char sep, std::initializer_list<size_t> lengths) {
    // n counts groups, so a separator is required before every group but the first. The final
    // check refuses trailing text, so "12-31-991" fails both date forms.
    size_t pos = 0, n = 0;
    for (size_t len : lengths) {
        if (n++ > 0) {
            if (pos >= s.size() || s[pos] != sep) return false;
            ++pos;
        }
        if (pos + len > s.size() || !allDigits(s.substr(pos, len))) return false;
        pos += len;
    }
    return pos == s.size();
}

bool isDosDate(std::string_view s) {
    // Takes two- or four-digit years: "01-05-24" and "01-05-2024" pass, "1-05-24" does not.
    return digitGroups(s, '-', {2, 2, 2}) || digitGroups(s, '-', {2, 2, 4});
}

// English month abbreviations, or "1月" to "12月" as ls prints them in a Japanese locale.
bool isMonth(std::string_view s) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string l = lower(s);
    for (const char* m : months)
        if (l == m) return true;
    constexpr std::string_view tsuki = "月";
    // Compares the byte length of the UTF-8 "月": "12月" leaves "12" and passes, while "013月" or "月"
    // alone fails. The digit check before std::stoi keeps it from throwing.
    if (s.size() > tsuki.size() && s.substr(s.size() - tsuki.size()) == tsuki) {
        const std::string_view n = s.substr(0, s.size() - tsuki.size());
        if (n.size() > 2 || !allDigits(n)) return false;
        const int month = std::stoi(std::string(n));
        return month >= 1 && month <= 12;
    }
    return false;
}

bool isDay(std::string_view s) {
    // Up to two digits, with no range check: "7" or "31".
    return s.size() <= 2 && allDigits(s);
}

bool isTimeOrYear(std::string_view s) {
    // Accepts "12:00", "9:05" or a year such as "2020", the three forms ls prints in that column.
    return digitGroups(s, ':', {2, 2}) || digitGroups(s, ':', {1, 2}) || digitGroups(s, ':', {4});
}

void addEntry(std::vector<FtpEntry>& out, std::string_view name, FtpEntry::Type type) {
    if (!isPlainRemoteName(name)) return; // ".", "..", and names that would leave the folder
    out.push_back({std::string(name), type});
}

std::string nameText(const X509_NAME* name) {
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // One line, UTF-8 kept as it is (a Japanese organisation name stays readable).
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    // A zero or negative length gives an empty string rather than reading from a null pointer.
    return std::string(data, size_t(n > 0 ? n : 0));
}

std::string timeText(const ASN1_TIME* t) {
    std::tm tm{};
    // ASN1_TIME_to_tm gives UTC. timegm turns it into seconds and localtime_r into the user's
    // zone, so the question shows local times. The result is "?" when the field is missing or
    // unreadable.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return "?";
    const std::time_t at = timegm(&tm);
    std::tm local{};
    localtime_r(&at, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
    return buf;
}

// What the question shows and what the handshake checks, from the certificate in PEM form.
std::optional<ServerCertificate> certificateFromPem(const std::string& pem) {
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), BIO_free);
    std::unique_ptr<X509, void (*)(X509*)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                X509_free);
    if (!cert) return std::nullopt;
    ServerCertificate out;
    out.subject = nameText(X509_get_subject_name(cert.get()));
    out.issuer = nameText(X509_get_issuer_name(cert.get()));
    out.validFrom = timeText(X509_get0_notBefore(cert.get()));
    out.validUntil = timeText(X509_get0_notAfter(cert.get()));
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // The fingerprint is the SHA-256 of the whole DER certificate as uppercase hex pairs joined by
    // colons; 32 bytes give 95 characters.
    if (X509_digest(cert.get(), EVP_sha256(), md, &n) != 1) return std::nullopt;
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned int i = 0; i < n; ++i) {
        if (i) out.fingerprint += ':';
        out.fingerprint += hex[md[i] >> 4];
        out.fingerprint += hex[md[i] & 15];
    }
    // The pin is the SHA-256 of the DER SubjectPublicKeyInfo, in base64, as libcurl compares it.
    unsigned char* der = nullptr;
    const int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &der);
    if (len <= 0) return std::nullopt;
    unsigned char key[EVP_MAX_MD_SIZE];
    unsigned int keyLen = 0;
    const bool hashed = EVP_Digest(der, size_t(len), key, &keyLen, EVP_sha256(), nullptr) == 1;
    OPENSSL_free(der);
    if (!hashed) return std::nullopt;
    // Room for the base64 of the largest digest plus the NUL that EVP_EncodeBlock writes; a
    // 32-byte SHA-256 takes 44 characters.
    unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    EVP_EncodeBlock(b64, key, int(keyLen));
    out.pin = "sha256//" + std::string(reinterpret_cast<char*>(b64));
    return out;
}

// Always returns at least one field, the whole line when it has no tab, so callers may read [0] of
// any line.
std::vector<std::string> splitTabs(std::string_view line) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (true) {
        const size_t tab = line.find('\t', pos);
        out.emplace_back(line.substr(pos, tab == std::string_view::npos ? line.npos : tab - pos));
        if (tab == std::string_view::npos) return out;
        pos = tab + 1;
    }
}

} // namespace

// Only the host is case-folded: "Host.Name" with 21 gives "host.name:21", so the same server typed
// with other capitals finds its pin.
std::string trustedServerName(const std::string& host, int port) {
    return lower(host) + ":" + std::to_string(port);
}

// Each line holds server, pin and fingerprint separated by tabs. The first line for the server
// with a usable pin wins, and a missing or unreadable file means no pin.
std::string trustedPin(const std::string& file, const std::string& server) {
    const std::optional<std::string> text = core::readFileBytes(file);
    if (!text) return {};
    for (std::string_view line : lines(*text)) {
        const std::vector<std::string> f = splitTabs(line);
        // A line that is not ours is left alone; a pin libcurl would not read is none.
        if (f.size() >= 2 && f[0] == server && f[1].rfind("sha256//", 0) == 0 && f[1].size() > 8 &&
            f[1].find_first_of(" ;") == std::string::npos)
            return f[1];
    }
    return {};
}

// Rebuilds the whole file: lines for other servers are kept with CRLF endings, lines for this
// server are dropped, and the new entry is appended, so the server ends with exactly one line. The
// text is written atomically.
bool trustCertificate(const std::string& file, const std::string& server, const ServerCertificate& cert) {
    std::string out;
    if (const std::optional<std::string> text = core::readFileBytes(file))
        for (std::string_view line : lines(*text))
            if (splitTabs(line)[0] != server) out += std::string(line) + "\r\n";
    out += server + "\t" + cert.pin + "\t" + cert.fingerprint + "\r\n";
    return core::writeFileAtomic(file, out);
}

bool isPlainRemoteName(std::string_view name) {
    // "a.html" passes; "", ".", "..", "a/b", "a\\b" and any name with a control byte fail, so a
    // name can neither leave the folder nor break a command.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && !hasControl(name);
}

bool isUploadTemporary(std::string_view name) {
    // The suffix alone is not a temporary name; at least one character must come before it.
    return name.size() > kUploadTemporarySuffix.size() && name.ends_with(kUploadTemporarySuffix);
}

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        unsigned int cp = 0, min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // The n continuation bytes must lie inside the string, so a multi-byte lead byte as the
        // last byte fails.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // cp < min refuses overlong forms such as C0 80 for NUL; surrogates and values above
        // 0x10FFFF fail as well.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

} // namespace

std::string shownRemoteName(std::string_view bytes) {
    // A name that is not strict UTF-8 is decoded as CP932; a valid one only loses a leading UTF-8
    // BOM.
    if (!isUtf8(bytes)) return core::fromCp932(bytes);
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (bytes.substr(0, bom.size()) == bom) bytes.remove_prefix(bom.size());
    return std::string(bytes);
}

// Decodes piece by piece and copies the slashes as they are, so "/" stays "/" and "/a/" keeps both
// slashes.
std::string shownRemotePath(std::string_view path) {
    std::string out;
    size_t pos = 0;
    while (true) {
        const size_t slash = path.find('/', pos);
        out += shownRemoteName(path.substr(pos, slash == std::string_view::npos ? path.npos : slash - pos));
        if (slash == std::string_view::npos) return out;
        out += '/';
        pos = slash + 1;
    }
}

// Only a single colon followed by one to five digits in 1 to 65535 splits: "host:2121" gives
// ("host", 2121). "host", "host:", "host:0", "host:99999" and an IPv6 address with several colons
// come back whole with 21. The length limit keeps std::stoi from overflowing.
std::pair<std::string, int> splitHostPort(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
        return {std::string(text), 21};
    const std::string_view port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
        return {std::string(text), 21};
    const int n = std::stoi(std::string(port));
    if (n < 1 || n > 65535) return {std::string(text), 21};
    return {std::string(text.substr(0, colon)), n};
}

// Facts come before the first space and the name after it, so inner spaces stay in the name. Facts
// are compared case-insensitively. cdir and pdir lines stand for the folder itself and its parent
// and are left out, and a type other than dir or file becomes Other.
std::vector<FtpEntry> parseMlsd(std::string_view text) {
    std::vector<FtpEntry> out;
    for (std::string_view line : lines(text)) {
        size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        std::string_view facts = line.substr(0, space);
        std::string_view name = line.substr(space + 1);
        FtpEntry::Type type = FtpEntry::Type::Other;
        bool skip = false;
        size_t pos = 0;
        while (pos < facts.size()) {
            size_t end = facts.find(';', pos);
            if (end == std::string_view::npos) end = facts.size();
            std::string fact = lower(facts.substr(pos, end - pos));
            if (fact == "type=dir")
                type = FtpEntry::Type::Folder;
            else if (fact == "type=file")
                type = FtpEntry::Type::File;
            else if (fact == "type=cdir" || fact == "type=pdir")
                skip = true;
            pos = end + 1;
        }
        if (!skip) addEntry(out, name, type);
    }
    return out;
}

std::vector<FtpEntry> parseList(std::string_view text) {
    std::vector<FtpEntry> out;
    for (std::string_view line : lines(text)) {
        // Fields separated by runs of blanks; the name is the rest of the line from its first field,
        // so blanks inside it stay.
        std::vector<size_t> starts;
        size_t pos = 0;
        while (pos < line.size()) {
            while (pos < line.size() && line[pos] == ' ')
                ++pos;
            if (pos >= line.size()) break;
            starts.push_back(pos);
            pos = line.find(' ', pos);
            if (pos == std::string_view::npos) pos = line.size();
        }
        auto field = [&](size_t i) {
            const size_t end = line.find(' ', starts[i]);
            return line.substr(starts[i],
                               end == std::string_view::npos ? line.size() - starts[i] : end - starts[i]);
        };
        // In DOS style, "01-05-24 10:30AM <DIR> My Site" gives the folder "My Site". A third field
        // that is neither <DIR> nor digits drops the line.
        if (starts.size() >= 4 && isDosDate(field(0))) {
            // DOS style: date time <DIR>|size name
            const std::string_view kind = field(2);
            if (kind != "<DIR>" && !allDigits(kind)) continue;
            addEntry(out, line.substr(starts[3]),
                     kind == "<DIR>" ? FtpEntry::Type::Folder : FtpEntry::Type::File);
            continue;
        }
        // Unix "ls -l": kind and rights, links, owner, [group,] size, month, day, time or year, name.
        // Owner and group may be numbers or missing, so the name is found after the date, which
        // follows the size.
        std::optional<size_t> nameField;
        // For "drwxr-xr-x 2 u g 4096 Jan 1 12:00 my dir" the match is at i=5 and the name starts
        // at field 8; without a group it matches at i=4. Starting at 3 puts the size at field 2 at
        // the earliest, and i+3 < starts.size() requires a name field.
        for (size_t i = 3; i + 3 < starts.size(); ++i)
            if (allDigits(field(i - 1)) && isMonth(field(i)) && isDay(field(i + 1)) &&
                isTimeOrYear(field(i + 2))) {
                nameField = i + 3;
                break;
            }
        if (!nameField) continue; // "total 12" and anything else unknown
        // The first character of the rights field decides the type: d is a folder, - a file, l a
        // link. Any other kind drops the line.
        const char kind = line[0];
        std::string_view name = line.substr(starts[*nameField]);
        FtpEntry::Type type = FtpEntry::Type::Other;
        if (kind == 'd')
            type = FtpEntry::Type::Folder;
        else if (kind == '-')
            type = FtpEntry::Type::File;
        else if (kind == 'l') {
            // Only the link's own name is listed: "www -> public_html" gives "www", typed Other.
            size_t arrow = name.find(" -> ");
            if (arrow != std::string_view::npos) name = name.substr(0, arrow);
        } else {
            continue;
        }
        addEntry(out, name, type);
    }
    return out;
}

FtpSession::FtpSession() {
    static GlobalInit init;
}

FtpSession::~FtpSession() {
    // The goodbye to the server must not hold a closing window for long.
    if (m_curl && m_curl->handle) curl_easy_setopt(m_curl->handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, 2L);
    // Deleting the holder runs curl_easy_cleanup, which closes the connection under the two-second
    // limit just set.
    delete m_curl;
}

// Builds the next m_cwd. ".." removes the last piece ("/a/b" gives "/a"; "/a" and "/" give "/").
// Any other name is appended without doubling the root slash. dir is expected without a trailing
// slash, as connect and enterPath leave it.
std::string FtpSession::joinPath(const std::string& dir, const std::string& name) {
    if (name == "..") {
        if (dir.size() <= 1) return "/";
        size_t slash = dir.find_last_of('/', dir.size() - 1);
        return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
    }
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string FtpSession::serverUrl() const {
    // A host with a colon is an IPv6 literal and goes in brackets so its colons are not read as
    // the port separator. The port is always written out, 21 included.
    const std::string host = m_host.find(':') != std::string::npos ? "[" + m_host + "]" : m_host;
    return "ftp://" + host + ":" + std::to_string(m_port) + "/";
}

std::string FtpSession::dirUrl(const std::string& path) const {
    // The leading %2F makes the path absolute; each piece is escaped, so a name is always one piece.
    std::string url = serverUrl() + "%2F";
    // pos starts at 1 because the path's leading slash is what %2F stands for; empty pieces from
    // doubled slashes add nothing.
    size_t pos = 1;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        if (end > pos) {
            char* e = curl_easy_escape(m_curl->handle, path.data() + pos, int(end - pos));
            url += std::string(e ? e : "") + "/";
            curl_free(e);
        }
        pos = end + 1;
    }
    // For "/" the loop adds nothing, so the address ends in "%2F/". The trailing slash makes
    // libcurl treat the address as a folder.
    if (url.back() != '/') url += '/';
    return url;
}

void FtpSession::prepare(const std::string& url) {
    CURL* h = m_curl->handle;
    // A reset keeps the open connection; only the options of the previous call go.
    curl_easy_reset(h);
    // The reset took CURLOPT_QUOTE away, so the previous list is freed here. Error, body and reply
    // start empty so that nothing from an earlier call describes this one.
    if (m_curl->quote) {
        curl_slist_free_all(m_curl->quote);
        m_curl->quote = nullptr;
    }
    m_curl->error[0] = '\0';
    m_curl->body.clear();
    m_curl->reply.clear();
    if (m_password.empty() && !netrcFile.empty()) {
        // libcurl looks a password up only for a user named in the address, not for one set apart.
        std::string named = url;
        if (char* user = curl_easy_escape(h, m_user.data(), static_cast<int>(m_user.size()))) {
            if (*user) named.insert(std::string_view("ftp://").size(), std::string(user) + "@");
            curl_free(user);
        }
        curl_easy_setopt(h, CURLOPT_URL, named.c_str());
        curl_easy_setopt(h, CURLOPT_NETRC, long(CURL_NETRC_OPTIONAL));
        curl_easy_setopt(h, CURLOPT_NETRC_FILE, netrcFile.c_str());
    } else {
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_USERNAME, m_user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m_password.c_str());
    }
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_curl->error);
    // NOSIGNAL makes libcurl time out without signals, and NOPROXY "*" connects directly whatever
    // proxy variables are set.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    if (m_pin.empty()) {
        // A server trusted before must speak TLS, also while its changed key is put to the
        // ordinary check: a refused AUTH TLS must not let the password go in clear text.
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(m_tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    } else {
        // The trusted key stands in for the chain and the name, checked in every handshake.
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, m_pin.c_str());
    }
    // A server may take a data connection only when it resumes the TLS session of the control
    // connection, as vsftpd does by default ("522 … session reuse required"). libcurl resumes a
    // TLS 1.2 session on the data connection, but a TLS 1.3 one not reliably: 1.3 is not offered.
    curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    // The session cache must stay on for the data connection to resume the control connection's
    // session.
    curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 1L);
    // One CWD to the whole absolute path, instead of one per piece.
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(connectTimeout));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(responseTimeout));
    // Less than 1 byte a second for responseTimeout seconds aborts a transfer whose data has
    // stopped moving.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(responseTimeout));
    // Progress must be on for the callback to run, and the callback is what lets m_cancel stop a
    // call.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &m_cancel);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &m_curl->body);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, watchReplies);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &m_curl->reply);
    // libcurl calls the debug function only with VERBOSE on, so this is what fills m_curl->reply.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
}

bool FtpSession::perform() {
    // m_code keeps the cause for callers that branch on it. The message comes from this call's
    // error buffer and last reply, both cleared by prepare.
    CURLcode rc = curl_easy_perform(m_curl->handle);
    m_code = rc;
    if (rc == CURLE_OK) return true;
    m_error = describe(rc, m_curl->error, m_curl->reply);
    return false;
}

bool FtpSession::connect(const std::string& host, const std::string& user, const std::string& password,
                         int port) {
    // Each connect starts from a new handle, so the old connection goes. State is reset before
    // validation, so a refused connect leaves no login or folder behind.
    delete m_curl;
    m_curl = new Curl;
    m_curl->handle = curl_easy_init();
    m_loggedIn = false;
    m_cwd.clear();
    m_noMlsd = false;
    m_host = host;
    m_user = user;
    m_password = password;
    m_port = port;
    if (!m_curl->handle) {
        m_error = "通信の準備ができませんでした。";
        return false;
    }
    // The host goes into an address and the user and password into commands: nothing that could
    // change either is let through.
    if (host.empty() || host.find_first_of("/@?#[] ") != std::string::npos || hasControl(host)) {
        m_error = "ホスト名が正しくありません。";
        return false;
    }
    if (hasControl(user) || hasControl(password)) {
        m_error = "ユーザー名かパスワードに使えない文字が含まれています。";
        return false;
    }
    m_untrusted.reset();
    m_cwd = "/";
    // A pin held before the call keeps TLS required even after the retry below clears the pin.
    m_tlsRequired = !m_pin.empty();
    bool ok = login();
    const bool hadPin = !m_pin.empty();
    if (!ok && hadPin && m_code == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
        // Not the key trusted before: a certificate that verifies now needs no question.
        m_pin.clear();
        ok = login();
    }
    if (!ok && m_code == CURLE_PEER_FAILED_VERIFICATION) {
        // The result stays OK when libcurl reports none; certificateProblemText then looks for
        // "host name" in the English.
        long verifyResult = X509_V_OK;
        curl_easy_getinfo(m_curl->handle, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        const std::string reason = certificateProblemText(verifyResult, m_curl->error);
        // changed tells the caller that a different key had been trusted for this server before.
        m_untrusted = readCertificate();
        if (m_untrusted) {
            m_untrusted->reason = reason;
            m_untrusted->changed = hadPin;
        }
        // The certificate reason directly follows the verification-failed sentence, taking the
        // place of libcurl's words.
        m_error = curlFailureText(CURLE_PEER_FAILED_VERIFICATION, "") + reason;
    }
    if (!ok) {
        m_cwd.clear();
        return false;
    }
    char* entry = nullptr;
    // The folder the login landed in becomes m_cwd: "/home/u/" gives "/home/u", and a missing or
    // relative entry path gives "/".
    curl_easy_getinfo(m_curl->handle, CURLINFO_FTP_ENTRY_PATH, &entry);
    std::string path = entry ? entry : "/";
    if (path.empty() || path[0] != '/') path = "/";
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    m_cwd = path;
    m_loggedIn = true;
    return true;
}

// The commands go out on the current login before a no-body request on m_cwd; a refused command
// ends the call with CURLE_QUOTE_ERROR.
bool FtpSession::quote(const std::vector<std::string>& commands) {
    prepare(dirUrl(m_cwd));
    for (const auto& c : commands)
        m_curl->quote = curl_slist_append(m_curl->quote, c.c_str());
    curl_easy_setopt(m_curl->handle, CURLOPT_QUOTE, m_curl->quote);
    curl_easy_setopt(m_curl->handle, CURLOPT_NOBODY, 1L);
    return perform();
}

bool FtpSession::login() {
    prepare(serverUrl());
    // No body: libcurl only logs in, so success proves the user, password and TLS setup.
    curl_easy_setopt(m_curl->handle, CURLOPT_NOBODY, 1L);
    return perform();
}

std::optional<ServerCertificate> FtpSession::readCertificate() {
    // A handle of its own without user or password. Its pin matches no key, so the connection
    // ends within the TLS handshake, after the certificate was read and before any login.
    std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
    if (!h) return std::nullopt;
    const std::string url = serverUrl();
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h.get(), CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(h.get(), CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h.get(), CURLOPT_SSL_VERIFYHOST, 0L);
    // CERTINFO keeps each peer certificate as a list of text fields, read below.
    curl_easy_setopt(h.get(), CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(h.get(), CURLOPT_PINNEDPUBLICKEY,
                     "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, long(connectTimeout));
    curl_easy_setopt(h.get(), CURLOPT_SERVER_RESPONSE_TIMEOUT, long(responseTimeout));
    // Only a pin mismatch proves the handshake got as far as a certificate; any other result gives
    // nullopt.
    if (curl_easy_perform(h.get()) != CURLE_SSL_PINNEDPUBKEYNOTMATCH) return std::nullopt;
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(h.get(), CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1)
        return std::nullopt;
    constexpr std::string_view field = "Cert:";
    for (curl_slist* s = info->certinfo[0]; s; s = s->next) // the server's own, first in the chain
        if (std::string_view(s->data).substr(0, field.size()) == field)
            return certificateFromPem(s->data + field.size());
    return std::nullopt;
}

std::optional<std::string> FtpSession::fetchListing(const char* command) {
    prepare(dirUrl(m_cwd));
    // Without a command, libcurl lists a folder address with its default LIST.
    if (command) curl_easy_setopt(m_curl->handle, CURLOPT_CUSTOMREQUEST, command);
    if (!perform()) return std::nullopt;
    return m_curl->body;
}

std::optional<std::vector<FtpEntry>> FtpSession::list() {
    if (!m_loggedIn) {
        if (m_error.empty()) m_error = "サーバーに接続していません。";
        return std::nullopt;
    }
    // m_noMlsd is set only when LIST worked after MLSD failed; from then on MLSD is skipped until
    // connect clears the flag.
    if (!m_noMlsd) {
        if (auto body = fetchListing("MLSD")) return parseMlsd(*body);
        // A cancelled MLSD ends the call instead of falling back to LIST.
        if (m_cancel) return std::nullopt;
    }
    // A server without MLSD answers LIST in its own words.
    auto body = fetchListing(nullptr);
    if (!body) return std::nullopt;
    m_noMlsd = true;
    return parseList(*body);
}

bool FtpSession::changeDir(const std::string& name) {
    if (!m_loggedIn) {
        m_error = "サーバーに接続していません。";
        return false;
    }
    // ".." passes because joinPath resolves it locally; any other name must be plain.
    if (name != ".." && !isPlainRemoteName(name)) {
        m_error = "フォルダ名に使えない文字が含まれています。";
        return false;
    }
    const std::string target = joinPath(m_cwd, name);
    prepare(dirUrl(target));
    // A no-body request on a folder address makes libcurl change into it, so success means the
    // folder exists. m_cwd moves only then.
    curl_easy_setopt(m_curl->handle, CURLOPT_NOBODY, 1L);
    if (!perform()) return false;
    m_cwd = target;
    return true;
}

bool FtpSession::enterPath(const std::string& absolutePath) {
    if (!m_loggedIn) {
        m_error = "サーバーに接続していません。";
        return false;
    }
    // Pieces are checked one by one and empty ones skipped, so "//a///b/" becomes "/a/b".
    // "/a/../b", a relative path or a piece with a control byte is refused.
    bool valid = absolutePath.starts_with('/');
    std::string target;
    size_t pos = 0;
    while (valid && pos < absolutePath.size()) {
        size_t end = absolutePath.find('/', pos);
        if (end == std::string::npos) end = absolutePath.size();
        const std::string piece = absolutePath.substr(pos, end - pos);
        pos = end + 1;
        if (piece.empty()) continue;
        valid = isPlainRemoteName(piece);
        target += "/" + piece;
    }
    if (!valid) {
        m_error = "フォルダ名に使えない文字が含まれています。";
        return false;
    }
    if (target.empty()) target = "/";
    prepare(dirUrl(target));
    curl_easy_setopt(m_curl->handle, CURLOPT_NOBODY, 1L);
    if (!perform()) return false;
    m_cwd = target;
    return true;
}

bool FtpSession::makeDir(const std::string& name) {
    if (!m_loggedIn || !isPlainRemoteName(name)) {
        m_error = m_loggedIn ? "フォルダ名に使えない文字が含まれています。" : "サーバーに接続していません。";
        return false;
    }
    prepare(dirUrl(m_cwd));
    // MKD gets the absolute path from joinPath, so it does not depend on the folder the server is
    // in.
    m_curl->quote = curl_slist_append(nullptr, ("MKD " + joinPath(m_cwd, name)).c_str());
    curl_easy_setopt(m_curl->handle, CURLOPT_QUOTE, m_curl->quote);
    curl_easy_setopt(m_curl->handle, CURLOPT_NOBODY, 1L);
    return perform();
}

bool FtpSession::deleteFile(const std::string& remoteName) {
    if (!m_loggedIn || !isPlainRemoteName(remoteName)) {
        m_error = m_loggedIn ? "ファイル名に使えない文字が含まれています。" : "サーバーに接続していません。";
        return false;
    }
    prepare(dirUrl(m_cwd));
    m_curl->quote = curl_slist_append(nullptr, ("DELE " + joinPath(m_cwd, remoteName)).c_str());
    curl_easy_setopt(m_curl->handle, CURLOPT_QUOTE, m_curl->quote);
    curl_easy_setopt(m_curl->handle, CURLOPT_NOBODY, 1L);
    return perform();
}

bool FtpSession::putFile(const std::string& localPath, const std::string& remoteName) {
    // Cleared first so the flag never comes from an earlier upload.
    m_replacedByDelete = false;
    if (!m_loggedIn || !isPlainRemoteName(remoteName)) {
        m_error = m_loggedIn ? "ファイル名に使えない文字が含まれています。" : "サーバーに接続していません。";
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(localPath.c_str(), "rb"), std::fclose);
    if (!file) {
        m_error = "送るファイルを開けません。（" + localPath + "）";
        return false;
    }
    std::fseek(file.get(), 0, SEEK_END);
    // ftell returns -1 on failure, which is passed to libcurl as size 0 below.
    const long size = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    // The bytes go up under remoteName plus the suffix and are renamed afterwards, so until the
    // rename only the temporary name holds a partial file; isUploadTemporary recognises leftovers.
    const std::string temporary = remoteName + std::string(kUploadTemporarySuffix);
    const std::string staged = joinPath(m_cwd, temporary), target = joinPath(m_cwd, remoteName);
    char* name = curl_easy_escape(m_curl->handle, temporary.data(), int(temporary.size()));
    prepare(dirUrl(m_cwd) + (name ? name : ""));
    curl_free(name);
    curl_easy_setopt(m_curl->handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_curl->handle, CURLOPT_READDATA, file.get());
    curl_easy_setopt(m_curl->handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(size < 0 ? 0 : size));
    // libcurl sends these only after the server confirmed the whole file.
    m_curl->quote = curl_slist_append(nullptr, ("RNFR " + staged).c_str());
    m_curl->quote = curl_slist_append(m_curl->quote, ("RNTO " + target).c_str());
    curl_easy_setopt(m_curl->handle, CURLOPT_POSTQUOTE, m_curl->quote);
    if (perform()) return true;

    // Here CURLE_QUOTE_ERROR means the upload finished and RNFR or RNTO was refused; a cancel
    // skips the repair.
    if (m_code == CURLE_QUOTE_ERROR && !m_cancel) {
        // The file arrived, but the server renames only onto a free name.
        const std::string refusal = m_error;
        if (quote({"DELE " + target})) {
            // Set as soon as the old file is deleted, so the caller learns that the replacement
            // went through a delete.
            m_replacedByDelete = true;
            if (quote({"RNFR " + staged, "RNTO " + target})) return true;
            // A server that renames nothing: with the old file gone, the page must not stay
            // missing, so it goes under its own name as it arrives.
            std::rewind(file.get());
            char* direct = curl_easy_escape(m_curl->handle, remoteName.data(), int(remoteName.size()));
            prepare(dirUrl(m_cwd) + (direct ? direct : ""));
            curl_free(direct);
            curl_easy_setopt(m_curl->handle, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(m_curl->handle, CURLOPT_READDATA, file.get());
            curl_easy_setopt(m_curl->handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(size < 0 ? 0 : size));
            if (perform()) {
                // The staged copy is no longer needed after the direct upload; a failure to delete
                // it is not reported.
                quote({"DELE " + staged});
                return true;
            }
            m_replacedByDelete = false;
        } else {
            m_error = refusal;
        }
    }
    // What the server holds of a broken transfer goes, unless the server cannot be reached at
    // all; then the next run finds it.
    const std::string error = m_error;
    const int code = m_code;
    if (!m_cancel && code != CURLE_COULDNT_CONNECT && code != CURLE_COULDNT_RESOLVE_HOST &&
        code != CURLE_OPERATION_TIMEDOUT)
        quote({"DELE " + staged});
    m_error = error;
    m_code = code;
    return false;
}

} // namespace publish
