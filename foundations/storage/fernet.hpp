#pragma once
// Fernet tokens (version 0x80, AES-128-CBC with PKCS#7 padding, HMAC-SHA256, URL-safe base64)
// on OpenSSL. Keys are 32 bytes given as 44 characters of URL-safe base64: the first half signs,
// the second half encrypts. Tokens carry no age limit here.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace q58::foundations {

class FernetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// URL-safe base64 with padding ("-" and "_" in place of "+" and "/").
std::string urlsafe_b64encode(std::string_view bytes);
// Strict decoding: only the URL-safe alphabet and "=" padding at the end; throws FernetError.
std::string urlsafe_b64decode(std::string_view text);

// A new key from 32 bytes of the operating system's random generator.
std::string generate_fernet_key();

// Encrypts `data` into a token with the current time and a random initialisation vector.
std::string encrypt_data(std::string_view data, std::string_view key);

// The same with a given initialisation vector and time stamp (reproducible tokens).
std::string encrypt_data_with(std::string_view data, std::string_view key, const std::array<std::uint8_t, 16>& iv,
                              std::uint64_t timestamp);

// Verifies the token's signature (constant-time compare) and returns the plaintext.
// A malformed token, a wrong key or a damaged token throws FernetError.
std::string decrypt_data(std::string_view token, std::string_view key);

}  // namespace q58::foundations
