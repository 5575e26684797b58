// Test entry: an application object for the event loop (a QApplication for GUI areas,
// offscreen), then GoogleTest.

#include <gtest/gtest.h>

#include <QThreadPool>

#ifdef ORLUN_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    TestApp app(argc, argv);
    TestApp::setApplicationName(QStringLiteral("Orlun Player"));
    const int result = RUN_ALL_TESTS();
    // The pool's worker threads end (freeing what libraries keep per thread) before the
    // leak check at exit looks for unreachable memory.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
