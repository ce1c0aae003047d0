// The version rule and the web service's reply: what makes the shell offer an update.

#include <gtest/gtest.h>

#include "client/version.h"
#include "shell/core/shell_texts.h"
#include "shell/core/update_check.h"
#include "tests/support/temp_dir.h"

using namespace morvik;

namespace {

// The one permitted origin for the decision cases: HTTPS, this host, default port. The rejected
// addresses below each depart from it in scheme, host, port or user details, or do not name a cab
// file at all.
const QUrl kOrigin(QStringLiteral("https://update.example.test"));

// Joins the parts without escaping them, so a version may carry an entity such as &#13; that the
// XML parser turns into a real control character. The address sits in CDATA and reaches the parser
// as literal text.
QByteArray reply(const char* version, const char* address, const char* force = "0") {
  return QByteArray("<?xml version=\"1.0\"?><Xml><Xml_Ed>") + version + "</Xml_Ed><Xml_Force>" +
         force + "</Xml_Force><Xml_Url><![CDATA[" + address + "]]></Xml_Url></Xml>";
}

}  // namespace

TEST(Versions, CompareNumericallyWhenBothAreDottedNumbers) {
  // Dotted numbers compare part by part by value: 4.10 beats 4.9 because 10 > 9, 4.01 equals 4.1,
  // and a missing part counts as 0, so 4.1 equals 4.1.0. The twenty-digit part is larger than a
  // 64-bit integer can hold, yet must still compare as a number. One non-numeric side is enough
  // for the ordinal rule, where 4.10-rc comes before 4.9-rc because '1' sorts before '9'.
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"4.10", "4.9", 1},
      {"4.01.10", "4.01.09", 1},
      {"4.01.01", "4.1", 1},
      {"4.1", "4.1.0", 0},
      {"4.01", "4.1", 0},
      {"1.0", "1.0", 0},
      {"2", "10", -1},
      {"99999999999999999999.1", "99999999999999999999", 1},
      // Not both numeric: ordinal by code unit, case-sensitive, a prefix first.
      {"4.1b", "4.1a", 1},
      {"4.1", "4.1a", -1},
      {"B", "a", -1},
      {"4.10-rc", "4.9-rc", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_versions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.want)
        << c.a << " vs " << c.b;
    // The swapped pair must give the negated result, so each row also checks that the order is
    // antisymmetric. Results are exactly -1, 0 or 1, not just a sign.
    EXPECT_EQ(compare_versions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.want)
        << c.b << " vs " << c.a;
  }
}

TEST(Versions, OnlyPlainShortTextsAreValid) {
  for (const char* ok : {"1.0", "4.01.09", "v2_beta-3", "A"})
    EXPECT_TRUE(valid_version(QString::fromLatin1(ok))) << ok;
  // Blanks are refused rather than trimmed, and the last text has 33 characters, one over the
  // limit; the 32-character text below still passes.
  for (const char* bad : {"", " 4.1", "4.1 ", "4\"1", "4.1\r\nX=1", "../x", "4/1", "4;rm",
                          "123456789012345678901234567890123"})
    EXPECT_FALSE(valid_version(QString::fromLatin1(bad))) << bad;
  // This one needs a UTF-16 literal, since fromLatin1 would turn the UTF-8 bytes into other
  // characters.
  EXPECT_FALSE(valid_version(QStringLiteral("4.1版")));
  EXPECT_TRUE(valid_version(QStringLiteral("12345678901234567890123456789012")));
}

TEST(UpdateReply, TakesTheTagsAndTheCdataAddress) {
  UpdateReply r =
      parse_update_reply(reply("4.2", "  https://update.example.test/u/Upgrade.cab\r\n", " 1 "));
  // The address and the force flag come back trimmed. The version does not: "4.2 " ends as
  // bad_version in the decision table.
  EXPECT_EQ(r.version, u"4.2");
  EXPECT_EQ(r.address, u"https://update.example.test/u/Upgrade.cab");
  EXPECT_EQ(r.force, u"1");

  // An "http:" in a namespace before the address is markup, not the address.
  r = parse_update_reply(
      "<r xmlns=\"http://evil.example/\"><Xml_Ed>5</Xml_Ed>"
      "<u><![CDATA[https://update.example.test/Upgrade.cab]]></u></r>");
  // The CDATA section stands in an element named u here, so the address is found without the
  // Xml_Url tag.
  EXPECT_EQ(r.address, u"https://update.example.test/Upgrade.cab");
  EXPECT_TRUE(r.force.isEmpty());

  // Missing tags give empty values; a reply that is not XML gives nothing at all.
  EXPECT_TRUE(parse_update_reply("<r><x/></r>").version.isEmpty());
  // The closing tag of r is missing. The version and address have already gone by when the parser
  // meets the error, and both must still be dropped.
  r = parse_update_reply("<r><Xml_Ed>5</Xml_Ed><![CDATA[https://x/Upgrade.cab]]>");
  EXPECT_TRUE(r.version.isEmpty());
  EXPECT_TRUE(r.address.isEmpty());
}

TEST(UpdateDecision, EndsAsTheRulesSay) {
  // Rows are judged against this installed version: 4.01.10 is newer in its third part (10 > 9),
  // 4.10 in its second (10 > 1).
  const QString local = QStringLiteral("4.01.09");
  const char* good = "https://update.example.test/files/Upgrade.cab";
  struct Case {
    QByteArray reply;
    UpdateVerdict want;
  } cases[] = {
      {reply("4.01.10", good), UpdateVerdict::offer},
      {reply("4.01.10", good, "1"), UpdateVerdict::forced},
      {reply("4.01.09", good, "1"), UpdateVerdict::none},  // equal never updates, forced or not
      {reply("4.01.08", good), UpdateVerdict::none},
      {reply("4.10", good), UpdateVerdict::offer},
      {"<r><Xml_Force>1</Xml_Force></r>", UpdateVerdict::none},
      {"not xml at all", UpdateVerdict::none},
      {reply("4.2 ", good), UpdateVerdict::bad_version},
      {reply("4.2\"", good), UpdateVerdict::bad_version},
      {reply("4.2&#13;&#10;X", good), UpdateVerdict::bad_version},
      {reply("../../etc", good), UpdateVerdict::bad_version},
      {reply("4.2", "https://update.example.test/files/Upgrade.CAB"), UpdateVerdict::offer},
      {reply("4.2", "https://update.example.test/files/Upgrade.zip"), UpdateVerdict::bad_address},
      {reply("4.2", "http://update.example.test/files/Upgrade.cab"), UpdateVerdict::bad_address},
      {reply("4.2", "https://evil.example/Upgrade.cab"), UpdateVerdict::bad_address},
      {reply("4.2", "https://update.example.test.evil.example/Upgrade.cab"),
       UpdateVerdict::bad_address},
      {reply("4.2", "https://update.example.test:8443/Upgrade.cab"), UpdateVerdict::bad_address},
      {reply("4.2", "https://u:p@update.example.test/Upgrade.cab"), UpdateVerdict::bad_address},
      {reply("4.2", ""), UpdateVerdict::bad_address},
  };
  // A reply without a version ends as none, not bad_version, and the force flag alone never causes
  // an update.
  for (const Case& c : cases)
    EXPECT_EQ(decide_update(parse_update_reply(c.reply), local, kOrigin), c.want)
        << c.reply.constData();
}

TEST(UpdateDecision, AnOriginThatIsNotHttpsAllowsNothing) {
  EXPECT_FALSE(archive_address_allowed(QStringLiteral("https://h/Upgrade.cab"),
                                       QUrl(QStringLiteral("http://h"))));
  // Host case and an explicit default port make no difference: H:443 and h are the same HTTPS
  // origin.
  EXPECT_TRUE(archive_address_allowed(QStringLiteral("https://H:443/a/Upgrade.cab"),
                                      QUrl(QStringLiteral("https://h"))));
}

TEST(UpdateTexts, OfferTextKeepsItsBlanks) {
  const QString offer = shell_text(ShellText::offer);
  // The blanks at both ends belong to the text, so trimming or rewrapping it fails here.
  EXPECT_TRUE(offer.startsWith(u"    Tovira"));
  EXPECT_TRUE(offer.endsWith(QStringLiteral("立即更新？") + QString(18, u' ')));
  EXPECT_EQ(offer.count(u'\r'), 2);
  EXPECT_TRUE(offer.contains(u"\r 产品功能"));
}

TEST(NewerUpgrader, ReplacesTheUpgraderAndTellsWhetherOneExists) {
  Temp_Dir d;
  const QString folder = QString::fromStdString(d.path());
  // The result tells whether an upgrader is present afterwards, not whether one was replaced: the
  // second call returns true with no newer file there.
  EXPECT_FALSE(install_newer_upgrader(folder));
  d.write("MorvikUpgrade", "old");
  EXPECT_TRUE(install_newer_upgrader(folder));
  d.write("MorvikUpgrade1", "new");
  EXPECT_TRUE(install_newer_upgrader(folder));
  std::ifstream f(d.file("MorvikUpgrade"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "new");
  // The replacement must be executable by its owner, or the shell could not start it.
  EXPECT_NE(std::filesystem::status(d.file("MorvikUpgrade")).permissions() &
                std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  EXPECT_FALSE(std::filesystem::exists(d.file("MorvikUpgrade.part")));
}
