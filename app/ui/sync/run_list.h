#pragma once
// The songs of a device's live transfer run, grouped by state: "Transferring", "Remaining",
// "Transferred" and "Couldn't transfer", each with at most five rows and a "more" line.
// runListFacts works the sections out; RunList shows them and redraws only when they
// change. Thread: main thread.

#include <QWidget>
#include <optional>
#include <vector>

#include "sync/base/transfer_run.h"
#include "ui/sync/courier_lane.h"

class QVBoxLayout;

namespace orlun {

struct RunRowFacts {
    QString direction;  // "up" or "down"
    QString title;
    QString artist;
    QString status;
    std::optional<QString> statusTip;
    RunItemState state = RunItemState::waiting;
    std::optional<double> progress;  // active items: the bar's value
    bool operator==(const RunRowFacts&) const = default;
};

struct RunSectionFacts {
    QString heading;
    std::vector<RunRowFacts> rows;  // at most five
    QString more;                   // empty with five items or fewer
    bool operator==(const RunSectionFacts&) const = default;
};

std::vector<RunSectionFacts> runListFacts(const TransferRun& run, const SongText& song);

class RunList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 5;
    explicit RunList(QWidget* parent = nullptr);
    void refresh(const TransferRun& run, const SongText& song);
    const std::vector<RunSectionFacts>& facts() const noexcept { return _facts; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QVBoxLayout* _column;
    std::vector<RunSectionFacts> _facts;
    bool _built = false;
};

}  // namespace orlun
