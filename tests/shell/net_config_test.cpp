// The site addresses and the proxy profile.

#include <gtest/gtest.h>

#include "shell/core/net_config.h"
#include "tests/support/temp_dir.h"

using namespace morvik;

// The environment tag picks the key within each section: "1" reads the production service, "3" the
// experience portal, "4" the multitab portal.
TEST(ClientConfig, AddressesPerEnvironment) {
  Temp_Dir d;
  // The production service is written without a trailing slash and the test one with it; both must
  // yield exactly one slash before WebService.php.
  d.write("Morvik.ini",
          "[WebService]\nproduction=https://svc.example\ntest=https://svc-test.example/\n"
          "[Portal]\nproduction=https://www.example/\ntest=https://t.example/\n"
          "experience=https://ux.example/\nmultitab=https://mt.example/\n"
          "[Update]\norigin=https://dl.example\n");
  ClientConfig c = read_client_config(config_path(QString::fromStdString(d.path())));
  EXPECT_EQ(c.service_request(environment_for(QStringLiteral("1")), QStringLiteral("softclient")),
            QUrl(QStringLiteral("https://svc.example/WebService.php?action=softclient")));
  EXPECT_EQ(c.service_request(environment_for(QStringLiteral("9")), QStringLiteral("softclient")),
            QUrl(QStringLiteral("https://svc-test.example/WebService.php?action=softclient")));
  EXPECT_EQ(c.portal_base(environment_for(QStringLiteral("3"))),
            QUrl(QStringLiteral("https://ux.example/")));
  EXPECT_EQ(c.portal_base(environment_for(QStringLiteral("4"))),
            QUrl(QStringLiteral("https://mt.example/")));
  // Other tags use the test service but the production portal.
  EXPECT_EQ(c.portal_base(environment_for(QStringLiteral("9"))),
            QUrl(QStringLiteral("https://www.example/")));
  // The origin comes back as written, with no slash added; QUrl would compare unequal otherwise.
  EXPECT_EQ(c.update_origin, QUrl(QStringLiteral("https://dl.example")));
}

// An empty URL is how the configuration says "not available". Plain http values are dropped on
// reading, so they look the same to callers as absent ones.
TEST(ClientConfig, MissingOrPlainHttpOriginOrServiceAllowsNoUpdate) {
  Temp_Dir d;
  d.write("Morvik.ini",
          "[WebService]\nproduction=http://svc.example/\n[Update]\norigin=http://dl.example\n");
  ClientConfig c = read_client_config(config_path(QString::fromStdString(d.path())));
  EXPECT_TRUE(c.update_origin.isEmpty());
  EXPECT_TRUE(c.service_request(environment_for(QStringLiteral("1")), QStringLiteral("softclient"))
                  .isEmpty());
  // none.ini was not created: a missing file reads as an empty configuration.
  EXPECT_TRUE(
      read_client_config(QString::fromStdString(d.file("none.ini"))).update_origin.isEmpty());
}

// The reader takes the folder and finds data/netSet.dat below it. The type value both selects the
// numbered keys and decides whether a proxy is used.
TEST(ProxySettings, OnlyProfileOneUsesAProxy) {
  Temp_Dir d;
  std::filesystem::create_directory(d.file("data"));
  const QString folder = QString::fromStdString(d.path());
  // Shared by all three cases, so only the [netconfig] section differs between them.
  const std::string entries =
      "[IP]\n1=proxy.lan\n2=other.lan\n[Port]\n1=3128\n2=8080\n[User]\n1=ann\n2=bob\n"
      "[pass]\n1=s3cret\n2=x\n";
  d.write("data/netSet.dat", "[netconfig]\ntype=1\n" + entries);
  ProxySettings p = read_proxy_settings(folder);
  EXPECT_TRUE(p.use);
  EXPECT_EQ(p.host, u"proxy.lan");
  EXPECT_EQ(p.port, 3128);
  EXPECT_EQ(p.user, u"ann");
  EXPECT_EQ(p.password, u"s3cret");

  // Profile 2 has a complete set of entries here, so the refusal comes from the type itself and
  // not from missing data.
  d.write("data/netSet.dat", "[netconfig]\ntype=2\n" + entries);
  EXPECT_FALSE(read_proxy_settings(folder).use);
  // Without a type nothing is selected, even though the entries of profile 1 are present.
  d.write("data/netSet.dat", entries);
  EXPECT_FALSE(read_proxy_settings(folder).use);
}
