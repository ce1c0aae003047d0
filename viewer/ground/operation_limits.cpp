/*
 * Guards changes to operation limits with a password whose salted PBKDF2 hash is kept in a profile
 * setting. A limit change first goes through the shared password object, which reads and parses
 * the setting, derives a digest from the given password with the stored salt and iteration count,
 * and compares the two. Failed checks build up a delay in that object, and until it has passed
 * further checks are refused. Storing uses the same derivation, so both sides must fold and hash
 * alike.
 */
#include "viewer/ground/operation_limits.h"

#include <nettle/memops.h>
#include <nettle/pbkdf2.h>
#include <nettle/sha2.h>
#include <sys/random.h>

#include <QByteArray>
#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/profile.h"

namespace vuelix {

namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kDigestBytes = SHA256_DIGEST_SIZE;
constexpr uint32_t kMaxIterations = 10000000;

std::string to_hex(const uint8_t* p, size_t n) {
  return QByteArray(reinterpret_cast<const char*>(p), qsizetype(n)).toHex().toStdString();
}

// Qt's reading skips what is not a digit, so the text must also read back the same.
bool from_hex(std::string_view s, std::vector<uint8_t>& out) {
  // An odd number of digits fails too: "abc" decodes as 0a bc, which reads back as "0abc". Empty
  // text passes with no bytes, so callers check the length.
  const QByteArray text(s.data(), qsizetype(s.size()));
  const QByteArray bytes = QByteArray::fromHex(text);
  if (bytes.toHex() != text.toLower()) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

// Case is folded before hashing, so the comparison ignores it.
std::string folded(std::string_view password) {
  std::string s(password);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The digest buffer must hold kDigestBytes. Changing the folding or the hash here makes settings
// already stored stop matching.
void derive(std::string_view password, uint32_t iterations, const std::vector<uint8_t>& salt,
            uint8_t* digest) {
  const std::string key = folded(password);
  pbkdf2_hmac_sha256(key.size(), reinterpret_cast<const uint8_t*>(key.data()), iterations,
                     salt.size(), salt.data(), kDigestBytes, digest);
}

struct Setting {
  uint32_t iterations = 0;
  std::vector<uint8_t> salt;
  std::vector<uint8_t> digest;
};

std::optional<Setting> read_setting() {
  auto text = zy::profile_value(kProfileFile, kAccessSection, kAccessKey);
  if (!text) return std::nullopt;
  // The views below point into text, which has to outlive the parsing; Setting takes copies.
  const std::string_view s = *text;
  const std::string_view tag = "pbkdf2-sha256$";
  if (s.substr(0, tag.size()) != tag) return std::nullopt;
  std::string_view rest = s.substr(tag.size());
  const size_t a = rest.find('$');
  if (a == std::string_view::npos) return std::nullopt;
  const size_t b = rest.find('$', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  Setting st;
  const std::string count(rest.substr(0, a));
  // Eight digits at most keep stoul from throwing and the value within 32 bits; kMaxIterations
  // itself has eight.
  if (count.empty() || count.size() > 8 ||
      !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  st.iterations = uint32_t(std::stoul(count));
  if (st.iterations == 0 || st.iterations > kMaxIterations) return std::nullopt;
  if (!from_hex(rest.substr(a + 1, b - a - 1), st.salt) || st.salt.empty()) return std::nullopt;
  // The digest runs to the end of the text, so a further '$' lands in it and fails the hex check.
  if (!from_hex(rest.substr(b + 1), st.digest) || st.digest.size() != kDigestBytes)
    return std::nullopt;
  return st;
}

}  // namespace

bool Access_Password::well_formed(std::string_view p) {
  if (p.size() != 8) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return letter(p[0]) && letter(p[1]) &&
         std::all_of(p.begin() + 2, p.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> Access_Password::make_setting(std::string_view password,
                                                         uint32_t iterations) {
  // The same iteration bounds as in read_setting, so a setting made here can be read back.
  if (!well_formed(password) || iterations == 0 || iterations > kMaxIterations)
    return std::nullopt;
  std::vector<uint8_t> salt(kSaltBytes);
  if (getrandom(salt.data(), salt.size(), 0) != ssize_t(salt.size())) return std::nullopt;
  uint8_t digest[kDigestBytes];
  derive(password, iterations, salt, digest);
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" +
         to_hex(salt.data(), salt.size()) + "$" + to_hex(digest, kDigestBytes);
}

bool Access_Password::store(std::string_view password, uint32_t iterations) {
  auto setting = make_setting(password, iterations);
  return setting &&
         WritePrivateProfileStringA(kAccessSection, kAccessKey, setting->c_str(), kProfileFile);
}

uint64_t Access_Password::wait_ms() const {
  const uint64_t now = zy::clock().monotonic_ms();
  return now < not_before_ms_ ? not_before_ms_ - now : 0;
}

bool Access_Password::check(std::string_view password) {
  // A call during the wait neither counts as a failure nor extends the delay, even with the right
  // password.
  if (wait_ms() > 0) return false;
  bool ok = false;
  // A missing or malformed setting leaves ok false and counts as a failure like a wrong password.
  if (auto st = read_setting(); st && well_formed(password)) {
    uint8_t digest[kDigestBytes];
    derive(password, st->iterations, st->salt, digest);
    // memeql_sec takes the same time wherever the digests differ.
    ok = memeql_sec(digest, st->digest.data(), kDigestBytes) != 0;
  }
  if (ok) {
    failures_ = 0;
    not_before_ms_ = 0;
    return true;
  }
  ++failures_;
  // The first failure waits kFirstDelayMs, the third four times that (a shift by 2), up to
  // kMaxDelayMs. The cap of 16 bounds the shift however many failures pile up.
  const int doublings = std::min(failures_ - 1, 16);
  const uint64_t delay = std::min(kFirstDelayMs << doublings, kMaxDelayMs);
  not_before_ms_ = zy::clock().monotonic_ms() + delay;
  return false;
}

// One instance for the whole process, so failures from all callers add up to one delay.
Access_Password& access_password() {
  static Access_Password guard;
  return guard;
}

int16_t set_operation_limit(Operation_Limits& limits, int32_t item, int32_t value,
                            std::string_view password) {
  if (!access_password().check(password)) return 0;
  // An item outside 1 to 6 changes nothing, yet the call still returns 1: the result tells only
  // whether the password passed.
  if (item >= 1 && item <= 6) limits.set(static_cast<Limit>(item), value != 0);
  return 1;
}

}  // namespace vuelix
