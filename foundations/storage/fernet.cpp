/*
 * Produces and reads Fernet tokens: url-safe base64 of a version byte, an eight-byte big-endian
 * time stamp in seconds, a random 16-byte IV, the AES-128-CBC ciphertext and an HMAC-SHA256 over
 * all of these. A key is 32 bytes in the same base64, split into a signing half and an encryption
 * half. Encryption builds the token in that order and signs it last; decryption checks length,
 * version and signature before the cipher runs, so a token made with another key is refused at the
 * signature.
 */
#include "foundations/storage/fernet.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <chrono>
#include <memory>
#include <vector>

namespace q58::foundations {

namespace {

// The header puts the time stamp at offset 1, the IV at offset 9 and the ciphertext at offset 25.
constexpr std::uint8_t kVersion = 0x80;
constexpr std::size_t kHeader = 1 + 8 + 16;  // version, time stamp, IV
constexpr std::size_t kMacSize = 32;

// A character's position here is the six-bit value it encodes; b64_value is the inverse and gives
// -1 for anything else, '=' included.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int b64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

struct Key {
    std::string signing;
    std::string encryption;
};

// Returns the first 16 decoded bytes as the signing key and the last 16 as the encryption key;
// only a 44-character text, one '=' at its end, decodes to exactly 32 bytes.
Key split_key(std::string_view key) {
    // Tolerate a line end or blanks around a key that someone edited by hand.
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) key.remove_suffix(1);
    while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
    std::string raw;
    try {
        raw = urlsafe_b64decode(key);
    } catch (const FernetError&) {
        throw FernetError("Fernet key must be 32 url-safe base64-encoded bytes");
    }
    if (raw.size() != 32) throw FernetError("Fernet key must be 32 url-safe base64-encoded bytes");
    return {raw.substr(0, 16), raw.substr(16)};
}

// Throws unless the digest is exactly the 32 bytes that the token's tail must hold.
std::string hmac_sha256(const std::string& key, const unsigned char* data, std::size_t size) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data, size, out, &len) || len != kMacSize)
        throw FernetError("HMAC-SHA256 failed");
    return std::string(reinterpret_cast<char*>(out), len);
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Serves both directions; OpenSSL's default padding adds 1 to 16 bytes when encrypting and strips
// them when decrypting, so a wrong final block surfaces as bad padding. The output has room for
// one extra block: 20 input bytes encrypt to 32.
std::string aes_cbc(bool encrypt, const std::string& key, const unsigned char* iv, const unsigned char* in,
                    std::size_t size) {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw FernetError("cannot create a cipher context");
    auto k = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, iv, encrypt ? 1 : 0) != 1)
        throw FernetError("cannot initialise AES-128-CBC");
    std::vector<unsigned char> out(size + 16);
    int n1 = 0, n2 = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n1, in, static_cast<int>(size)) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
        throw FernetError(encrypt ? "encryption failed" : "invalid token: bad padding");
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n1 + n2));
}

}  // namespace

std::string urlsafe_b64encode(std::string_view bytes) {
    // The output is sized and filled with '=' first: 32 bytes give (32 + 2) / 3 * 4 = 44
    // characters, of which ten full groups write 40 and the two leftover bytes write three,
    // leaving one '='.
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    char* o = out.data();
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        *o++ = kAlphabet[v >> 18 & 63];
        *o++ = kAlphabet[v >> 12 & 63];
        *o++ = kAlphabet[v >> 6 & 63];
        *o++ = kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes left: two or three characters, the rest of the group stays '='.
        const std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        *o++ = kAlphabet[v >> 18 & 63];
        *o++ = kAlphabet[v >> 12 & 63];
        if (rest == 2) *o = kAlphabet[v >> 6 & 63];
    }
    return out;
}

// Accepts only lengths divisible by four, and '=' only as the third or fourth character of the
// last group; a '=' followed by any other character throws.
std::string urlsafe_b64decode(std::string_view text) {
    if (text.size() % 4 != 0) throw FernetError("invalid base64 length");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) throw FernetError("invalid base64 padding");
            v[k] = b64_value(c);
            if (v[k] < 0) throw FernetError("invalid base64 character");
        }
        // Padding positions count as zero, and each '=' drops one output byte: a last group with
        // two '=' yields one byte, one with a single '=' yields two.
        std::uint32_t w = static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        out += static_cast<char>(w >> 16 & 0xff);
        if (pad < 2) out += static_cast<char>(w >> 8 & 0xff);
        if (pad < 1) out += static_cast<char>(w & 0xff);
    }
    return out;
}

// Returns 32 random bytes as a 44-character key; the raw bytes are wiped once they are encoded.
std::string generate_fernet_key() {
    unsigned char raw[32];
    if (RAND_bytes(raw, sizeof raw) != 1) throw FernetError("the random generator failed");
    std::string key = urlsafe_b64encode(std::string_view(reinterpret_cast<char*>(raw), sizeof raw));
    OPENSSL_cleanse(raw, sizeof raw);
    return key;
}

// Each call draws a fresh IV and stamps the current time, so the same text encrypts to a different
// token each time; encrypt_data_with takes both as arguments for repeatable output.
std::string encrypt_data(std::string_view data, std::string_view key) {
    std::array<std::uint8_t, 16> iv{};
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) throw FernetError("the random generator failed");
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return encrypt_data_with(data, key, iv, static_cast<std::uint64_t>(seconds));
}

std::string encrypt_data_with(std::string_view data, std::string_view key, const std::array<std::uint8_t, 16>& iv,
                              std::uint64_t timestamp) {
    Key k = split_key(key);
    std::string token;
    token += static_cast<char>(kVersion);
    // Most significant byte first: shifts of 56, 48, down to 0 write the eight bytes of the time
    // stamp.
    for (int shift = 56; shift >= 0; shift -= 8) token += static_cast<char>(timestamp >> shift & 0xff);
    token.append(reinterpret_cast<const char*>(iv.data()), iv.size());
    token += aes_cbc(true, k.encryption, iv.data(), reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // The MAC signs every byte written so far, version through ciphertext, and is appended raw
    // before the whole token is encoded.
    token += hmac_sha256(k.signing, reinterpret_cast<const unsigned char*>(token.data()), token.size());
    return urlsafe_b64encode(token);
}

std::string decrypt_data(std::string_view token, std::string_view key) {
    Key k = split_key(key);
    std::string raw;
    try {
        raw = urlsafe_b64decode(token);
    } catch (const FernetError&) {
        throw FernetError("invalid token: not url-safe base64");
    }
    // At least 73 bytes (25 of header, one cipher block, 32 of MAC), and the ciphertext must be
    // whole blocks: 89 bytes pass, 90 do not.
    if (raw.size() < kHeader + 16 + kMacSize || (raw.size() - kHeader - kMacSize) % 16 != 0)
        throw FernetError("invalid token: wrong length");
    if (static_cast<std::uint8_t>(raw[0]) != kVersion) throw FernetError("invalid token: unknown version");
    auto bytes = reinterpret_cast<const unsigned char*>(raw.data());
    std::size_t signed_size = raw.size() - kMacSize;
    std::string mac = hmac_sha256(k.signing, bytes, signed_size);
    // Compares the stored MAC in constant time.
    if (CRYPTO_memcmp(mac.data(), bytes + signed_size, kMacSize) != 0)
        throw FernetError("invalid token: signature does not match (damaged, or made with another key)");
    return aes_cbc(false, k.encryption, bytes + 9, bytes + kHeader, signed_size - kHeader);
}

}  // namespace q58::foundations
