#pragma once
// The file cipher of the tables and the save record (GameTools' Encrypt and Decrypt): DES in
// CBC mode with PKCS#7 padding, key and IV the 8 ASCII characters of StrKey and StrIV.
// Bytes form: raw ciphertext. Text form: the UTF-8 text encrypted and carried as standard
// Base64 (padded, no line breaks). Every call starts a fresh cipher; failures come back as
// nothing with the reason in `error` (a bad length, bad padding, bad Base64, a key that is not
// 8 bytes). Key material is never put in an error text.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/BytesConverter.h"

class Cipher {
public:
    struct Key {
        std::string key;   // 8 bytes
        std::string iv;    // 8 bytes
    };
    // StrKey and StrIV from the settings.
    static Key SettingsKey();

    // Text form with the settings' key.
    static std::optional<std::string> Encrypt(std::string_view text, std::string* error = nullptr);
    static std::optional<std::string> Decrypt(std::string_view base64, std::string* error = nullptr);
    // Bytes form with the settings' key.
    static std::optional<Bytes> Encrypt(std::span<const uint8_t> plain, std::string* error = nullptr);
    static std::optional<Bytes> Decrypt(std::span<const uint8_t> cipher, std::string* error = nullptr);

    // The same with an explicit key (the table builder reads it from the settings file).
    static std::optional<Bytes> EncryptBytes(const Key& key, std::span<const uint8_t> plain, std::string* error);
    static std::optional<Bytes> DecryptBytes(const Key& key, std::span<const uint8_t> cipher, std::string* error);

    static std::string ToBase64(std::span<const uint8_t> bytes);
    // Strict standard Base64: the 64 letters, length a multiple of 4, "=" only as padding.
    static std::optional<Bytes> FromBase64(std::string_view text);
};
