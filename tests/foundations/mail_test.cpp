/*
 * Tests the mail module against local servers that the suite starts once. A python3 SMTPS sink
 * saves each message it receives as JSON in an inbox folder, and an openssl s_server also runs;
 * both use self-signed certificates for two loopback addresses. Each test writes encrypted
 * credentials that point at the sink, calls send_wyniki_mail, and reads the saved message back.
 * Failure cases check the status text returned and that the inbox does not grow. The other tests
 * cover czy_dziala_internet, creating and parsing the credential files, and how attachments are
 * collected.
 */
#include "foundations/net/mail.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "child_process.hpp"
#include "foundations/storage/fernet.hpp"
#include "foundations/storage/installation_settings.hpp"
#include "test_support.hpp"

namespace q58::foundations {
namespace {

namespace fs = std::filesystem;
using q58::test::read_text;
using q58::test::TempDir;
using q58::test::write_text;

// Runs a program with an argument list; stopped by its process id when the object goes.
class Child : public q58::test::ChildProcess {
public:
    using ChildProcess::ChildProcess;
    // An empty result means no line came within ms; this is recorded as a failure along with the
    // output seen so far, and the test goes on.
    std::string line_starting_with(const std::string& prefix, int ms = 15000) {
        std::string line = ChildProcess::line_starting_with(prefix, ms);
        if (line.empty()) ADD_FAILURE() << "no line \"" << prefix << "\": " << seen();
        return line;
    }
};

// Writes name.key and name.pem: a self-signed P-256 certificate whose CN and IP subject
// alternative name are both ip.
void make_cert(const fs::path& dir, const std::string& name, const std::string& ip) {
    Child c("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", (dir / (name + ".key")).string(), "-out", (dir / (name + ".pem")).string(), "-days",
                        "2", "-subj", "/CN=" + ip, "-addext", "subjectAltName=IP:" + ip});
    ASSERT_TRUE(c.finish(20000)) << "openssl req failed";
}

// Binding to port 0 makes the kernel pick a free loopback port. Closing the socket then leaves
// that port very likely with no listener.
int closed_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Returns the whitespace-separated word at index field, counting from 0; for "PORTS 5 6 7", field
// 1 gives "5".
std::string port_of(const std::string& line, int field) {
    std::istringstream in(line);
    std::string w;
    for (int i = 0; i <= field; ++i) in >> w;
    return w;
}

class LocalServers : public ::testing::Test {
protected:
    // The sink announces its three ports on one "PORTS " line. The s_server listens on port 0 and
    // reports "ACCEPT host:port", read after the last ':'. Both servers must be up before any test
    // runs.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        fs::create_directories(dir_->path() / "inbox");
        make_cert(dir_->path(), "a", "127.0.0.1");
        make_cert(dir_->path(), "b", "127.0.0.2");
        auto p = [](const std::string& n) { return (dir_->path() / n).string(); };
        sink_ = new Child("/usr/bin/python3",
                          {std::string(Q58_TEST_DATA_DIR) + "/mail/smtps_sink.py", "--cert", p("a.pem"), "--key",
                           p("a.key"), "--cert2", p("b.pem"), "--key2", p("b.key"), "--out", p("inbox")});
        std::string ports = sink_->line_starting_with("PORTS ");
        smtps_ = std::atoi(port_of(ports, 1).c_str());
        smtps_other_name_ = std::atoi(port_of(ports, 2).c_str());
        https_ = std::atoi(port_of(ports, 3).c_str());
        s_server_ = new Child("openssl",
                              {"s_server", "-accept", "127.0.0.1:0", "-cert", p("a.pem"), "-key", p("a.key"), "-www"});
        std::string accept = s_server_->line_starting_with("ACCEPT ");
        s_server_port_ = std::atoi(accept.substr(accept.rfind(':') + 1).c_str());
    }
    // The servers are stopped before the directory holding their certificates and inbox is
    // removed.
    static void TearDownTestSuite() {
        delete s_server_;
        delete sink_;
        delete dir_;
    }

    // Each test gets a fresh key and credentials in its own directory, pointing at the sink.
    // Certificate a is trusted as the CA. A non-loopback own-host address keeps the send from
    // being treated as offline.
    void SetUp() override {
        ASSERT_GT(smtps_, 0);
        generuj_klucz(files_.path());
        zapisz_zaszyfrowane_dane(files_.path(), "lab", "secret", "lab@q58.test", "127.0.0.1", smtps_);
        transport_.ca_file = ca("a");
        transport_.own_host_address = [] { return std::string("192.0.2.10"); };
    }

    static std::string ca(const std::string& name) { return (dir_->path() / (name + ".pem")).string(); }
    static int inbox_count() {
        int n = 0;
        // Only .json files count, so any other files the sink writes are ignored.
        for (const auto& e : fs::directory_iterator(dir_->path() / "inbox")) n += e.path().extension() == ".json";
        return n;
    }
    // Assumes the sink names messages msg1.json, msg2.json… in arrival order, so the newest one is
    // msg<count>.json.
    static nlohmann::json last_message() {
        return nlohmann::json::parse(
            read_text(dir_->path() / "inbox" / ("msg" + std::to_string(inbox_count()) + ".json")));
    }

    static TempDir* dir_;
    static Child* sink_;
    static Child* s_server_;
    static int smtps_, smtps_other_name_, https_, s_server_port_;
    TempDir files_;
    MailTransport transport_;
};

TempDir* LocalServers::dir_ = nullptr;
Child* LocalServers::sink_ = nullptr;
Child* LocalServers::s_server_ = nullptr;
int LocalServers::smtps_ = 0;
int LocalServers::smtps_other_name_ = 0;
int LocalServers::https_ = 0;
int LocalServers::s_server_port_ = 0;

// 40 × 256 = 10240 bytes covering every byte value, to show a binary attachment arrives unchanged.
std::string all_bytes() {
    std::string s;
    for (int rep = 0; rep < 40; ++rep)
        for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

const char* kBodyStart = "Hello!\n\nPlease find attached the results of the measurements from the path: ";

TEST_F(LocalServers, FolderModeSendsTheBodyAndTheReportFilesByteForByte) {
    TempDir results;
    // CRLF endings and lines starting with '.' test that line endings and SMTP dot handling do not
    // alter the file.
    const std::string pdf = all_bytes(), ies = "IESNA:LM-63-2002\r\n[TEST] x\r\n.\r\n..dots\n";
    write_text(results / "Raport.PDF", pdf);
    write_text(results / "lamp.ies", ies);
    // In folder mode the .txt file and the directory named like a .docx are skipped, and .PDF
    // matches in any case.
    write_text(results / "notes.txt", "not attached");
    fs::create_directory(results / "sub.docx");
    const std::string folder = results.path().string();

    // false selects folder mode; the folder path is written into the body text.
    EXPECT_EQ(send_wyniki_mail(files_.path(), "client@lab.test", "VAR Ozirirovav Results", folder, false, transport_),
              kMailSent);
    nlohmann::json m = last_message();
    EXPECT_EQ(m["mail_from"], "lab@q58.test");
    EXPECT_EQ(m["rcpt_tos"], nlohmann::json::array({"client@lab.test"}));
    EXPECT_EQ(m["from"], "lab@q58.test");
    EXPECT_EQ(m["to"], "client@lab.test");
    EXPECT_EQ(m["subject"], "VAR Ozirirovav Results");
    EXPECT_EQ(m["content_type"], "multipart/mixed");
    ASSERT_EQ(m["parts"].size(), 3u);
    EXPECT_EQ(m["parts"][0]["content_type"], "text/plain");
    EXPECT_EQ(m["parts"][0]["charset"], "utf-8");
    EXPECT_EQ(read_text(m["parts"][0]["file"].get<std::string>()),
              kBodyStart + folder + ".\n\nBest regards.\n\n Tarvek");
    // The order of attachments is not fixed, so they are matched by filename.
    std::map<std::string, std::pair<std::string, std::string>> files;
    for (int i = 1; i < 3; ++i) {
        const auto& p = m["parts"][i];
        EXPECT_EQ(p["disposition"], "attachment");
        files[p["filename"]] = {p["content_type"], read_text(p["file"].get<std::string>())};
    }
    EXPECT_EQ(files["Raport.PDF"], std::make_pair(std::string("application/pdf"), pdf));
    EXPECT_EQ(files["lamp.ies"], std::make_pair(std::string("application/octet-stream"), ies));
}

TEST_F(LocalServers, WithoutAttachmentsTheMailIsOnePlainTextPart) {
    // No file exists at this path, so single-file mode attaches nothing, but the path still goes
    // into the body.
    const std::string path = "/home/lab/pomiary łódź";
    EXPECT_EQ(send_wyniki_mail(files_.path(), "client@lab.test", "Pomiar łódź", path, true, transport_), kMailSent);
    nlohmann::json m = last_message();
    EXPECT_EQ(m["content_type"], "text/plain");
    EXPECT_EQ(m["subject"], "Pomiar łódź");
    EXPECT_TRUE(m["has_date"].get<bool>());
    ASSERT_EQ(m["parts"].size(), 1u);
    EXPECT_EQ(read_text(m["parts"][0]["file"].get<std::string>()), kBodyStart + path + ".\n\nBest regards.\n\n Tarvek");

    // Single-file mode attaches the file whatever its kind; an empty path attaches nothing.
    TempDir results;
    write_text(results / "report.docx", "PK\x03\x04 docx");
    write_text(results / "data.txt", "text");
    // Single-file mode attaches a .txt even though folder mode skips that type.
    EXPECT_EQ(send_wyniki_mail(files_.path(), "c@lab.test", "Measurement Report", (results / "data.txt").string(), true,
                               transport_),
              kMailSent);
    m = last_message();
    ASSERT_EQ(m["parts"].size(), 2u);
    EXPECT_EQ(m["parts"][1]["filename"], "data.txt");
    EXPECT_EQ(m["parts"][1]["content_type"], "application/octet-stream");
    EXPECT_EQ(send_wyniki_mail(files_.path(), "c@lab.test", "Measurement Report", "", false, transport_), kMailSent);
    EXPECT_EQ(last_message()["content_type"], "text/plain");
}

TEST_F(LocalServers, FailuresGiveTheirStatusTextsAndDeliverNothing) {
    struct Case {
        const char* what;
        std::string password;
        int port;
        std::string ca_file;
        std::string to;
        std::string own_host;
        const char* status;
    };
    const std::string a = ca("a"), b = ca("b");
    // b does not sign the sink's certificate. The second sink port serves a certificate for
    // another address. An empty CA leaves only the system roots, which lack the self-signed one. A
    // loopback own-host address makes the send report offline.
    const Case cases[] = {
        {"wrong password", "wrong", smtps_, a, "c@lab.test", "192.0.2.10", kMailLoginRefused},
        {"refused recipient", "secret", smtps_, a, "refuse@lab.test", "192.0.2.10", kMailRecipientRefused},
        {"untrusted certificate", "secret", smtps_, b, "c@lab.test", "192.0.2.10", kMailNotConnected},
        {"certificate for another host", "secret", smtps_other_name_, b, "c@lab.test", "192.0.2.10", kMailNotConnected},
        {"system roots only", "secret", smtps_, "", "c@lab.test", "192.0.2.10", kMailNotConnected},
        {"closed port", "secret", closed_port(), a, "c@lab.test", "192.0.2.10", kMailNotConnected},
        {"no @", "secret", smtps_, a, "client.lab.test", "192.0.2.10", kMailBadRecipient},
        {"empty recipient", "secret", smtps_, a, "", "192.0.2.10", kMailBadRecipient},
        {"header injection", "secret", smtps_, a, "c@lab.test\r\nBcc: x@evil.test", "192.0.2.10", kMailBadRecipient},
        {"two recipients", "secret", smtps_, a, "c@lab.test, x@evil.test", "192.0.2.10", kMailBadRecipient},
        {"own host is 127.0.0.1", "secret", smtps_, a, "c@lab.test", "127.0.0.1", kMailOffline},
    };
    std::ostringstream log;
    auto saved = spdlog::default_logger();
    // Log output is captured to check that no password is ever written; the previous logger is put
    // back after the cases.
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
    const int before = inbox_count();
    for (const auto& c : cases) {
        // Each case overwrites the shared credentials with its own password and port.
        zapisz_zaszyfrowane_dane(files_.path(), "lab", c.password, "lab@q58.test", "127.0.0.1", c.port);
        MailTransport t = transport_;
        t.ca_file = c.ca_file;
        std::string own = c.own_host;
        t.own_host_address = [own] { return own; };
        const std::string status = send_wyniki_mail(files_.path(), c.to, "subject", "", false, t);
        EXPECT_EQ(status, c.status) << c.what;
        // Shown on the screen: never the password.
        EXPECT_EQ(status.find(c.password), std::string::npos) << c.what;
    }
    spdlog::set_default_logger(saved);
    // No failing case may put anything in the inbox.
    EXPECT_EQ(inbox_count(), before);
    EXPECT_EQ(log.str().find("secret"), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("wrong"), std::string::npos) << log.str();
}

// A server that takes the connection and never says a word holds a mail for the reply timeout
// (a minute); a window that closes gives it up at once instead.
TEST_F(LocalServers, AMailToASilentServerEndsWhenItIsGivenUp) {
    // The socket listens but never accepts: a client's connect succeeds from the backlog, and no
    // greeting ever comes.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(s, 4), 0);  // connections wait in the backlog, never answered
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    zapisz_zaszyfrowane_dane(files_.path(), "lab", "secret", "lab@q58.test", "127.0.0.1", ntohs(a.sin_port));
    // Shared with the transport, which sees the flag set from this thread while the send waits.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    MailTransport t = transport_;
    t.cancelled = cancelled;
    std::promise<std::string> status;
    auto result = status.get_future();
    std::thread sender([&] { status.set_value(send_wyniki_mail(files_.path(), "c@lab.test", "subject", "", false, t)); });
    // After 1.5 s with no cancel, the send must still be waiting.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout) << "the server is silent";
    const auto given_up = std::chrono::steady_clock::now();
    cancelled->store(true);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Once cancelled, the send must end well inside its reply timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - given_up, std::chrono::seconds(3));
    EXPECT_EQ(result.get(), kMailNotConnected);
    // The sender thread is joined before the socket is closed, so the send never meets a vanished
    // listener.
    sender.join();
    ::close(s);
}

TEST_F(LocalServers, InternetCheck) {
    const std::string base = "https://127.0.0.1:" + std::to_string(https_);
    // s_server with -www answers any request, and with trusted certificate a that counts as
    // working.
    EXPECT_TRUE(czy_dziala_internet("https://127.0.0.1:" + std::to_string(s_server_port_) + "/", 5, ca("a")));
    EXPECT_TRUE(czy_dziala_internet(base + "/ok", 5, ca("a")));
    EXPECT_TRUE(czy_dziala_internet(base + "/moved", 5, ca("a")));
    // On the sink's HTTPS port, /ok and /moved count as working and /missing does not.
    EXPECT_FALSE(czy_dziala_internet(base + "/missing", 5, ca("a")));
    EXPECT_FALSE(czy_dziala_internet(base + "/ok", 5, ca("b")));  // certificate rejected
    EXPECT_FALSE(czy_dziala_internet(base + "/ok", 5));           // not among the system's roots
    EXPECT_FALSE(czy_dziala_internet("https://127.0.0.1:" + std::to_string(closed_port()) + "/", 5, ca("a")));
    // A URL without a host, or one that is not https, gives false rather than an error.
    EXPECT_FALSE(czy_dziala_internet("https://", 5, ca("a")));
    EXPECT_FALSE(czy_dziala_internet("file:///etc/hostname", 5));
}

TEST(MailFiles, CreatedOnceFromTheDefaultAccountAndPrivate) {
    TempDir dir;
    DataFolder folder;
    folder.FILES_DIR = (dir / "files").string();
    // The installation settings are global; the test saves them and restores them right after
    // creating the files.
    InstallationSettings saved = installation_settings();
    InstallationSettings s = saved;
    s.default_mail_account = {"login@x.test", "p=ss word", "sender@x.test", "smtp.x.test", 465};
    set_installation_settings(s);
    create_mail_files(folder);
    set_installation_settings(saved);

    fs::path files = folder.FILES_DIR;
    std::string key = read_text(files / kMailKeyFile);
    // 44 characters is the size of a base64 Fernet key.
    EXPECT_EQ(key.size(), 44u);
    EXPECT_NO_THROW(decrypt_data(read_text(files / kMailCredentialsFile), key));
    for (const char* f : {kMailKeyFile, kMailCredentialsFile})
        EXPECT_EQ(fs::status(files / f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << f;
    MailCredentials c = wczytaj_zaszyfrowane_dane(files);
    EXPECT_EQ(c.login, "login@x.test");
    EXPECT_EQ(c.password, "p=ss word");
    EXPECT_EQ(c.sender, "sender@x.test");
    EXPECT_EQ(c.server, "smtp.x.test");
    EXPECT_EQ(c.port, 465);
    // The plain text is one key=value line per field, with the port last.
    EXPECT_EQ(decrypt_data(read_text(files / kMailCredentialsFile), key),
              "login=login@x.test\npassword=p=ss word\nsender=sender@x.test\nserver=smtp.x.test\nport=465\n");

    // Existing files stay as they are (a loose mode is narrowed); no temporary files are left.
    std::string token = read_text(files / kMailCredentialsFile);
    // The key file is made world-readable to check that a second call tightens it back to owner
    // read/write only.
    fs::permissions(files / kMailKeyFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    create_mail_files(folder);
    EXPECT_EQ(read_text(files / kMailKeyFile), key);
    EXPECT_EQ(read_text(files / kMailCredentialsFile), token);
    EXPECT_EQ(fs::status(files / kMailKeyFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Only the key and credentials files remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(files), fs::directory_iterator()), 2);

    // A new key cannot read the old credentials; missing files are errors.
    generuj_klucz(files);
    EXPECT_THROW(wczytaj_zaszyfrowane_dane(files), MailError);
    EXPECT_THROW(send_wyniki_mail(files, "a@b.test"), MailError);
    fs::remove(files / kMailCredentialsFile);
    EXPECT_THROW(wczytaj_zaszyfrowane_dane(files), MailError);
    EXPECT_THROW(wczytaj_zaszyfrowane_dane(dir / "nowhere"), MailError);
}

TEST(MailFiles, CredentialsTextLines) {
    // Spaces around keys and values are trimmed, and a value is split off at the first '=' only.
    // The CR is dropped, a line without '=' is ignored, and a later login replaces an earlier one.
    MailCredentials c = parse_mail_credentials(
        "login = first \npassword=a=b = c \r\nnoise line\nsender=s@x.test\nserver=smtp\nlogin=second\nport= 587 \n");
    EXPECT_EQ(c.login, "second");
    EXPECT_EQ(c.password, "a=b = c");
    EXPECT_EQ(c.sender, "s@x.test");
    EXPECT_EQ(c.server, "smtp");
    EXPECT_EQ(c.port, 587);
    // Keys that are missing stay empty, but the port must be present.
    EXPECT_EQ(parse_mail_credentials("port=465").login, "");
    // A missing port, an empty one, or one that is not a whole number throws MailError.
    for (const char* bad : {"login=x\n", "port=\n", "port=46a\n", "port=4.5\n"})
        EXPECT_THROW(parse_mail_credentials(bad), MailError) << bad;
}

TEST(MailAttachments, FolderAndSingleFileModes) {
    TempDir dir;
    write_text(dir / "a.PDF", "pdf");
    write_text(dir / "b.ies", "ies");
    write_text(dir / "c.txt", "txt");
    write_text(dir / "d.Docx", "docx");
    fs::create_directory(dir / "e.docx");
    std::set<std::pair<std::string, std::string>> got;
    // Folder mode picks .pdf, .ies and .docx files in any letter case, each with its own content
    // type, and skips other files and directories.
    for (const auto& a : collect_attachments(dir.path().string(), false)) got.insert({a.file_name, a.content_type});
    EXPECT_EQ(got, (std::set<std::pair<std::string, std::string>>{
                       {"a.PDF", "application/pdf"},
                       {"b.ies", "application/octet-stream"},
                       {"d.Docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}}));
    // An empty path attaches nothing in either mode.
    EXPECT_TRUE(collect_attachments("", false).empty());
    EXPECT_TRUE(collect_attachments("", true).empty());
    EXPECT_TRUE(collect_attachments((dir / "missing.pdf").string(), true).empty());
    EXPECT_TRUE(collect_attachments((dir / "e.docx").string(), true).empty());
    EXPECT_EQ(collect_attachments((dir / "c.txt").string(), true).at(0).content, "txt");
    // In single-file mode a missing file or a directory gives nothing, but a missing folder in
    // folder mode throws MailError.
    EXPECT_THROW(collect_attachments((dir / "missing").string(), false), MailError);
}

}  // namespace
}  // namespace q58::foundations
