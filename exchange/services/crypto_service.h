#pragma once

// The crypto service the kit uses for password-protected drawings: an MD5 digest of the
// password's UTF-16 code units gives an RC4 key. This is the file format's scheme and gives
// compatibility, not protection: keys are short (often 40 bits) and RC4 is broken.
//
// Ownership: instances are reference counted kit objects; the registration slot holds the
// kit's class description while the class is registered.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "exchange/kit/od_services.h"

namespace zydwg {

// MD5 of `data` (nettle).
std::array<uint8_t, 16> md5(const uint8_t* data, size_t n);
// RC4 over `data` in place with `key` (1..256 bytes; nettle).
void rc4(const std::vector<uint8_t>& key, uint8_t* data, size_t n);

}  // namespace zydwg

class CryptoApiService : public OdCrypt {
 public:
  ~CryptoApiService() override;

  // Derives the key from the parameters: RC4 (0x6801) only, key length 40..128 bits in steps
  // of 8. Keys shorter than 128 bits are padded with zero salt to 16 bytes, as the platform's
  // base provider does. False for anything else.
  bool initialize(const OdSecurityParams& params) override;
  bool decryptData(uint8_t* buffer, uint32_t length) override;
  bool encryptData(uint8_t* buffer, uint32_t length) override;
  // Forgets the key.
  void clear();
  bool hasKey() const { return key_.has_value(); }
  const std::vector<uint8_t>& key() const;

  // Registers the class with the kit as "OdWinNTCrypt" and returns its description; raises
  // eExtendedError when it is registered already.
  static const OdRxClass* registerCryptoClass();
  // Raises eNotInitializedYet when it is not registered.
  static void unregisterCryptoClass();
  static const OdRxClass* registeredClass();

 private:
  std::optional<std::vector<uint8_t>> key_;
};
