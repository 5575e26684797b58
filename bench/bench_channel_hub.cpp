// A 16 MiB answer through the channel hub (a host handler answering a map with the bytes,
// as "readLyricsFile" and "pickPlaylistFile" do) against a memcpy of the same bytes.
// Byte arrays are shared, not copied, on their way through the hub.

#include <QCoreApplication>
#include <QVariantMap>
#include <cstring>

#include "bench_harness.h"
#include "core/channel_hub.h"
#include "support/wait_for.h"

using namespace orlun;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr qsizetype size = 16 * 1024 * 1024;
    QByteArray source(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) source[i] = char(i * 31 + 7);
    QByteArray target(size, '\0');

    ChannelHub hub;
    QObject owner;
    hub.setHostHandler(QStringLiteral("orlun/media"), &owner,
                       [&source](QString, QVariant) -> QCoro::Task<QVariant> {
                           co_return QVariantMap{{QStringLiteral("bytes"), source}};
                       });

    volatile char sink = 0;
    auto throughHub = [&] {
        const QVariant answer = test::waitFor(
            hub.callHost(QStringLiteral("orlun/media"), QStringLiteral("readLyricsFile")));
        const QByteArray bytes = answer.toMap().value(QStringLiteral("bytes")).toByteArray();
        if (bytes.size() != size) std::abort();
        sink = bytes[0] ^ bytes[size - 1];
    };
    auto throughHubIntoBuffer = [&] {
        const QVariant answer = test::waitFor(
            hub.callHost(QStringLiteral("orlun/media"), QStringLiteral("readLyricsFile")));
        const QByteArray bytes = answer.toMap().value(QStringLiteral("bytes")).toByteArray();
        std::memcpy(target.data(), bytes.constData(), size_t(bytes.size()));
        sink = target[size - 1];
    };
    auto copy = [&] {
        std::memcpy(target.data(), source.constData(), size_t(size));
        sink = target[size - 1];
    };

    bench::report("channel hub: 16 MiB answer vs memcpy", bench::compare(throughHub, copy, 21), 2.0);
    bench::report("channel hub: 16 MiB answer copied out by the caller vs memcpy",
                  bench::compare(throughHubIntoBuffer, copy, 21), 2.0);
    (void)sink;
    return 0;
}
