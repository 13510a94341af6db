#pragma once
// The byte encoding of single table values: a read cursor (the Pop operations) and the encoders
// (GetBytes). Every number is big-endian whatever the machine; a boolean takes two bytes and is
// true when the second is not zero; strings and arrays carry a signed 16-bit count first, and a
// count of zero or less means an empty string or no array at all (not an empty one).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A read that runs past the end of the data. It aborts the load of one table.
class BytesError : public std::runtime_error {
public:
    BytesError() : std::runtime_error("字节数组不足") {}
};

// A string or array too long for its 16-bit count; the writer refuses it rather than writing a
// count that would read back as something else.
class BytesLengthError : public std::length_error {
public:
    explicit BytesLengthError(const std::string& what) : std::length_error(what) {}
};

class BytesConverter {
public:
    // Reads from `data` (which must outlive the reader) starting at byte `start`.
    BytesConverter(std::span<const uint8_t> data, std::size_t start = 0) : data_(data), pos_(start) {}
    BytesConverter(std::string_view data, std::size_t start = 0)
        : data_(reinterpret_cast<const uint8_t*>(data.data()), data.size()), pos_(start) {}

    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }

    int32_t PopInt();
    int16_t PopShort();
    int64_t PopLong();
    float PopFloat();
    double PopDouble();
    uint8_t PopByte();
    bool PopBoolean();
    std::string PopString();

    std::optional<std::vector<int32_t>> PopIntArr();
    std::optional<std::vector<float>> PopFloatArr();
    std::optional<std::vector<double>> PopDoubleArr();
    std::optional<std::vector<std::string>> PopStringArr();
    std::optional<std::vector<uint8_t>> PopByteArr();
    std::optional<std::vector<bool>> PopBooleanArr();

    // Encoders: the encoding of one value as new bytes. Strings and arrays longer than 32767
    // (bytes or elements) throw BytesLengthError.
    static Bytes GetBytes(int32_t value);
    static Bytes GetBytes(bool value);
    static Bytes GetBytes(float value);
    static Bytes GetBytes(double value);
    static Bytes GetBytes(const std::string& value);
    static Bytes GetBytes(const char* value) { return GetBytes(std::string(value)); }
    static Bytes GetBytes(int16_t value);
    static Bytes GetBytes(uint8_t value);
    static Bytes GeyBytes(int64_t value);
    static Bytes GetBytes(const std::vector<int32_t>& value);
    static Bytes GetBytes(const std::vector<bool>& value);
    static Bytes GetBytes(const std::vector<float>& value);
    static Bytes GetBytes(const std::vector<double>& value);
    static Bytes GetBytes(const std::vector<std::string>& value);
    static Bytes GetBytes(const std::vector<int64_t>& value);
    static Bytes GetBytes(const std::vector<int16_t>& value);
    static Bytes GetBytes(const std::vector<uint8_t>& value);

    // The same encodings appended to `out` (what the table writer uses).
    static void Append(Bytes& out, int32_t value);
    static void Append(Bytes& out, bool value);
    static void Append(Bytes& out, float value);
    static void Append(Bytes& out, double value);
    static void Append(Bytes& out, const std::string& value);
    static void Append(Bytes& out, int16_t value);
    static void Append(Bytes& out, uint8_t value);
    static void Append(Bytes& out, int64_t value);
    static void AppendCount(Bytes& out, std::size_t count, const char* what);

private:
    void Need(std::size_t n) const {
        if (pos_ >= data_.size() || data_.size() - pos_ < n) throw BytesError();
    }
    uint64_t PopBigEndian(std::size_t n);
    // An array count; zero or less means no array.
    int16_t PopCount() { return PopShort(); }

    std::span<const uint8_t> data_;
    std::size_t pos_;
};
