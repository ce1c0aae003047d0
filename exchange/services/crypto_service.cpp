/*
 * Turns a drawing password into an RC4 key, applies that key to buffers in place, and registers
 * the class with the kit under a fixed name. initialize must succeed before the data calls do any
 * work; both then run the same RC4 pass. Registration is separate from the instances: a mutex
 * guards the one slot that the static methods share.
 */
#include "exchange/services/crypto_service.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <mutex>

#include "exchange/kit/od_error.h"

namespace zydwg {

std::array<uint8_t, 16> md5(const uint8_t* data, size_t n) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, n, data);
  std::array<uint8_t, 16> out;
  md5_digest(&ctx, out.size(), out.data());
  return out;
}

void rc4(const std::vector<uint8_t>& key, uint8_t* data, size_t n) {
  arcfour_ctx ctx;
  arcfour_set_key(&ctx, key.size(), key.data());
  arcfour_crypt(&ctx, n, data, data);
}

}  // namespace zydwg

namespace {

constexpr uint32_t kAlgRc4 = 0x6801;

std::mutex g_slotLock;
const OdRxClass* g_registered = nullptr;

OdRxObject* createService() { return new CryptoApiService; }

}  // namespace

CryptoApiService::~CryptoApiService() { clear(); }

void CryptoApiService::clear() {
  if (key_) std::fill(key_->begin(), key_->end(), 0);
  key_.reset();
}

const std::vector<uint8_t>& CryptoApiService::key() const {
  static const std::vector<uint8_t> none;
  return key_ ? *key_ : none;
}

bool CryptoApiService::initialize(const OdSecurityParams& params) {
  clear();
  const uint32_t bits = params.nKeyLength;
  // The old key is already gone here, so refused parameters leave the service with no key instead
  // of the previous one.
  if (params.nAlgId != kAlgRc4 || bits < 40 || bits > 128 || bits % 8 != 0) return false;
  // The password's UTF-16 code units, low byte first, two bytes each.
  std::vector<uint8_t> bytes;
  bytes.reserve(params.password.size() * 2);
  for (char16_t c : params.password) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  std::array<uint8_t, 16> digest = zydwg::md5(bytes.data(), bytes.size());
  // Keeps the first bits / 8 digest bytes: 40 bits gives 5, and 11 zeros follow. The zeros matter,
  // because RC4's key setup depends on the key's length.
  std::vector<uint8_t> key(digest.begin(), digest.begin() + bits / 8);
  key.resize(16, 0);  // zero salt up to 128 bits
  key_ = std::move(key);
  return true;
}

bool CryptoApiService::decryptData(uint8_t* buffer, uint32_t length) {
  if (!key_ || (!buffer && length)) return false;
  // Each call sets the key up afresh, so the key stream restarts at its first byte. One encrypted
  // block split over two calls would come out wrong from the second call on.
  zydwg::rc4(*key_, buffer, length);
  return true;
}

bool CryptoApiService::encryptData(uint8_t* buffer, uint32_t length) {
  return decryptData(buffer, length);  // RC4 is its own inverse
}

const OdRxClass* CryptoApiService::registerCryptoClass() {
  std::lock_guard<std::mutex> g(g_slotLock);
  // A slot left over from a kit session that has since shut down does not count.
  if (g_registered && odrxFindClass("OdWinNTCrypt") == g_registered) odThrow(eExtendedError);
  // Emptied first, so that a registration that throws leaves no stale pointer in the slot.
  g_registered = nullptr;
  g_registered = odrxRegisterClass("OdWinNTCrypt", OdCrypt::desc(), createService);
  return g_registered;
}

void CryptoApiService::unregisterCryptoClass() {
  std::lock_guard<std::mutex> g(g_slotLock);
  if (!g_registered) odThrow(eNotInitializedYet);
  g_registered = nullptr;
  odrxUnregisterClass("OdWinNTCrypt");
}

const OdRxClass* CryptoApiService::registeredClass() {
  std::lock_guard<std::mutex> g(g_slotLock);
  return g_registered;
}
