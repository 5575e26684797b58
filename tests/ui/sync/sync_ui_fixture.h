#pragma once
// A themed window with the desktop scope the sync screens look up, a started sync service
// on loopback over a manual clock, a fake camera scanner, and small helpers to find and
// answer the dialogs on the window's overlay layer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <memory>

#include "core/pref_store.h"
#include "settings/l10n.h"
#include "settings/desktop_prefs.h"
#include "desktop/qr_scanner.h"
#include "widgets/desk_scope.h"
#include "widgets/desk_theme.h"
#include "widgets/overlay_dialog.h"
#include "support/wait_for.h"
#include "sync/base/base_fixture.h"
#include "ui/sync/desk_qr_scan.h"

namespace orlun::test {

// A scanner whose camera the test drives: start() answers what `startAs` says.
class FakeScanner : public QrScanner {
public:
    FakeScanner(DeskQrScan::AcceptRule accept, QObject* parent) : QrScanner(parent), _accept(std::move(accept)) {}

    QrScanStatus startAs = QrScanStatus::scanning;
    std::optional<QString> failure;
    int resumes = 0;
    bool closed = false;
    bool disposed = false;

    QrScanStatus status() const override { return _status; }
    const std::optional<QString>& foundCode() const override { return _found; }
    const std::optional<QString>& lastRefused() const override { return _refused; }
    const std::optional<QString>& error() const override { return _error; }
    double aspect() const override { return 16.0 / 9.0; }
    QCoro::Task<> start() override {
        if (startAs == QrScanStatus::starting) co_return;  // the camera keeps opening
        _status = startAs;
        _error = failure;
        notifyChanged();
    }
    QCoro::Task<> resume() override {
        ++resumes;
        _found.reset();
        _refused.reset();
        _status = QrScanStatus::scanning;
        notifyChanged();
        co_return;
    }
    QCoro::Task<> close() override {
        closed = true;
        co_return;
    }
    QCoro::Task<> dispose() override {
        closed = true;
        disposed = true;
        co_return;
    }
    QWidget* preview(QWidget*) const override { return nullptr; }

    // The camera sees `text`.
    void see(const QString& text) {
        if (closed || _status != QrScanStatus::scanning) return;
        if (_accept(text)) {
            _found = text;
            _status = QrScanStatus::found;
            notifyChanged();
        } else if (_refused != text) {
            _refused = text;
            notifyChanged();
        }
    }

private:
    DeskQrScan::AcceptRule _accept;
    QrScanStatus _status = QrScanStatus::starting;
    std::optional<QString> _found;
    std::optional<QString> _refused;
    std::optional<QString> _error;
};

// The dialogs open on the window's overlay layer: the newest one shown.
template <typename T>
T* openDialog(QWidget* window) {
    T* found = nullptr;
    for (T* d : window->findChildren<T*>()) {
        if (d->isOpen()) found = d;
    }
    return found;
}

inline void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

class SyncUiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setEnglish(true);
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        theme = new DeskTheme(window.get(), false);
        prefs = new DesktopPrefs(nullptr, window.get());
        orlun::test::waitFor(prefs->load(store));
        scan = DeskQrScan([this](DeskQrScan::AcceptRule accept, QObject* parent) -> QrScanner* {
            lastScanner = new FakeScanner(std::move(accept), parent);
            lastScanner->startAs = scannerStart;
            lastScanner->failure = scannerFailure;
            return lastScanner;
        });
    }
    void TearDown() override {
        window.reset();
        QApplication::processEvents();
        desks.clear();
        setEnglish(true);
    }
    // A started sync service on loopback; the first one is the window's.
    Desk& desk() {
        auto d = std::make_unique<Desk>(clock);
        d->start();
        desks.push_back(std::move(d));
        if (desks.size() == 1) new DeskScope(window.get(), nullptr, nullptr, prefs, desks.front()->base.get());
        return *desks.back();
    }
    void show() {
        window->show();
        QApplication::setActiveWindow(window.get());
        settle();
    }

    ManualClock clock{1'700'000'000'000};
    std::vector<std::unique_ptr<Desk>> desks;
    std::unique_ptr<QWidget> window;
    DeskTheme* theme = nullptr;
    MemoryPrefStore store;
    DesktopPrefs* prefs = nullptr;
    DeskQrScan scan;
    QPointer<FakeScanner> lastScanner;
    QrScanStatus scannerStart = QrScanStatus::scanning;
    std::optional<QString> scannerFailure;
};

}  // namespace orlun::test
