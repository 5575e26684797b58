#pragma once
// Host tests that need a real desktop service run again in a child process under a
// wrapper (dbus-run-session for a private session bus, unshare for a private network).
//
//   if (!test::insideWrapper("bus")) return test::rerunUnder({"dbus-run-session", "--"}, "bus");
//
// The child runs only the current test, with ORLUN_TEST_WRAPPER naming the wrapper.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/channel_hub.h"
#include "support/wait_for.h"

namespace orlun::test {

inline bool insideWrapper(const char* name) {
    return qgetenv("ORLUN_TEST_WRAPPER") == QByteArray(name);
}

// Runs the current test in a child under `wrapper`; fails when the child fails, skips when
// the wrapper's program is missing.
inline void rerunUnder(QStringList wrapper, const char* name, int timeoutMs = 60000) {
    if (QStandardPaths::findExecutable(wrapper.first()).isEmpty()) {
        GTEST_SKIP() << wrapper.first().toStdString() << " is not installed";
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name());
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORLUN_TEST_WRAPPER"), QString::fromLatin1(name));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = wrapper.takeFirst();
    child.start(program, wrapper << QCoreApplication::applicationFilePath() << filter);
    ASSERT_TRUE(child.waitForFinished(timeoutMs)) << "the child did not end";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    if (output.contains("[  SKIPPED ] 1 test")) GTEST_SKIP() << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// One call through the hub, as the App makes it.
inline QVariant call(ChannelHub& hub, const char* channel, const char* method,
                     const QVariant& argument = {}) {
    return test::waitFor(hub.callHost(QString::fromLatin1(channel), QString::fromLatin1(method), argument));
}

// A bus connection that never connects: MPRIS and the screen saver stay out of reach.
inline QDBusConnection noBus() { return QDBusConnection(QStringLiteral("orlun-test-no-bus")); }

}  // namespace orlun::test
