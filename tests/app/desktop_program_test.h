#pragma once
// The whole program as the composition root starts it in a main window: past its first
// run, with a silent sound sink, the sync service on a free port and data folders of its
// own. A test sets preferences and the window's size in beforeStart().

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app_start.h"
#include "audio/manual_sink.h"
#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "support/wait_for.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_base.h"

namespace orlun::test {

class DesktopProgramTest : public ::testing::Test {
protected:
    // Runs before the program starts: preferences and the window's geometry.
    virtual void beforeStart() {}

    void SetUp() override {
        prefs.setBool(QStringLiteral("win.welcomeDone"), true);
        window = new QMainWindow();
        window->resize(1000, 700);
        beforeStart();
        AppStart::Options options;
        options.prefs = &prefs;
        options.sink = [] { return std::make_unique<audio::ManualSink>(); };
        options.sync.port = 0;
        options.sync.dataDir = syncDir.path();
        options.dataDir = dataDir.path();
        start = new AppStart(options);
        orlun::test::waitFor(start->run(AppHostContext{&hub, window, nullptr}));
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        start->quit();
        if (start->sync()->stack().started) orlun::test::waitFor(start->sync()->stop());
        QDeadlineTimer settle(5000);
        while (start->sync()->library().indexer().passRunning() && !settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        delete window;
        delete start;
    }

    QTemporaryDir syncDir;
    QTemporaryDir dataDir;
    MemoryPrefStore prefs;
    ChannelHub hub;
    QMainWindow* window = nullptr;
    AppStart* start = nullptr;
};

}  // namespace orlun::test
