/*
 * Keeps an outgoing mail account encrypted with a Fernet key in a data folder's files folder,
 * sends the results mail over SMTPS with libcurl and checks for a working internet connection.
 * create_mail_files writes the key before the credentials because zapisz_zaszyfrowane_dane reads
 * key.key to encrypt. send_wyniki_mail reads and decrypts the credentials, checks the recipient,
 * collects attachments and the own host address, and then deliver builds the message and maps
 * curl's outcome to one of the status texts. Both sending and the internet check share the
 * one-time curl initialisation and owning handle wrappers.
 */
#include "foundations/net/mail.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "foundations/formats/number_parse.hpp"
#include "foundations/storage/fernet.hpp"
#include "foundations/storage/file_replace.hpp"
#include "foundations/storage/installation_settings.hpp"

namespace q58::foundations {
namespace fs = std::filesystem;

namespace {

// ---- files ------------------------------------------------------------------------------

std::string read_whole(const fs::path& path, const char* what) {
    // Binary mode keeps the key and token bytes untouched. A failure to open or a bad stream after
    // copying becomes a MailError naming the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw MailError(std::string("Cannot read the ") + what + " " + path.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw MailError(std::string("Cannot read the ") + what + " " + path.string());
    return ss.str();
}

// Writes a file readable by its owner only, whole or not at all.
void write_private_file(const fs::path& path, std::string_view content) {
    try {
        replace_file_contents(path, content, FileAccess::owner_only);
    } catch (const fs::filesystem_error& e) {
        throw MailError("Cannot write " + path.string() + ": " + e.code().message());
    }
}

void narrow_to_owner(const fs::path& path) {
    std::error_code ec;
    // Replace sets the mode to exactly owner read and write, dropping any group or other bits. A
    // failure is only logged, so folder preparation goes on.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ec) spdlog::warn("Cannot make {} private: {}", path.string(), ec.message());
}

// ---- message ----------------------------------------------------------------------------

std::string std_b64(std::string_view bytes) {
    // The url-safe alphabet differs from the standard one only in '-' and '_' for '+' and '/', so
    // this mapping gives the standard base64 that MIME bodies and encoded words use.
    std::string s = urlsafe_b64encode(bytes);
    for (char& c : s) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    return s;
}

std::string b64_lines(std::string_view bytes) {
    std::string b = std_b64(bytes), out;
    // MIME caps base64 lines at 76 characters: 100 bytes become 136 characters, sent as one line
    // of 76 and one of 60, each ending in CRLF.
    for (std::size_t i = 0; i < b.size(); i += 76) out += b.substr(i, 76) + "\r\n";
    return out;
}

// A header value on one line; non-ASCII text as an RFC 2047 encoded word.
std::string header_text(std::string_view text) {
    std::string one_line;
    bool ascii = true;
    for (char c : text) {
        // Line breaks become blanks so a subject can never end the header and start another.
        if (c == '\r' || c == '\n') c = ' ';
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
        one_line += c;
    }
    // Any byte of 0x80 or above sends the whole line as a single base64 encoded word; pure ASCII
    // is sent as it is.
    if (ascii) return one_line;
    return "=?utf-8?b?" + std_b64(one_line) + "?=";
}

std::string date_header() {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // gmtime_r gives UTC, which is why the zone is written as +0000, and the day and month names
    // come from the tables rather than the locale.
    std::time_t now = std::time(nullptr);
    std::tm t{};
    ::gmtime_r(&now, &t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "Date: %s, %02d %s %04d %02d:%02d:%02d +0000", days[t.tm_wday], t.tm_mday,
                  months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::string body_text(const std::string& sciezka1) {
    return "Hello!\n\nPlease find attached the results of the measurements from the path: " + sciezka1 +
           ".\n\nBest regards.\n\n Tarvek";
}

std::string content_type_for(const fs::path& file) {
    std::string ext = file.extension().string();
    // The extension is lower-cased so ".PDF" matches too; every other kind, ".ies" included, is
    // sent as octet-stream.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".pdf") return "application/pdf";
    if (ext == ".docx") return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    return "application/octet-stream";
}

// A file name as a MIME parameter: no line ends, quotes or other control characters.
std::string safe_file_name(std::string name) {
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"' || c == '\\') c = '_';
    return name;
}

bool valid_host(const std::string& host) {
    if (host.empty()) return false;
    // Only letters, digits, dots, hyphens and colons (for IPv6 literals) pass, so a slash, '@' or
    // blank cannot change the URL that deliver builds from the host.
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':') return false;
    return true;
}

// ---- libcurl ----------------------------------------------------------------------------

void init_curl() {
    static std::once_flag once;
    // curl_global_init must run once before the first easy handle; both deliver and the internet
    // check come through here, and call_once keeps concurrent callers from running it twice.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The deleters free each curl object on every way out of deliver and the internet check, thrown
// MailErrors included.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

void append(Slist& list, const std::string& line) {
    // For a non-empty list curl_slist_append returns the head the pointer already owns, so reset
    // alone would free the live list; releasing first hands ownership over without freeing
    // anything. On failure the old list stays owned.
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) throw MailError("out of memory");
    list.release();
    list.reset(next);
}

struct Upload {
    std::string data;
    std::size_t pos = 0;
};

std::size_t read_upload(char* buffer, std::size_t size, std::size_t nitems, void* user) {
    auto* u = static_cast<Upload*>(user);
    // Copies as much of the rest of the message as curl's buffer takes and moves pos on; once pos
    // reaches the end it returns 0, which curl reads as the end of the upload.
    std::size_t n = std::min(size * nitems, u->data.size() - u->pos);
    std::memcpy(buffer, u->data.data() + u->pos, n);
    u->pos += n;
    return n;
}

// Returning the full size tells curl the answer was consumed; any smaller value would make curl
// abort the transfer.
std::size_t discard(char*, std::size_t size, std::size_t nmemb, void*) { return size * nmemb; }

std::string deliver(const MailCredentials& c, const std::string& to, const std::string& subject,
                    const std::string& body, const std::vector<MailAttachment>& attachments,
                    const MailTransport& transport) {
    // Bad credentials are reported as status texts before any connection is tried, not thrown: a
    // server such as "mail host" or a port of 0 gives kMailNotConnected.
    if (!valid_host(c.server) || c.port < 1 || c.port > 65535) {
        spdlog::warn("Mail not sent: the mail server in the credentials is not a host name and port");
        return kMailNotConnected;
    }
    if (!is_valid_mail_address(c.sender)) {
        spdlog::warn("Mail not sent: the sender in the credentials is not a valid address");
        return kMailBadSender;
    }
    init_curl();
    Curl curl(curl_easy_init());
    if (!curl) throw MailError("Cannot start a mail connection");
    CURL* h = curl.get();

    std::string host = c.server.find(':') != std::string::npos ? "[" + c.server + "]" : c.server;
    std::string url = "smtps://" + host + ":" + std::to_string(c.port);
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Only smtps is allowed, TLS is required for the whole dialogue, and both the certificate
    // chain and the host name are checked.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtps");
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!transport.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, transport.ca_file.c_str());
    // No signals are used for timeouts, which keeps the blocking call usable from worker threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, transport.connect_timeout_s);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, transport.response_timeout_s);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, transport.total_timeout_s);
    if (transport.cancelled) {
        // curl asks at least once a second, waiting for the server or not.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(transport.cancelled.get()));
        // A true flag makes the callback return nonzero; curl then aborts the transfer and the
        // failure is mapped below like any other.
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, +[](void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
            return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
        });
    }
    // With an empty login no user name or password is set, so curl does not authenticate.
    if (!c.login.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, c.login.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, c.password.c_str());
    }
    std::string from = "<" + c.sender + ">";
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    Slist rcpt;
    append(rcpt, "<" + to + ">");
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());

    Slist headers;
    append(headers, date_header());
    append(headers, "From: " + c.sender);
    append(headers, "To: " + to);
    append(headers, "Subject: " + header_text(subject));

    Upload upload;
    Mime mime;
    // Without attachments the message is written by hand: the header lines, the MIME lines, a
    // blank line, then the base64 body. The size is given up front so curl knows when the upload
    // ends.
    if (attachments.empty()) {
        std::string msg;
        for (curl_slist* l = headers.get(); l; l = l->next) msg += std::string(l->data) + "\r\n";
        msg +=
            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n";
        msg += b64_lines(body);
        upload.data = std::move(msg);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, read_upload);
        curl_easy_setopt(h, CURLOPT_READDATA, &upload);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
    } else {
        // With attachments curl builds the multipart body itself, each part base64-encoded, and
        // for a MIME mail it takes the extra header lines from CURLOPT_HTTPHEADER.
        mime.reset(curl_mime_init(h));
        curl_mimepart* text = curl_mime_addpart(mime.get());
        curl_mime_data(text, body.data(), body.size());
        curl_mime_type(text, "text/plain; charset=\"utf-8\"");
        curl_mime_encoder(text, "base64");
        for (const auto& a : attachments) {
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_data(part, a.content.data(), a.content.size());
            curl_mime_filename(part, safe_file_name(a.file_name).c_str());
            curl_mime_type(part, a.content_type.c_str());
            curl_mime_encoder(part, "base64");
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    }

    CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK) {
        spdlog::info("Results mail sent with {} attachment(s)", attachments.size());
        return kMailSent;
    }
    curl_off_t tls_done = 0;
    // A TLS connect time of zero means the handshake never finished, so the failure is a
    // connection problem rather than a refusal by the server.
    curl_easy_getinfo(h, CURLINFO_APPCONNECT_TIME_T, &tls_done);
    // curl's own error buffer is preferred because it is more specific than the generic text for
    // the code.
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    if (tls_done == 0) {
        spdlog::warn("Mail not sent, no connection to the mail server: {}", detail);
        return kMailNotConnected;
    }
    spdlog::warn("Mail not sent: {}", detail);
    // The server's refusals, told apart (the URL holds no credential, so neither does curl's text).
    if (rc == CURLE_LOGIN_DENIED) return kMailLoginRefused;
    if (std::string_view(detail).starts_with("RCPT failed")) return kMailRecipientRefused;
    // kMailNotSent ends in a blank and the reason gets a closing period: "Timeout was reached"
    // gives kMailNotSent followed by "Timeout was reached.".
    return std::string(kMailNotSent) + detail + (detail.ends_with('.') ? "" : ".");
}

}  // namespace

// ---- credentials ------------------------------------------------------------------------

void generuj_klucz(const fs::path& files_dir) { write_private_file(files_dir / kMailKeyFile, generate_fernet_key()); }

std::string wczytaj_klucz(const fs::path& files_dir) { return read_whole(files_dir / kMailKeyFile, "mail key"); }

// The key file must already exist: without it wczytaj_klucz throws MailError, which is not caught
// here and reaches the caller as it is.
void zapisz_zaszyfrowane_dane(const fs::path& files_dir, const std::string& login, const std::string& password,
                              const std::string& sender, const std::string& server, int port) {
    std::string text = "login=" + login + "\npassword=" + password + "\nsender=" + sender + "\nserver=" + server +
                       "\nport=" + std::to_string(port) + "\n";
    std::string token;
    try {
        token = encrypt_data(text, wczytaj_klucz(files_dir));
    } catch (const FernetError& e) {
        throw MailError("Cannot encrypt the mail credentials with " + (files_dir / kMailKeyFile).string() + ": " +
                        e.what());
    }
    write_private_file(files_dir / kMailCredentialsFile, token);
}

MailCredentials parse_mail_credentials(std::string_view text) {
    std::string login, password, sender, server, port;
    bool have_port = false;
    std::size_t start = 0;
    // Running while start is at most the size also reads a last line without a line break. Lines
    // without '=' and unknown names are ignored, later lines overwrite earlier ones, and
    // trim_blanks also removes a '\r' from CRLF lines.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        std::size_t eq = line.find('=');
        if (eq != std::string_view::npos) {
            std::string name(trim_blanks(line.substr(0, eq)));
            // The value starts after the first '=', so a password may itself contain '='.
            std::string value(trim_blanks(line.substr(eq + 1)));
            if (name == "login") login = value;
            if (name == "password") password = value;
            if (name == "sender") sender = value;
            if (name == "server") server = value;
            if (name == "port") port = value, have_port = true;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!have_port) throw MailError("The mail credentials name no port");
    int p = 0;
    std::string_view digits = port;
    // One leading '+' is dropped before from_chars, which would reject it: "+465" gives 465, while
    // "", "465x" and "-" all throw. The range is not checked here; deliver rejects ports outside 1
    // to 65535.
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), p);
    if (digits.empty() || r.ec != std::errc{} || r.ptr != digits.data() + digits.size())
        throw MailError("The port in the mail credentials is not a number");
    return {login, password, sender, server, p};
}

MailCredentials wczytaj_zaszyfrowane_dane(const fs::path& files_dir) {
    std::string key = wczytaj_klucz(files_dir);
    fs::path file = files_dir / kMailCredentialsFile;
    std::string token = read_whole(file, "mail credentials");
    std::string text;
    try {
        // Trimming the token lets a file that ends with a line break still decrypt.
        text = decrypt_data(trim_blanks(token), key);
    } catch (const FernetError& e) {
        throw MailError("Cannot decrypt " + file.string() + " with " + (files_dir / kMailKeyFile).string() + ": " +
                        e.what());
    }
    return parse_mail_credentials(text);
}

void create_mail_files(const DataFolder& folder) {
    // Existing files are never rewritten or read here, only narrowed to owner access, so an
    // account that is already configured survives preparation.
    fs::path files_dir = folder.FILES_DIR;
    fs::create_directories(files_dir);
    fs::path key = files_dir / kMailKeyFile;
    fs::path creds = files_dir / kMailCredentialsFile;
    if (!fs::exists(key))
        generuj_klucz(files_dir);
    else
        narrow_to_owner(key);
    if (!fs::exists(creds)) {
        MailAccount a = installation_settings().default_mail_account;
        zapisz_zaszyfrowane_dane(files_dir, a.login, a.password, a.sender, a.server, a.port);
    } else {
        narrow_to_owner(creds);
    }
}

// ---- sending ----------------------------------------------------------------------------

bool is_valid_mail_address(std::string_view a) {
    std::size_t at = a.find('@');
    // Exactly one '@', not first, with at least one character after it.
    if (at == std::string_view::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != a.npos) return false;
    if (a.size() > 254) return false;
    for (char ch : a) {
        auto c = static_cast<unsigned char>(ch);
        // Because bytes up to 0x20 are refused first, the terminating NUL can never match in the
        // strchr below.
        if (c <= 0x20 || c == 0x7f) return false;
        if (std::strchr("<>()[],;:\"\\", ch)) return false;
    }
    std::string_view domain = a.substr(at + 1);
    return domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string_view::npos;
}

std::string own_host_ipv4() {
    char name[256] = {0};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even when it is
    // cut short.
    if (::gethostname(name, sizeof name - 1) != 0) throw MailError("Cannot read this computer's host name");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &res);
    if (rc != 0 || !res)
        throw MailError(std::string("This computer's host name does not resolve: ") + gai_strerror(rc));
    char buf[INET_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, buf, sizeof buf);
    ::freeaddrinfo(res);
    return buf;
}

std::vector<MailAttachment> collect_attachments(const std::string& sciezka1, bool color) {
    std::vector<MailAttachment> out;
    if (sciezka1.empty()) return out;
    auto add = [&](const fs::path& file) {
        out.push_back({file.filename().string(), content_type_for(file), read_whole(file, "attachment")});
    };
    std::error_code ec;
    if (color) {
        // In single-file mode a missing or non-regular path quietly gives no attachment, unlike
        // folder mode, which throws.
        if (fs::is_regular_file(sciezka1, ec)) add(sciezka1);
        return out;
    }
    if (!fs::is_directory(sciezka1, ec)) throw MailError("The results folder does not exist: " + sciezka1);
    // The listing is not recursive, and each matching file is read whole into memory.
    for (const auto& entry : fs::directory_iterator(sciezka1)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((ext == ".pdf" || ext == ".docx" || ext == ".ies") && fs::is_regular_file(entry.path(), ec))
            add(entry.path());
    }
    return out;
}

std::string send_wyniki_mail(const fs::path& files_dir, const std::string& do_kogo, const std::string& tytul,
                             const std::string& sciezka1, bool color, const MailTransport& transport) {
    // The credentials are read first, so missing or undecryptable ones throw before the recipient
    // is even checked.
    MailCredentials c = wczytaj_zaszyfrowane_dane(files_dir);
    if (!is_valid_mail_address(do_kogo)) {
        spdlog::warn("Mail not sent: the recipient is not a valid address");
        return kMailBadRecipient;
    }
    std::vector<MailAttachment> attachments = collect_attachments(sciezka1, color);
    std::string own = transport.own_host_address ? transport.own_host_address() : own_host_ipv4();
    if (own == "127.0.0.1") {
        spdlog::warn("Mail not sent: this computer's host name resolves to 127.0.0.1 (no network)");
        return kMailOffline;
    }
    return deliver(c, do_kogo, tytul, body_text(sciezka1), attachments, transport);
}

// ---- internet check ---------------------------------------------------------------------

bool czy_dziala_internet(const std::string& url, int timeout, const std::string& ca_file) {
    init_curl();
    Curl curl(curl_easy_init());
    if (!curl) return false;
    CURL* h = curl.get();
    // A timeout of zero or less falls back to 5. With 5, the connection and each stall are capped
    // at 5 seconds and the whole check at 20.
    long t = timeout > 0 ? timeout : 5;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects stay on http or https and stop after 30.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 30L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, t);
    // Each read: a stalled answer (under one byte a second for `t` seconds) ends the check;
    // the whole check is bounded as well, so a trickling server cannot hold the caller.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, t);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 4 * t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    if (curl_easy_perform(h) != CURLE_OK) return false;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // Any curl failure gives false, and so does every status other than 200, for example 204 or
    // 301 once redirects run out.
    return status == 200;
}

bool czy_dziala_internet() {
    std::string url;
    try {
        // A settings problem is logged and counted as no internet instead of being thrown.
        url = installation_settings().internet_check_url;
    } catch (const SettingsError& e) {
        spdlog::warn("Internet check: {}", e.what());
        return false;
    }
    return czy_dziala_internet(url);
}

}  // namespace q58::foundations
