#pragma once
// The outgoing mail account, the results mail and the internet check.
//
// Each data folder's "files" folder holds "key.key" (a Fernet key) and
// "mail_credentials.encrypted" (the Fernet token of the "login=", "password=", "sender=",
// "server=" and "port=" lines). Both are readable by their owner only; no credential is ever
// logged or shown. Sending and the internet check block the calling thread: call them from a
// worker thread.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/platform/data_folders.hpp"

namespace q58::foundations {

class MailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MailCredentials {
    std::string login;
    std::string password;
    std::string sender;
    std::string server;
    int port = 465;
};

inline constexpr const char* kMailKeyFile = "key.key";
inline constexpr const char* kMailCredentialsFile = "mail_credentials.encrypted";

// Status texts of send_wyniki_mail.
inline constexpr const char* kMailSent = "Email was sent.";
inline constexpr const char* kMailNotConnected = "Not connected - problem with email connection.";
inline constexpr const char* kMailNotSent = "Not sent - problem with sending email. ";
inline constexpr const char* kMailBadRecipient = "Not sent - invalid recipient address.";
// The refusals, each with its reason (never a credential).
inline constexpr const char* kMailLoginRefused =
    "Not sent - problem with sending email. The mail server refused the login (the account's login or password).";
inline constexpr const char* kMailRecipientRefused =
    "Not sent - problem with sending email. The mail server refused the recipient's address.";
inline constexpr const char* kMailBadSender =
    "Not sent - problem with sending email. The sender in the mail account is not a valid address.";
inline constexpr const char* kMailOffline =
    "Not sent - this computer's host name resolves to 127.0.0.1, which counts as no network connection.";

// A new key in files_dir/key.key, replacing the file (mode 0600).
void generuj_klucz(const std::filesystem::path& files_dir);
// The whole content of files_dir/key.key; MailError when it cannot be read.
std::string wczytaj_klucz(const std::filesystem::path& files_dir);
// Encrypts the credentials text with the key of key.key into files_dir/mail_credentials.encrypted
// (mode 0600), replacing the file.
void zapisz_zaszyfrowane_dane(const std::filesystem::path& files_dir, const std::string& login,
                              const std::string& password, const std::string& sender, const std::string& server,
                              int port);
// Reads and decrypts the credentials; a missing file, a token that does not verify, or a missing
// or non-numeric port throws MailError (FernetError's text included, never a credential).
MailCredentials wczytaj_zaszyfrowane_dane(const std::filesystem::path& files_dir);

// The credentials text's lines: "name=value", names and values trimmed, later lines win.
MailCredentials parse_mail_credentials(std::string_view text);

// Preparation step of a data folder: creates key.key and then the credentials file from the
// installation's default account when they are missing; existing files are kept (their mode
// is narrowed to 0600) and never read here.
void create_mail_files(const DataFolder& folder);

// True for one plain address "local@domain": no blanks, control characters, line ends or
// the characters that would make it several addresses or a display name.
bool is_valid_mail_address(std::string_view address);

// How a mail travels. The defaults suit the program; tests point them at a local server.
struct MailTransport {
    std::string ca_file;           // extra trusted certificates (empty: the system's roots only)
    long connect_timeout_s = 20;   // connection and TLS handshake
    long response_timeout_s = 60;  // each server reply
    long total_timeout_s = 600;    // the whole dialogue, large attachments included
    // Once this is set the dialogue ends at once, the mail not sent (a window that closes does
    // not wait minutes for a slow server).
    std::shared_ptr<const std::atomic<bool>> cancelled;
    // The IPv4 address of the computer's own host name; throws MailError when it has none.
    std::function<std::string()> own_host_address;
};

// The resolved IPv4 address of this computer's host name (MailError when it does not resolve).
std::string own_host_ipv4();

// Mails the results to `do_kogo` with the subject `tytul`. `sciezka1` is a folder whose ".pdf",
// ".docx" and ".ies" files are attached (folder mode, `color` false; a missing folder throws
// MailError) or a single file attached whatever its kind (single-file mode, `color` true);
// empty: no attachment. Returns one of the status texts above, or kMailNotSent followed by the
// mail server's or the connection's reason when the mail failed otherwise. Missing or undecryptable
// credentials and an unresolvable own host name throw MailError.
std::string send_wyniki_mail(const std::filesystem::path& files_dir, const std::string& do_kogo,
                             const std::string& tytul = "test", const std::string& sciezka1 = "", bool color = false,
                             const MailTransport& transport = {});

// One attached file: its name, content type (from the extension) and bytes.
struct MailAttachment {
    std::string file_name;
    std::string content_type;
    std::string content;
};
// The attachments of a results mail: folder mode (`color` false) takes the regular ".pdf",
// ".docx" and ".ies" files directly in the folder (extension in any case, in listing order;
// a missing folder throws MailError); single-file mode takes `sciezka1` when it is a regular
// file; an empty `sciezka1` gives none.
std::vector<MailAttachment> collect_attachments(const std::string& sciezka1, bool color);

// True when a GET of `url` (redirects followed, certificate checked) answers 200; false for
// any other answer and any failure. `timeout` bounds the connection and each read, in seconds.
bool czy_dziala_internet(const std::string& url, int timeout = 5, const std::string& ca_file = "");
// The same for the installation's check address.
bool czy_dziala_internet();

}  // namespace q58::foundations
