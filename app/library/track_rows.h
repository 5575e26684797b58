#pragma once
// TrackRows: some rows of one song list, without copying a song: the list itself (shared) and
// the indexes of the rows kept, in the order they are listed, or no indexes for every row in
// the list's order. A search hands its result on as rows of the sorted library, and an album
// or artist holds its songs as rows of the library's list: a copy of every song in each group
// would cost a large library tens of megabytes. Thread: any; not thread-safe.

#include <QList>
#include <iterator>
#include <memory>
#include <vector>

#include "library/track.h"

namespace orlun {

class TrackRows {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Track;
        using difference_type = qsizetype;
        using pointer = const Track*;
        using reference = const Track&;
        const_iterator() = default;
        const_iterator(const TrackRows* rows, qsizetype at) : _rows(rows), _at(at) {}
        const Track& operator*() const { return (*_rows)[_at]; }
        const Track* operator->() const { return &(*_rows)[_at]; }
        const_iterator& operator++() {
            ++_at;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++_at;
            return was;
        }
        bool operator==(const const_iterator& o) const { return _at == o._at; }

    private:
        const TrackRows* _rows = nullptr;
        qsizetype _at = 0;
    };

    TrackRows() = default;
    // Every song of `all`.
    explicit TrackRows(QList<Track> all) : _all(std::move(all)) {}
    // The songs of `all` at `rows` (each below all.size()), in the order of `rows`.
    TrackRows(QList<Track> all, std::shared_ptr<const std::vector<int>> rows)
        : _all(std::move(all)), _rows(std::move(rows)) {}

    qsizetype size() const noexcept {
        return _rows ? static_cast<qsizetype>(_rows->size()) : _all.size();
    }
    bool isEmpty() const noexcept { return size() == 0; }
    const Track& operator[](qsizetype i) const {
        return _rows ? _all[(*_rows)[static_cast<size_t>(i)]] : _all[i];
    }
    const Track& first() const { return (*this)[0]; }
    const Track& last() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // The whole list these rows are taken from.
    const QList<Track>& all() const noexcept { return _all; }
    // Whether every row of the list is kept (no copy needed for a list of them).
    bool isWhole() const noexcept { return !_rows; }
    // The rows as a list of songs: the list itself when every row is kept, else a copy.
    QList<Track> toList() const;

    // The same songs in the same order, wherever they are kept.
    bool operator==(const TrackRows& other) const;

private:
    QList<Track> _all;
    std::shared_ptr<const std::vector<int>> _rows;
};

}  // namespace orlun
