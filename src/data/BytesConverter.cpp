/*
 * Reads and writes the primitive values of the binary table format, in which numbers are stored
 * most significant byte first. The Pop methods consume data_ from pos_ onwards, so they must be
 * called in the order the values were written. The Append overloads are their counterparts and add
 * to the end of a buffer, while GetBytes wraps one Append or EncodeArray call into a buffer of its
 * own. Strings and arrays start with a signed 16-bit count.
 */
#include "data/BytesConverter.h"

#include "engine/NumberText.h"

#include <algorithm>

namespace {
void AppendBigEndian(Bytes& out, uint64_t v, std::size_t n) {
    // Emits the lowest n bytes of v, highest of them first: 258 with n = 2 gives the bytes 1 and
    // 2.
    for (std::size_t i = n; i-- > 0;) out.push_back(uint8_t(v >> (8 * i)));
}

// Arrays are sized as they are read, but never reserved past what the data could still hold.
template <class E, class Pop>
std::optional<std::vector<E>> PopArray(int16_t count, std::size_t remaining, std::size_t minBytes, Pop pop) {
    if (count <= 0) return std::nullopt;
    std::vector<E> out;
    // The count comes from the data, so it is not enough to justify a large allocation. A count of
    // 30000 with 7 bytes left and 4 bytes per entry reserves room for 2 entries; the pops then
    // fail when the data runs out.
    out.reserve(std::min<std::size_t>(std::size_t(count), remaining / minBytes + 1));
    for (int i = 0; i < count; ++i) out.push_back(pop());
    return out;
}

template <class E>
Bytes EncodeArray(const std::vector<E>& value) {
    Bytes out;
    BytesConverter::AppendCount(out, value.size(), "array");
    // E(e) gives the entry its exact type, so the Append overload for E is chosen and fixes the
    // entry's width.
    for (const auto& e : value) BytesConverter::Append(out, E(e));
    return out;
}
}  // namespace

uint64_t BytesConverter::PopBigEndian(std::size_t n) {
    // The length check comes before any byte is read or pos_ moves.
    Need(n);
    uint64_t v = 0;
    // Each step shifts the earlier bytes up by one place: the bytes 1 and 2 give 1 * 256 + 2 =
    // 258.
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | data_[pos_ + i];
    pos_ += n;
    return v;
}

// Narrowing to the unsigned type of the same width first keeps the bit pattern, so four 0xFF bytes
// become -1.
int32_t BytesConverter::PopInt() { return int32_t(uint32_t(PopBigEndian(4))); }
int16_t BytesConverter::PopShort() { return int16_t(uint16_t(PopBigEndian(2))); }
int64_t BytesConverter::PopLong() { return int64_t(PopBigEndian(8)); }
// Floating-point values travel as their bit pattern in an integer of the same size, so no
// precision is lost.
float BytesConverter::PopFloat() { return engine::BitCast<float>(uint32_t(PopBigEndian(4))); }
double BytesConverter::PopDouble() { return engine::BitCast<double>(PopBigEndian(8)); }
uint8_t BytesConverter::PopByte() { return uint8_t(PopBigEndian(1)); }

// A boolean takes two bytes, and any non-zero second byte means true.
bool BytesConverter::PopBoolean() {
    Need(2);
    bool v = data_[pos_ + 1] != 0;   // the first byte is not looked at
    pos_ += 2;
    return v;
}

std::string BytesConverter::PopString() {
    int16_t n = PopShort();
    // A count of zero or less is an empty string and consumes nothing beyond the count itself. The
    // count is in bytes, not characters.
    if (n <= 0) return {};
    Need(std::size_t(n));
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), std::size_t(n));
    pos_ += std::size_t(n);
    return s;
}

std::optional<std::vector<int32_t>> BytesConverter::PopIntArr() {
    // The 4 is the smallest size of an entry. PopCount and Remaining may be evaluated in either
    // order, which shifts only the reserve estimate, not the entries read.
    return PopArray<int32_t>(PopCount(), Remaining(), 4, [&] { return PopInt(); });
}
std::optional<std::vector<float>> BytesConverter::PopFloatArr() {
    return PopArray<float>(PopCount(), Remaining(), 4, [&] { return PopFloat(); });
}
std::optional<std::vector<double>> BytesConverter::PopDoubleArr() {
    return PopArray<double>(PopCount(), Remaining(), 8, [&] { return PopDouble(); });
}
std::optional<std::vector<std::string>> BytesConverter::PopStringArr() {
    // An entry needs at least 2 bytes, since an empty string is still stored as its count.
    return PopArray<std::string>(PopCount(), Remaining(), 2, [&] { return PopString(); });
}
std::optional<std::vector<uint8_t>> BytesConverter::PopByteArr() {
    return PopArray<uint8_t>(PopCount(), Remaining(), 1, [&] { return PopByte(); });
}
std::optional<std::vector<bool>> BytesConverter::PopBooleanArr() {
    int16_t count = PopCount();
    if (count <= 0) return std::nullopt;
    std::vector<bool> out;
    // Each entry takes two bytes, as a single boolean does.
    for (int i = 0; i < count; ++i) out.push_back(PopBoolean());
    return out;
}

void BytesConverter::Append(Bytes& out, int32_t value) { AppendBigEndian(out, uint32_t(value), 4); }
// The leading zero byte fills the position that PopBoolean skips.
void BytesConverter::Append(Bytes& out, bool value) {
    out.push_back(0);
    out.push_back(value ? 1 : 0);
}
void BytesConverter::Append(Bytes& out, float value) { AppendBigEndian(out, engine::BitCast<uint32_t>(value), 4); }
void BytesConverter::Append(Bytes& out, double value) { AppendBigEndian(out, engine::BitCast<uint64_t>(value), 8); }
void BytesConverter::Append(Bytes& out, const std::string& value) {
    // AppendCount throws before it writes, so a string that is too long leaves out unchanged.
    AppendCount(out, value.size(), "string");
    out.insert(out.end(), value.begin(), value.end());
}
void BytesConverter::Append(Bytes& out, int16_t value) { AppendBigEndian(out, uint16_t(value), 2); }
void BytesConverter::Append(Bytes& out, uint8_t value) { out.push_back(value); }
void BytesConverter::Append(Bytes& out, int64_t value) { AppendBigEndian(out, uint64_t(value), 8); }

void BytesConverter::AppendCount(Bytes& out, std::size_t count, const char* what) {
    // 32767 is the largest int16_t. A count of 40000 would be stored as -25536, and the readers
    // take a negative count as empty or absent.
    if (count > 32767)
        throw BytesLengthError(std::string("the ") + what + " is too long for its 16-bit count: " +
                               std::to_string(count));
    // The cast selects the two-byte overload of Append.
    Append(out, int16_t(count));
}

Bytes BytesConverter::GetBytes(int32_t value) {
    Bytes out;
    Append(out, value);
    return out;
}
Bytes BytesConverter::GetBytes(bool value) {
    Bytes out;
    Append(out, value);
    return out;
}
Bytes BytesConverter::GetBytes(float value) {
    Bytes out;
    Append(out, value);
    return out;
}
Bytes BytesConverter::GetBytes(double value) {
    Bytes out;
    Append(out, value);
    return out;
}
Bytes BytesConverter::GetBytes(const std::string& value) {
    Bytes out;
    Append(out, value);
    return out;
}
Bytes BytesConverter::GetBytes(int16_t value) {
    Bytes out;
    Append(out, value);
    return out;
}
Bytes BytesConverter::GetBytes(uint8_t value) {
    Bytes out;
    Append(out, value);
    return out;
}
// Gives the eight bytes that PopLong reads back.
Bytes BytesConverter::GeyBytes(int64_t value) {
    Bytes out;
    Append(out, value);
    return out;
}
// An empty vector encodes as the count 0 alone, which PopIntArr reads back as absent rather than
// as an empty array.
Bytes BytesConverter::GetBytes(const std::vector<int32_t>& value) { return EncodeArray(value); }
Bytes BytesConverter::GetBytes(const std::vector<bool>& value) { return EncodeArray(value); }
Bytes BytesConverter::GetBytes(const std::vector<float>& value) { return EncodeArray(value); }
Bytes BytesConverter::GetBytes(const std::vector<double>& value) { return EncodeArray(value); }
// Each text carries its own count after the array's: "ab" and an empty text take 2 + 4 + 2 = 8
// bytes.
Bytes BytesConverter::GetBytes(const std::vector<std::string>& value) { return EncodeArray(value); }
Bytes BytesConverter::GetBytes(const std::vector<int64_t>& value) { return EncodeArray(value); }
Bytes BytesConverter::GetBytes(const std::vector<int16_t>& value) { return EncodeArray(value); }
Bytes BytesConverter::GetBytes(const std::vector<uint8_t>& value) { return EncodeArray(value); }
