#pragma once
// One FTP connection to the user's web server, kept by an upload window from the connect button
// until it closes. The remote folder the user stands in is tracked here (the folder the server
// puts the user in after logging in, then every move checked by CWD), so each command names its
// target by an absolute path and a reconnect after a hang-up lands in the same place.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace publish {

struct FtpEntry {
    enum class Type { Other, Folder, File };
    std::string name;
    Type type = Type::Other;
};

// A name the program sends to the server as one entry of the current folder: never empty, ".",
// "..", nor holding "/", "\" or a control character, so nothing from the database, the settings or
// the server's own listing can reach outside the target folder or smuggle in a second command.
bool isPlainRemoteName(std::string_view name);

// A file is sent under its name with this ending and renamed into place once it arrived whole, so a
// transfer that breaks off never replaces the live page. One the run could not rename or remove
// (a lost connection, a killed run) is left over under that name, for the next run to delete.
constexpr std::string_view kUploadTemporarySuffix = ".korvane-part";
bool isUploadTemporary(std::string_view name);

// Reads a listing in MLSD form ("type=dir;size=0; name") or, failing that, as LIST prints it (Unix
// "ls -l" or DOS style). "." and ".." and names that are not plain are left out.
std::vector<FtpEntry> parseMlsd(std::string_view text);
std::vector<FtpEntry> parseList(std::string_view text);

// A remote name as the program shows it and the settings keep it: the bytes when they are UTF-8
// (a leading byte order mark left out), else read as Shift_JIS, as on an old Japanese server. The
// bytes themselves are what goes back to the server.
std::string shownRemoteName(std::string_view bytes);
// Piece by piece, so a Shift_JIS folder below UTF-8 ones leaves those as they are.
std::string shownRemotePath(std::string_view path);

// The host box may name a port after a colon ("ftp.example.jp:2121"); port 21 otherwise.
std::pair<std::string, int> splitHostPort(std::string_view text);

// A server's certificate that could not be verified, as the user is asked about it.
struct ServerCertificate {
    std::string subject, issuer;       // "CN = ftp.example.jp, O = …"
    std::string validFrom, validUntil; // local time, "2024-01-31 09:00"
    std::string fingerprint;           // SHA-256 of the certificate, "AB:CD:…"
    std::string pin;                   // SHA-256 of its public key as libcurl pins it, "sha256//…"
    std::string reason;                // why it could not be verified, in Japanese
    bool changed = false;              // the server no longer shows the key trusted for it
};

// Certificates the user chose to trust, one per server ("host:port"), kept in the program folder
// as lines of "host:port", the pin and the fingerprint, separated by tabs.
constexpr const char* kTrustedCertificatesFile = "data/ftp_trusted.txt";
std::string trustedServerName(const std::string& host, int port);
// The pin trusted for the server; empty when none is.
std::string trustedPin(const std::string& file, const std::string& server);
// Keeps the certificate's pin for the server in place of any earlier one.
bool trustCertificate(const std::string& file, const std::string& server, const ServerCertificate& cert);

class FtpSession {
  public:
    FtpSession();
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Logs in and learns the entry folder. Any earlier connection is dropped first. On failure the
    // session keeps host and user, so later calls fail with a clear error rather than crash.
    bool connect(const std::string& host, const std::string& user, const std::string& password,
                 int port = 21);
    bool loggedIn() const { return m_loggedIn; }

    // A key the user trusted for this server ("sha256//…", set before connect). A certificate that
    // cannot be verified is then accepted when it carries this key, which every TLS handshake
    // checks before the login; such a server is not let fall back to plain FTP.
    void trustKey(std::string pin) { m_pin = std::move(pin); }
    // Set when connect failed because the server's certificate could not be verified (nor carried
    // the trusted key): what the server showed, read by a second connection that ends within the
    // handshake, so no user name or password goes to it.
    const std::optional<ServerCertificate>& untrustedCertificate() const { return m_untrusted; }

    // Absolute path of the current remote folder; empty before a successful login.
    const std::string& currentDir() const { return m_cwd; }

    std::optional<std::vector<FtpEntry>> list();
    // name: an entry of the current folder, or ".." for the parent. The tracked folder changes
    // only when the server accepted the move.
    bool changeDir(const std::string& name);
    // An absolute path ("/home/u/public_html"), entered by one CWD wherever the session stands,
    // as a folder remembered from an earlier connection is. "." and ".." are not taken.
    bool enterPath(const std::string& absolutePath);
    bool makeDir(const std::string& name);
    // Binary transfer of a local file into the current folder: under the temporary name first,
    // then renamed over the old file. A server that will not rename over an existing file has the
    // old one deleted just before the rename; replacedByDelete() then says so.
    bool putFile(const std::string& localPath, const std::string& remoteName);
    bool replacedByDelete() const { return m_replacedByDelete; }
    bool deleteFile(const std::string& remoteName);

    // May be called from another thread: the operation in progress ends soon with an error.
    void cancel() { m_cancel = true; }
    void resetCancel() { m_cancel = false; }
    bool cancelled() const { return m_cancel; }

    // What went wrong in the last failed call, in Japanese, with the server's or libcurl's words.
    const std::string& lastError() const { return m_error; }

    // Where a password connect was not given is looked up (korvane-cli's ~/.netrc): libcurl reads
    // the file's entry for the host and user. Empty: nowhere.
    std::string netrcFile;

    // Limits that keep a silent server from holding a window for ever (seconds).
    int connectTimeout = 20;
    int responseTimeout = 30;

  private:
    struct Curl;
    std::string serverUrl() const;
    std::string dirUrl(const std::string& path) const;
    void prepare(const std::string& url);
    bool perform();
    bool quote(const std::vector<std::string>& commands);
    bool login();
    std::optional<ServerCertificate> readCertificate();
    std::optional<std::string> fetchListing(const char* command);
    static std::string joinPath(const std::string& dir, const std::string& name);

    Curl* m_curl = nullptr;
    std::string m_host, m_user, m_password;
    int m_port = 21;
    bool m_loggedIn = false;
    std::string m_cwd;
    std::string m_error;
    bool m_noMlsd = false;
    bool m_replacedByDelete = false;
    int m_code = 0; // libcurl's result of the last call
    std::string m_pin;
    bool m_tlsRequired = false; // the server had a trusted key when this connection began
    std::optional<ServerCertificate> m_untrusted;
    std::atomic<bool> m_cancel{false};
};

} // namespace publish
