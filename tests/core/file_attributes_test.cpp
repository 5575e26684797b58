// What a file carries besides its bytes: times, permission bits, extended attributes.

#include "core/file_attributes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace orlun {
namespace {

// The file is closed on return. The buffered byte is written by then, so a late write can't change
// the modification time that a test sets afterwards.
QString makeFile(const QTemporaryDir& dir, const char* name) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return path;
}

TEST(FileAttributes, TimesRoundTripToTheNanosecond) {
    QTemporaryDir dir;
    const QString path = makeFile(dir, "a");
    // The nanosecond parts use all nine digits, so rounding to microseconds would turn 123'456'789
    // into 123'456'000 and fail. The two times differ, so a swap would show too.
    const FileTimes times{{1'600'000'000, 123'456'789}, {1'500'000'000, 987'654'321}};
    ASSERT_TRUE(FileAttributes::writeTimes(path, times));
    EXPECT_EQ(FileAttributes::readTimes(path), times);
    EXPECT_FALSE(FileAttributes::readTimes(dir.filePath("missing")).has_value());
    EXPECT_FALSE(FileAttributes::writeTimes(dir.filePath("missing"), times));
}

TEST(FileAttributes, PermissionsUseTheLowTwelveBits) {
    QTemporaryDir dir;
    const QString path = makeFile(dir, "a");
    struct Case {
        uint32_t given;
        uint32_t kept;
    };
    // A mode as stat gives it, with file type bits, is accepted and those bits are dropped:
    // 0102600 & 07777 is 02600. The sticky and set-group-ID bits lie within the twelve and must
    // survive.
    for (const Case& c : {Case{0640, 0640}, Case{S_IFREG | 0604, 0604}, Case{01755, 01755},
                          Case{0100000 | 02600, 02600}}) {
        ASSERT_TRUE(FileAttributes::setPermissions(path, c.given));
        // readMode also returns the file type, which is masked off here and needed by the S_ISREG
        // check below.
        EXPECT_EQ(*FileAttributes::readMode(path) & 07777, c.kept);
    }
    EXPECT_TRUE(S_ISREG(*FileAttributes::readMode(path)));
    EXPECT_FALSE(FileAttributes::readMode(dir.filePath("missing")).has_value());
    EXPECT_FALSE(FileAttributes::setPermissions(dir.filePath("missing"), 0644));
}

TEST(FileAttributes, ExtendedAttributesAreCopied) {
    QTemporaryDir dir;
    const QString from = makeFile(dir, "from");
    const QString to = makeFile(dir, "to");
    const QByteArray big(4000, 'v');
    // The first attribute doubles as a probe for support; once it is accepted, the others have to
    // be accepted as well.
    if (::setxattr(from.toUtf8().constData(), "user.a", "1", 1, 0) != 0)
        GTEST_SKIP() << "no extended attributes on this file system";
    ASSERT_EQ(::setxattr(from.toUtf8().constData(), "user.big", big.constData(), size_t(big.size()), 0), 0);
    // Together the three values cover one byte, many bytes and none; an empty value must still
    // arrive as an attribute.
    ASSERT_EQ(::setxattr(from.toUtf8().constData(), "user.empty", "", 0, 0), 0);

    EXPECT_TRUE(FileAttributes::copyExtendedAttributes(from, to));
    auto attrs = FileAttributes::readExtendedAttributes(to);
    ASSERT_TRUE(attrs.has_value());
    // The order of a listing isn't fixed, hence the sort. The system may add attributes of its
    // own, such as security labels, so only the "user." ones are compared; remove_if keeps their
    // sorted order.
    std::sort(attrs->begin(), attrs->end());
    const std::vector<std::pair<QByteArray, QByteArray>> user(
        attrs->begin(), std::remove_if(attrs->begin(), attrs->end(), [](const auto& a) {
            return !a.first.startsWith("user.");
        }));
    EXPECT_EQ(user, (std::vector<std::pair<QByteArray, QByteArray>>{
                        {"user.a", "1"}, {"user.big", big}, {"user.empty", ""}}));

    // A file without attributes copies nothing and succeeds; a missing one fails.
    const QString plain = makeFile(dir, "plain");
    EXPECT_TRUE(FileAttributes::copyExtendedAttributes(plain, to));
    EXPECT_FALSE(FileAttributes::copyExtendedAttributes(dir.filePath("missing"), to));
}

}  // namespace
}  // namespace orlun
