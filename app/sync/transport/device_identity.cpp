/*
 * Creates, stores and loads the device's certificate and key, and turns them into a TLS
 * configuration. generate() builds the pair with OpenSSL and keeps both as normalized PEM;
 * writeFile() stores them as JSON through a temporary file, and readFile() returns them once the
 * id, certificate and key pass its checks. context() and fingerprint() derive their results from
 * the PEM text and cache them in mutable members, so even const calls change the object.
 */
#include "sync/transport/device_identity.h"

#include "core/errors.h"
#include "core/json.h"
#include "sync/transport/cert_pem.h"
#include "sync/transport/net_log.h"
#include "sync/transport/sync_protocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace orlun {

namespace {

// Binds an OpenSSL free function at compile time, so the smart pointers below release their object
// on early returns and when fail() throws.
template <class T, void (*F)(T*)>
struct Deleter {
    void operator()(T* p) const { F(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// 2020-01-01T00:00:00Z and the certificate's lifetime.
constexpr time_t kNotBefore = 1577836800;
// 30 × 365 days. Eight leap days fall in the span, so it ends on 2049-12-24, within UTCTime's
// range, which stops at the end of 2049.
constexpr time_t kLifetimeDays = 10950;

[[noreturn]] void fail(const char* what) {
    throw StateError(QStringLiteral("証明書を作れない: ") + QLatin1String(what));
}

// The BIO keeps ownership of the bytes; fromLatin1 copies them, so the text outlives the BIO.
QString bioText(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QString::fromLatin1(data, qsizetype(n));
}

// write() may take only part of the bytes, so the loop continues from `done`. An interrupted call
// is repeated; another error, or no progress, throws.
void writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw StateError(QStringLiteral("端末の ID を書けない"));
        done += n;
    }
}

// A rename survives a power loss only once the folder entry is on disk too. This is best effort: a
// folder that cannot be opened is passed over, since the new file is already in place.
void syncFolder(const QString& folder) {
    const int dfd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// The private key and certificate agree, and the key is a P-256 key.
bool keyFitsCertificate(const QString& certPem, const QString& keyPem) {
    const QByteArray c = certPem.toLatin1();
    const QByteArray k = keyPem.toLatin1();
    // A memory BIO reads the caller's buffer without copying it, so `c` and `k` must stay alive
    // until both PEM reads are done.
    BioPtr cb(BIO_new_mem_buf(c.constData(), int(c.size())));
    BioPtr kb(BIO_new_mem_buf(k.constData(), int(k.size())));
    if (!cb || !kb) return false;
    X509Ptr cert(PEM_read_bio_X509(cb.get(), nullptr, nullptr, nullptr));
    PkeyPtr key(PEM_read_bio_PrivateKey(kb.get(), nullptr, nullptr, nullptr));
    if (!cert || !key) return false;
    if (!EVP_PKEY_is_a(key.get(), "EC")) return false;
    return X509_check_private_key(cert.get(), key.get()) == 1;
}

}  // namespace

DeviceIdentity::DeviceIdentity(QString deviceId, QString cert, QString key)
    : _deviceId(std::move(deviceId)), _cert(std::move(cert)), _key(std::move(key)) {}

DeviceIdentity DeviceIdentity::generate(const QString& deviceId) {
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) fail("key");

    X509Ptr cert(X509_new());
    // The version field counts from zero: 2 stands for X.509 v3.
    if (!cert || X509_set_version(cert.get(), 2) != 1) fail("version");
    BIGNUM* raw = nullptr;
    // A UUID of 36 characters loses its 4 dashes and leaves 32 hex digits, a serial of up to 128
    // bits. An empty id gives no digits, so BN_hex2bn returns 0 and generate() throws.
    const QByteArray hex = QString(deviceId).remove(QLatin1Char('-')).toLatin1();
    if (BN_hex2bn(&raw, hex.constData()) == 0) fail("serial");
    BnPtr serial(raw);
    if (!BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()))) fail("serial");

    // The name belongs to the certificate and must not be freed here. Using it as issuer as well
    // is what makes the certificate self-issued.
    X509_NAME* name = X509_get_subject_name(cert.get());
    static const unsigned char kCn[] = "orlun";
    // 5 is the length of the text without its terminating zero; -1 appends the entry and 0 puts it
    // in a new name component.
    if (X509_NAME_add_entry_by_NID(name, NID_commonName, V_ASN1_PRINTABLESTRING, kCn, 5, -1,
                                   0) != 1 ||
        X509_set_issuer_name(cert.get(), name) != 1) {
        fail("name");
    }
    // The end is 1577836800 + 946080000 = 2523916800 seconds, which needs a time_t wider than 32
    // signed bits.
    if (!ASN1_UTCTIME_set(X509_getm_notBefore(cert.get()), kNotBefore) ||
        !ASN1_UTCTIME_set(X509_getm_notAfter(cert.get()),
                          kNotBefore + kLifetimeDays * 24 * 60 * 60)) {
        fail("validity");
    }
    if (X509_set_pubkey(cert.get(), key.get()) != 1) fail("public key");
    // The signature covers the fields set above, so signing comes last; a later change would
    // invalidate it. X509_sign returns the signature's size, hence the test for a positive value
    // rather than 1.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) fail("signature");

    BioPtr certBio(BIO_new(BIO_s_mem()));
    BioPtr keyBio(BIO_new(BIO_s_mem()));
    // The null cipher and password arguments write the key without a passphrase, the form that
    // context() and keyFitsCertificate() read back.
    if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
        PEM_write_bio_PrivateKey_traditional(keyBio.get(), key.get(), nullptr, nullptr, 0,
                                             nullptr, nullptr) != 1) {
        fail("PEM");
    }
    return DeviceIdentity(deviceId, normalizePem(bioText(certBio.get())),
                          normalizePem(bioText(keyBio.get())));
}

std::optional<std::pair<DeviceIdentity, std::optional<QString>>> DeviceIdentity::readFile(
    const QString& path) {
    QFile file(path);
    // A missing file is a normal result, not an error, so the caller can tell a first start from a
    // damaged identity.
    if (!QFileInfo::exists(path)) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        throw FormatException(QStringLiteral("端末の ID を読めない"));
    }
    // An identity file is a few kilobytes; a larger one is not ours.
    const QByteArray bytes = file.read(1 << 20);
    const auto json = jsonParse(bytes);
    if (!json || !json->is_object()) throw FormatException(QStringLiteral("端末の ID の形ではない"));
    const Json& o = *json;
    auto str = [&](const char* k) -> QString {
        auto it = o.find(k);
        if (it == o.end() || !it->is_string()) {
            throw FormatException(QStringLiteral("端末の ID の形ではない: ") + QLatin1String(k));
        }
        return toQ(it->get<std::string>());
    };
    const QString deviceId = str("deviceId");
    const QString cert = normalizePem(str("cert"));
    const QString key = normalizePem(str("key"));
    std::optional<QString> db;
    // A missing or null "db" still gives a usable identity, with no incarnation; a value of
    // another type throws.
    if (auto it = o.find("db"); it != o.end() && !it->is_null()) {
        if (!it->is_string()) throw FormatException(QStringLiteral("端末の ID の形ではない: db"));
        db = toQ(it->get<std::string>());
    }
    // A hand-edited or damaged identity is not usable for TLS: treat it as unreadable.
    if (!sync_protocol::isSafeDeviceId(deviceId) || !singleCertificate(cert) || !keyFitsCertificate(cert, key)) {
        throw FormatException(QStringLiteral("端末の ID の証明書か鍵が壊れている"));
    }
    return std::make_pair(DeviceIdentity(deviceId, cert, key), db);
}

void DeviceIdentity::writeFile(const QString& path, const QString& incarnation) const {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) throw StateError(QStringLiteral("同期フォルダを作れない: ") + folder);
    // The folder holds the private key: only this user may enter it.
    ::chmod(QFile::encodeName(folder).constData(), 0700);

    Json o = Json::object();
    o["v"] = 2;
    o["deviceId"] = toStd(_deviceId);
    o["cert"] = toStd(_cert);
    o["key"] = toStd(_key);
    o["db"] = toStd(incarnation);
    const QByteArray bytes = jsonDump(o);

    // The temporary file sits beside the target, because rename() replaces a file in one step only
    // within one file system.
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".tmp"));
    ::unlink(tmp.constData());  // a left-over of an interrupted write
    // O_EXCL guarantees a newly created file, so the mode 0600 applies from the start; an existing
    // file would keep its own mode.
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw StateError(QStringLiteral("端末の ID を書けない: ") + path);
    try {
        writeAll(fd, bytes);
        // The data must be on disk before the rename, or a power loss could leave the final name
        // on an incomplete file.
        if (::fsync(fd) != 0) throw StateError(QStringLiteral("端末の ID を書けない: ") + path);
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.constData());
        throw;
    }
    ::close(fd);
    if (::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(tmp.constData());
        throw StateError(QStringLiteral("端末の ID を書けない: ") + path);
    }
    syncFolder(folder);
}

QSslConfiguration DeviceIdentity::context(const QStringList& trust) const {
    // The lists are compared in order, so the same certificates in another order build a new
    // configuration.
    if (_lastContext && _lastContext->first == trust) return _lastContext->second;
    QSslConfiguration conf;
    conf.setLocalCertificate(QSslCertificate(_cert.toLatin1(), QSsl::Pem));
    conf.setPrivateKey(QSslKey(_key.toLatin1(), QSsl::Ec, QSsl::Pem));
    QList<QSslCertificate> cas;
    for (const QString& pem : trust) {
        if (auto c = singleCertificate(pem)) cas.append(*c);
    }
    // Set even when the list is empty: this replaces Qt's default CA list, which would otherwise
    // bring in the system roots.
    conf.setCaCertificates(cas);
    _lastContext = std::make_pair(trust, conf);
    return conf;
}

const QString& DeviceIdentity::fingerprint() const {
    // A finished fingerprint has 64 digits, so an empty string can mean "not computed yet".
    if (_fingerprint.isEmpty()) _fingerprint = certFingerprint(_cert);
    return _fingerprint;
}

QString DeviceIdentity::toString() const {
    return QStringLiteral("DeviceIdentity(") + _deviceId + QLatin1Char(')');
}

}  // namespace orlun
