// The device identity: certificate fields as OpenSSL reads them back, PEM forms and
// fingerprints, the identity file's form, mode and bad contents.

#include "sync/transport/cert_pem.h"
#include "sync/transport/device_identity.h"

#include "core/errors.h"
#include "core/json.h"

#include <QFile>
#include <QRegularExpression>
#include <QUuid>
#include <QSslKey>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

using namespace orlun;

namespace {

X509* readCert(const QString& pem) {
    const QByteArray b = pem.toLatin1();
    BIO* bio = BIO_new_mem_buf(b.constData(), int(b.size()));
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return x;
}

QString asn1Text(const ASN1_TIME* t) {
    return QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(t)),
                               ASN1_STRING_length(t));
}

int modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

// An identity for a fresh random device id, as a new device makes one.
DeviceIdentity newIdentity() { return DeviceIdentity::generate(QUuid::createUuid().toString(QUuid::WithoutBraces)); }

}  // namespace

TEST(DeviceIdentity, CertificateHasExactlyTheDescribedFields) {
    const DeviceIdentity id = newIdentity();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                    "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(id.deviceId())
                    .hasMatch());
    X509* x = readCert(id.cert());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(X509_get_version(x), 2);  // v3
    BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x), nullptr);
    char* hex = BN_bn2hex(serial);
    BIGNUM* expected = nullptr;
    BN_hex2bn(&expected, QString(id.deviceId()).remove('-').toLatin1().constData());
    EXPECT_EQ(BN_cmp(serial, expected), 0) << hex;
    OPENSSL_free(hex);
    BN_free(serial);
    BN_free(expected);

    for (X509_NAME* name : {X509_get_subject_name(x), X509_get_issuer_name(x)}) {
        ASSERT_EQ(X509_NAME_entry_count(name), 1);
        X509_NAME_ENTRY* e = X509_NAME_get_entry(name, 0);
        EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(e)), NID_commonName);
        ASN1_STRING* s = X509_NAME_ENTRY_get_data(e);
        EXPECT_EQ(ASN1_STRING_type(s), V_ASN1_PRINTABLESTRING);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                             ASN1_STRING_length(s)),
                  "orlun");
    }
    EXPECT_EQ(ASN1_STRING_type(X509_get0_notBefore(x)), V_ASN1_UTCTIME);
    EXPECT_EQ(ASN1_STRING_type(X509_get0_notAfter(x)), V_ASN1_UTCTIME);
    EXPECT_EQ(asn1Text(X509_get0_notBefore(x)), QStringLiteral("200101000000Z"));
    EXPECT_EQ(asn1Text(X509_get0_notAfter(x)), QStringLiteral("491224000000Z"));
    EXPECT_EQ(X509_get_ext_count(x), 0);
    EXPECT_EQ(X509_get_signature_nid(x), NID_ecdsa_with_SHA256);
    EVP_PKEY* pub = X509_get0_pubkey(x);
    char curve[64] = {};
    size_t len = 0;
    EVP_PKEY_get_utf8_string_param(pub, "group", curve, sizeof curve, &len);
    EXPECT_STREQ(curve, "prime256v1");
    EXPECT_EQ(X509_verify(x, pub), 1);  // self-signed
    X509_free(x);

    EXPECT_TRUE(id.key().startsWith(QStringLiteral("-----BEGIN EC PRIVATE KEY-----\n")));
    EXPECT_TRUE(id.cert().endsWith(QStringLiteral("-----END CERTIFICATE-----\n")));
    EXPECT_FALSE(id.cert().contains('\r'));
    // Qt loads both.
    EXPECT_FALSE(QSslKey(id.key().toLatin1(), QSsl::Ec).isNull());
    EXPECT_FALSE(QSslCertificate(id.cert().toLatin1()).isNull());
    EXPECT_EQ(id.toString(), "DeviceIdentity(" + id.deviceId() + ")");
}

TEST(DeviceIdentity, FingerprintIgnoresLineEndsBlankLinesAndSpaces) {
    const DeviceIdentity id = newIdentity();
    const QString fp = certFingerprint(id.cert());
    EXPECT_EQ(fp.size(), 64);
    EXPECT_EQ(fp, derFingerprint(QSslCertificate(id.cert().toLatin1()).toDer()));
    EXPECT_EQ(fp, id.fingerprint());
    QString crlf = id.cert();
    crlf.replace("\n", "\r\n\r\n  ");
    EXPECT_EQ(certFingerprint(crlf), fp);
    EXPECT_EQ(normalizePem(crlf), id.cert());
    EXPECT_EQ(normalizePem("  a \r\n\r\nb\n\n"), "a\nb\n");
    EXPECT_THROW(pemToDer("-----BEGIN X-----\n%%%\n-----END X-----\n"), FormatException);
}

TEST(DeviceIdentity, SingleCertificateAcceptsExactlyOneBlock) {
    const DeviceIdentity a = newIdentity();
    const DeviceIdentity b = newIdentity();
    EXPECT_TRUE(singleCertificate(a.cert()));
    QString crlf = a.cert();
    crlf.replace("\n", "\r\n\r\n");
    EXPECT_TRUE(singleCertificate(crlf));
    EXPECT_FALSE(singleCertificate(a.cert() + b.cert()));
    EXPECT_FALSE(singleCertificate(a.key()));
    EXPECT_FALSE(singleCertificate(""));
    EXPECT_FALSE(singleCertificate(a.cert().left(200) + "\n-----END CERTIFICATE-----\n"));
    EXPECT_FALSE(singleCertificate(a.cert() + a.key()));
}

TEST(DeviceIdentity, FileRoundTripsWithPrivateModes) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("sync/deeper");
    const QString path = folder + "/identity.json";
    const DeviceIdentity id = newIdentity();
    id.writeFile(path, "inc-1");
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_FALSE(QFile::exists(path + ".tmp"));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json j = *jsonParse(f.readAll());
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "deviceId", "cert", "key", "db"}));
    EXPECT_EQ(j["v"], 2);

    auto read = DeviceIdentity::readFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first.deviceId(), id.deviceId());
    EXPECT_EQ(read->first.cert(), id.cert());
    EXPECT_EQ(read->first.key(), id.key());
    EXPECT_EQ(read->second, QString("inc-1"));
    EXPECT_FALSE(DeviceIdentity::readFile(dir.filePath("none.json")));

    // A stale temporary file of an interrupted write does not block the next write.
    QFile stale(path + ".tmp");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("junk");
    stale.close();
    id.writeFile(path, "inc-2");
    EXPECT_EQ(DeviceIdentity::readFile(path)->second, QString("inc-2"));
}

TEST(DeviceIdentity, BadFilesThrowFormatException) {
    QTemporaryDir dir;
    const DeviceIdentity id = newIdentity();
    const DeviceIdentity other = newIdentity();
    const QString path = dir.filePath("identity.json");
    id.writeFile(path, "inc");
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray good = f.readAll();
    f.close();
    Json base = *jsonParse(good);

    auto with = [&](const char* key, const Json& v) {
        Json j = base;
        j[key] = v;
        return jsonDump(j);
    };
    Json noDb = base;
    noDb.erase("db");
    Json crlf = base;
    crlf["cert"] = toStd(QString(id.cert()).replace("\n", "\r\n\r\n"));
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {good, true},
        {jsonDump(noDb), true},
        {with("db", nullptr), true},
        {jsonDump(crlf), true},
        {good.left(good.size() / 2), false},          // truncated
        {"", false},                                  // empty
        {"[1,2]", false},                             // not an object
        {with("deviceId", 5), false},                 // wrong type
        {with("db", 7), false},                       // wrong type
        {with("cert", "garbage"), false},             // not a certificate
        {with("key", toStd(other.key())), false},     // key of another certificate
        {with("deviceId", "../../etc"), false},       // unsafe id
        {with("cert", toStd(id.cert() + other.cert())), false},  // two certificates
    };
    int i = 0;
    for (const auto& [bytes, ok] : cases) {
        QFile w(path);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(bytes);
        w.close();
        if (ok) {
            EXPECT_NO_THROW(DeviceIdentity::readFile(path)) << "case " << i;
        } else {
            EXPECT_THROW(DeviceIdentity::readFile(path), FormatException) << "case " << i;
        }
        ++i;
    }
}

TEST(DeviceIdentity, ContextTrustsOnlyTheGivenCertificates) {
    const DeviceIdentity id = newIdentity();
    const DeviceIdentity peer = newIdentity();
    const QSslConfiguration conf = id.context({peer.cert(), "not a pem", peer.cert() + id.cert()});
    EXPECT_EQ(conf.localCertificate().toDer(), QSslCertificate(id.cert().toLatin1()).toDer());
    EXPECT_FALSE(conf.privateKey().isNull());
    ASSERT_EQ(conf.caCertificates().size(), 1);
    EXPECT_EQ(derFingerprint(conf.caCertificates().front().toDer()), peer.fingerprint());
    EXPECT_TRUE(id.context().caCertificates().isEmpty());
    // Every connection asks again: each answer follows the list it was asked with.
    const DeviceIdentity other = newIdentity();
    for (const DeviceIdentity* trusted : {&peer, &peer, &other, &peer}) {
        const auto cas = id.context({trusted->cert()}).caCertificates();
        ASSERT_EQ(cas.size(), 1);
        EXPECT_EQ(derFingerprint(cas.front().toDer()), trusted->fingerprint());
    }
}
