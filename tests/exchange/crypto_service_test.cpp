/*
 * Checks the MD5 and RC4 routines against known results, then the password-based service that uses
 * a key made by hashing, and finally its class registration. The service tests follow one path:
 * initialize() turns the password and key length into a key, and encryptData() and decryptData()
 * then work on the caller's buffer in place. Registration is state shared by the whole process, so
 * that test opens and closes its own kit sessions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "exchange/kit/od_error.h"
#include "exchange/services/crypto_service.h"

namespace {

// High nibble first and two digits for each byte, so 0x0a gives "0a" and leading zeros survive the
// comparison.
std::string hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += d[p[i] >> 4], s += d[p[i] & 15];
  return s;
}

TEST(Crypto, Md5AndRc4MatchPublishedVectors) {
  struct Md5Case { const char* in; const char* digest; };
  for (Md5Case c : {Md5Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
                    Md5Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                    Md5Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"}}) {
    auto d = zydwg::md5(reinterpret_cast<const uint8_t*>(c.in), std::strlen(c.in));
    EXPECT_EQ(hex(d.data(), d.size()), c.digest) << c.in;
  }
  struct Rc4Case { const char* key; const char* plain; const char* cipher; };
  for (Rc4Case c : {Rc4Case{"Key", "Plaintext", "bbf316e8d940af0ad3"},
                    Rc4Case{"Wiki", "pedia", "1021bf0420"},
                    Rc4Case{"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"}}) {
    // rc4() overwrites its input, so the literal is copied into a string that may be changed.
    std::string buf = c.plain;
    zydwg::rc4(std::vector<uint8_t>(c.key, c.key + std::strlen(c.key)),
               reinterpret_cast<uint8_t*>(buf.data()), buf.size());
    EXPECT_EQ(hex(reinterpret_cast<const uint8_t*>(buf.data()), buf.size()), c.cipher) << c.key;
  }
}

TEST(CryptoApiService, DerivesTheKeyFromTheUtf16Password) {
  auto svc = odNew<CryptoApiService>();
  OdSecurityParams p;
  // Algorithm and key length stay at their defaults, so the expected key pins those defaults too.
  p.password = u"ABC";
  ASSERT_TRUE(svc->initialize(p));
  // MD5 of "A\0B\0C\0": 40 key bits, then zero salt to 128 bits.
  EXPECT_EQ(hex(svc->key().data(), svc->key().size()), "716774b53a0000000000000000000000");
  std::string text = "drawing section";
  auto* bytes = reinterpret_cast<uint8_t*>(text.data());
  ASSERT_TRUE(svc->encryptData(bytes, static_cast<uint32_t>(text.size())));
  EXPECT_NE(text, "drawing section");
  // Decryption restores the text only if it starts at the same keystream position as the
  // encryption did.
  ASSERT_TRUE(svc->decryptData(bytes, static_cast<uint32_t>(text.size())));
  EXPECT_EQ(text, "drawing section");

  // An empty password hashes zero bytes and still gives a key; a second initialise replaces
  // the first key.
  p.password.clear();
  // At 128 bits the whole digest is the key and no zero salt follows.
  p.nKeyLength = 128;
  ASSERT_TRUE(svc->initialize(p));
  EXPECT_EQ(hex(svc->key().data(), svc->key().size()), "d41d8cd98f00b204e9800998ecf8427e");

  // The first pair uses 128, a length accepted just above, so its algorithm id is what gets
  // refused. The other two share an id and fail on length.
  for (auto bad : {std::pair<uint32_t, uint32_t>{0x6610, 128}, {0x6801, 36}, {0x6801, 256}}) {
    p.nAlgId = bad.first;
    p.nKeyLength = bad.second;
    EXPECT_FALSE(svc->initialize(p));
    // A valid key was in place before the first pass, so a refused initialize() must drop it, not
    // leave it usable.
    EXPECT_FALSE(svc->hasKey());
    uint8_t b = 0;
    EXPECT_FALSE(svc->encryptData(&b, 1));
  }
}

TEST(CryptoApiService, RegistrationIsOncePerSession) {
  odInitialize(nullptr);
  const OdRxClass* cls = CryptoApiService::registerCryptoClass();
  EXPECT_EQ(odrxFindClass("OdWinNTCrypt"), cls);
  EXPECT_TRUE(cls->isDerivedFrom(OdCrypt::desc()));
  OdRxObjectPtr obj = cls->create();
  // The one reference is the one obj holds; a higher count would keep the object alive after obj
  // goes.
  EXPECT_EQ(obj->numRefs(), 1);
  EXPECT_TRUE(odCast<CryptoApiService>(obj));
  // Stays 0 if nothing is thrown, so a missing exception fails the comparison below.
  int second = 0;
  try {
    CryptoApiService::registerCryptoClass();
  } catch (const OdError& e) {
    second = e.code();
  }
  EXPECT_EQ(second, eExtendedError);
  CryptoApiService::unregisterCryptoClass();
  EXPECT_EQ(odrxFindClass("OdWinNTCrypt"), nullptr);
  int again = 0;
  try {
    CryptoApiService::unregisterCryptoClass();
  } catch (const OdError& e) {
    again = e.code();
  }
  EXPECT_EQ(again, eNotInitializedYet);

  // A class left registered when the kit went down does not block the next session.
  CryptoApiService::registerCryptoClass();
  odUninitialize();
  odInitialize(nullptr);
  EXPECT_NO_THROW(CryptoApiService::registerCryptoClass());
  CryptoApiService::unregisterCryptoClass();
  odUninitialize();
}

}  // namespace
