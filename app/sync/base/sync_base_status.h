#pragma once
// SyncBaseStatus: the window frame's and the settings screen's SyncStatus answered by the
// desktop sync base. Every change the base announces is announced again. Once the base is
// gone every query answers "not started".
// Thread: main thread. Nothing here throws.

#include <QPointer>

#include "core/sync_status.h"

namespace orlun {

class SyncBase;

class SyncBaseStatus final : public SyncStatus {
    Q_OBJECT
public:
    explicit SyncBaseStatus(SyncBase& base, QObject* parent = nullptr);

    bool started() const override;
    std::optional<QString> startError() const override;
    bool listening() const override;
    bool paused() const override;
    Indexing indexing() const override;
    QList<Device> pairedDevices() const override;
    int lyricsQuestions() const override;

    QString receiveDir() const override;
    QString deviceName() const override;
    void setDeviceName(const QString& name) override;
    QList<Computer> pairedComputers() const override;
    int wantedCount() const override;
    void keepFilesOf(const QString& deviceId, bool keep) override;

private:
    // The base while it lives and has started; null otherwise.
    SyncBase* _running() const;
    QPointer<SyncBase> _base;
};

}  // namespace orlun
