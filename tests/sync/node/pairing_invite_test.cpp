/*
 * Checks the invite link format and the lifetime of the codes it carries, with no network or node
 * involved. A fixed sample invite goes out through toUri and back through parse, and damaged or
 * incomplete links are told apart by the exact message of their FormatException. The codes run on
 * a manual clock, so time passes for them when a test advances it.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "sync/node/pairing_codes.h"
#include "sync/node/pairing_invite.h"

#include <gtest/gtest.h>

namespace orlun::test {
namespace {

PairingInvite sample() {
    PairingInvite invite;
    invite.id = QStringLiteral("dev-1.a");
    invite.fp = QString(64, QLatin1Char('a'));
    invite.code = QString(32, QLatin1Char('0'));
    invite.ip = {QStringLiteral("192.168.1.5"), QStringLiteral("fe80::1")};
    invite.port = 53530;
    return invite;
}

// Returns the error message, or "parsed" when the link is accepted, so a link that wrongly passes
// shows up as a mismatch in the table. Exceptions of other types are not caught here.
QString failureOfParse(const QString& text) {
    try {
        PairingInvite::parse(text);
    } catch (const FormatException& e) {
        return e.message();
    }
    return QStringLiteral("parsed");
}

TEST(PairingInvite, LinkEncodesValuesAndEndsWithTheChecksumOfWhatPrecedesIt) {
    const QString link = sample().toUri();
    // Spelled out by hand to pin the field order and the escaping: the comma between addresses
    // becomes %2C and each colon %3A, so fe80::1 reads fe80%3A%3A1.
    const QString body = QStringLiteral("orlun://pair?v=1&id=dev-1.a&fp=") + QString(64, QLatin1Char('a')) +
                         QStringLiteral("&code=") + QString(32, QLatin1Char('0')) +
                         QStringLiteral("&ip=192.168.1.5%2Cfe80%3A%3A1&port=53530");
    EXPECT_EQ(link, body + QStringLiteral("&c=") + PairingInvite::checksumOf(body));
    EXPECT_EQ(PairingInvite::checksumOf(body).size(), 8);

    // An empty address list drops the ip key altogether instead of writing it with no value.
    PairingInvite none = sample();
    none.ip.clear();
    EXPECT_FALSE(none.toUri().contains(QLatin1String("ip=")));
    EXPECT_TRUE(PairingInvite::parse(none.toUri()).ip.isEmpty());
}

TEST(PairingInvite, ReadsLinksFromScansPastesAndSplitLines) {
    const QString link = sample().toUri();
    const int mid = int(link.size() / 2);
    const QString checkUpper = link.left(link.size() - 8) + link.right(8).toUpper();
    // The wrapped link has a line break and indentation inside it, while the pasted one has
    // foreign words around it. A second c after the valid one must not spoil the link.
    for (const QString& text : {link, QStringLiteral("Pair with me: ") + link + QStringLiteral(" thanks!"),
                                link.left(mid) + QStringLiteral("\r\n  ") + link.mid(mid), checkUpper,
                                link + QStringLiteral("&c=zz")}) {
        const PairingInvite got = PairingInvite::parse(text);
        EXPECT_EQ(got.id, QStringLiteral("dev-1.a")) << text.toStdString();
        EXPECT_EQ(got.ip, sample().ip);
        EXPECT_EQ(got.port, 53530);
        EXPECT_EQ(got.code, sample().code);
    }
}

TEST(PairingInvite, DamagedOrIncompleteLinksFailWithTheirMessage) {
    const QString link = sample().toUri();
    QString damaged = link;
    // Picks 1 when the last character is already 0, so the checksum is sure to change.
    damaged[damaged.size() - 1] = damaged.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    const QString fp = QString(64, QLatin1Char('b'));
    // From the third row on the links carry no c, so they get past the checksum to the field
    // checks. Some lack later fields too: fp=ABC comes without code or port, which also fixes the
    // order of the checks.
    const struct {
        QString text;
        QString message;
    } cases[] = {
        {QStringLiteral("nothing here"), QStringLiteral("招待の文字が見つからない（orlun:// で始まる部分が無い）")},
        {damaged, QStringLiteral("招待の文字が壊れている（確かめの文字が合わない）")},
        {QStringLiteral("orlun://other?v=1&id=x&fp=") + fp, QStringLiteral("Orlun のペアリングの QR ではない")},
        {QStringLiteral("orlun://pair?v=2&id=x&fp=") + fp, QStringLiteral("知らない版のペアリングの QR")},
        {QStringLiteral("orlun://pair?id=x&fp=") + fp, QStringLiteral("知らない版のペアリングの QR")},
        {QStringLiteral("orlun://pair?v=1&id=x&fp=ABC"), QStringLiteral("指紋の形が違う")},
        {QStringLiteral("orlun://pair?v=1&fp=") + fp + QStringLiteral("&code=c&port=1"), QStringLiteral("id が無い")},
        {QStringLiteral("orlun://pair?v=1&id=") + QString(5000, QLatin1Char('x')) + QStringLiteral("&fp=") + fp,
         QStringLiteral("id の形が違う")},
        {QStringLiteral("orlun://pair?v=1&id=a%2F..%2Fb&fp=") + fp, QStringLiteral("id の形が違う")},
        {QStringLiteral("orlun://pair?v=1&id=x&fp=") + fp + QStringLiteral("&port=1"), QStringLiteral("code が無い")},
        {QStringLiteral("orlun://pair?v=1&id=x&fp=") + fp + QStringLiteral("&code=c"), QStringLiteral("port が無い")},
    };
    // Cut to 80 characters because one row holds an id of 5000.
    for (const auto& c : cases) EXPECT_EQ(failureOfParse(c.text), c.message) << c.text.left(80).toStdString();
    EXPECT_TRUE(failureOfParse(QStringLiteral("orlun://pair?v=1&id=x&fp=") + fp + QStringLiteral("&code=c&port=x"))
                    .startsWith(QLatin1String("Invalid number")));
}

TEST(PairingCodes, CodesOfEachKindLiveSixHundredSecondsAndAreUsedOnce) {
    ManualClock clock;
    IdGen ids;
    PairingCodes codes(ids, clock);
    const QString qr = codes.issue(false);
    const QString firstText = codes.issue(true);
    const QString text = codes.issue(true);
    EXPECT_EQ(qr.size(), 32);
    EXPECT_FALSE(codes.check(firstText));  // replaced by the second text code
    EXPECT_TRUE(codes.check(qr));
    EXPECT_FALSE(codes.check(QString()));
    EXPECT_FALSE(codes.check(qr.left(31)));
    // The result carries the flag given to issue. Unlike check, use takes the code out, so the
    // second call finds nothing.
    EXPECT_EQ(codes.use(text), std::optional<bool>(true));
    EXPECT_FALSE(codes.use(text).has_value());
    // The life ends exactly at kLifeMs: one millisecond earlier the code still passes.
    clock.advance(PairingCodes::kLifeMs - 1);
    EXPECT_TRUE(codes.check(qr));
    clock.advance(1);
    EXPECT_FALSE(codes.check(qr));
    const QString again = codes.issue(false);
    // A fresh code is needed here, as the first one has already run out and would fail without the
    // cancel.
    codes.cancel();
    EXPECT_FALSE(codes.check(again));
}

}  // namespace
}  // namespace orlun::test
