/*
 * Encrypts and decrypts byte buffers and texts with nettle's DES-CBC. The overloads without a key
 * take the settings' key and end in EncryptBytes or DecryptBytes; the text ones add a Base64 step
 * around them. Both workers call SetUp first, which fills a context and an IV local to that call,
 * so nothing carries over to the next one.
 */
#include "data/Cipher.h"

#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/des.h>

#include "data/DataConstants.h"

namespace {
constexpr std::size_t kBlock = DES_BLOCK_SIZE;

// Checks both lengths before nettle sees the data, because des_set_key reads a fixed 8 bytes
// however short the string is. `error` may be null.
bool SetUp(const Cipher::Key& key, des_ctx* ctx, uint8_t iv[kBlock], std::string* error) {
    if (key.key.size() != DES_KEY_SIZE || key.iv.size() != kBlock) {
        if (error) *error = "the cipher key and IV must be 8 bytes each";
        return false;
    }
    // Weak keys are still keys: the result only warns about them.
    des_set_key(ctx, reinterpret_cast<const uint8_t*>(key.key.data()));
    // The IV is copied because the CBC calls overwrite it as they chain from block to block.
    std::copy(key.iv.begin(), key.iv.end(), iv);
    return true;
}

bool IsBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}
}  // namespace

Cipher::Key Cipher::SettingsKey() { return {DataConstants::StrKey(), DataConstants::StrIV()}; }

std::optional<Bytes> Cipher::EncryptBytes(const Key& key, std::span<const uint8_t> plain, std::string* error) {
    des_ctx ctx;
    uint8_t iv[kBlock];
    if (!SetUp(key, &ctx, iv, error)) return std::nullopt;
    // Runs from 1 to 8, never 0: 13 bytes get three bytes of value 3, and 16 bytes get a whole
    // extra block of 8s. The last byte therefore always tells how much to strip.
    std::size_t pad = kBlock - plain.size() % kBlock;
    Bytes buf(plain.begin(), plain.end());
    buf.insert(buf.end(), pad, uint8_t(pad));
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_encrypt), kBlock, iv, buf.size(), buf.data(),
                buf.data());
    return buf;
}

std::optional<Bytes> Cipher::DecryptBytes(const Key& key, std::span<const uint8_t> cipher, std::string* error) {
    des_ctx ctx;
    uint8_t iv[kBlock];
    if (!SetUp(key, &ctx, iv, error)) return std::nullopt;
    // Even an empty plaintext encrypts to one block, so no valid ciphertext is empty. The check
    // also guarantees that buf.back() below has a byte to read.
    if (cipher.empty() || cipher.size() % kBlock != 0) {
        if (error) *error = "the ciphertext length is not a positive multiple of 8: " + std::to_string(cipher.size());
        return std::nullopt;
    }
    Bytes buf(cipher.size());
    cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_decrypt), kBlock, iv, buf.size(), buf.data(),
                cipher.data());
    uint8_t pad = buf.back();
    bool ok = pad >= 1 && pad <= kBlock;
    // Compares the last `pad` bytes from the end backwards. A pad outside 1 to 8 has already made
    // `ok` false, so the loop cannot index before the buffer.
    for (std::size_t i = 0; ok && i < pad; ++i) ok = buf[buf.size() - 1 - i] == pad;
    if (!ok) {
        if (error) *error = "the padding is invalid (wrong key or damaged data)";
        return std::nullopt;
    }
    buf.resize(buf.size() - pad);
    return buf;
}

std::optional<Bytes> Cipher::Encrypt(std::span<const uint8_t> plain, std::string* error) {
    return EncryptBytes(SettingsKey(), plain, error);
}
std::optional<Bytes> Cipher::Decrypt(std::span<const uint8_t> cipher, std::string* error) {
    return DecryptBytes(SettingsKey(), cipher, error);
}

std::optional<std::string> Cipher::Encrypt(std::string_view text, std::string* error) {
    auto bytes = EncryptBytes(SettingsKey(), {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error);
    if (!bytes) return std::nullopt;
    return ToBase64(*bytes);
}

std::optional<std::string> Cipher::Decrypt(std::string_view base64, std::string* error) {
    auto bytes = FromBase64(base64);
    if (!bytes) {
        if (error) *error = "the text is not valid Base64";
        return std::nullopt;
    }
    auto plain = DecryptBytes(SettingsKey(), *bytes, error);
    if (!plain) return std::nullopt;
    return std::string(plain->begin(), plain->end());
}

std::string Cipher::ToBase64(std::span<const uint8_t> bytes) {
    std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(out.data(), bytes.size(), bytes.data());
    return out;
}

std::optional<Bytes> Cipher::FromBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    // Nettle's decoder skips white space, so the letters are checked here first. This also refuses
    // a "=" anywhere but in the last two places.
    for (std::size_t i = 0; i + pad < text.size(); ++i)
        if (!IsBase64Letter(text[i])) return std::nullopt;
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    Bytes out(BASE64_DECODE_LENGTH(text.size()));
    std::size_t n = out.size();
    if (!base64_decode_update(&ctx, &n, out.data(), text.size(), text.data()) || !base64_decode_final(&ctx))
        return std::nullopt;
    // The buffer was sized for the largest possible result; `n` now holds the bytes really
    // decoded, such as 2 for "QUI=".
    out.resize(n);
    return out;
}
