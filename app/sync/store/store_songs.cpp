// StoreSongs: sync tracks — adding and revising files, direct updates and deletion.

#include "sync/store/sync_store.h"
#include "core/trim_text.h"

namespace orlun {

using sync::TrackInfo;

namespace {

// Keeps each track as separate field rows, each holding a value and the hlc of its write, and
// rebuilds a record from them when asked. Reads by id may be answered from a few remembered
// records, which hold good only while the rows behind them stay unchanged. Writes build an object
// of fields and pass it to the log's _edit inside _tx, mostly under the canonical id. Adding and
// revising share _liveRevision, which also lets trackFacts and addTrackLeavesAsIs tell beforehand
// that a rescan would write nothing.
const QString kTrack = QString::fromLatin1(kinds::kTrack);

// The sixteen fields updateTrack accepts: the editable tags and the file facts.
bool isUpdatableField(const std::string& name) {
    // Names missing here make updateTrack throw, among them "deleted", "audioHash", "verEdited"
    // and the "cleared." marks, which are written by the other methods.
    static const std::set<std::string> accepted = {
        "title",    "artist",      "album",      "albumArtist", "composer",  "genre",
        "year",     "trackNumber", "trackTotal", "discNumber",  "discTotal", "durationMs",
        "fileHash", "size",        "relPath",    "format"};
    return accepted.count(name) > 0;
}

// Whether a stored tag value counts as present: not nothing, not blank, not a number ≤ 0.
bool isPresent(const Json& v) {
    if (v.is_null()) return false;
    if (v.is_string()) return !trimText(toQ(v.get<std::string>())).isEmpty();
    if (v.is_number()) return v.get<double>() > 0;
    return true;
}

// Tag values of an info, normalised: blank texts and numbers below 1 become nothing; on a
// rescan (not edited) a title that only repeats the file name becomes nothing too.
std::vector<std::pair<std::string, Json>> tagsOf(const TrackInfo& info, bool edited) {
    std::vector<std::pair<std::string, Json>> out;
    // Trimming only decides whether the text is blank; a kept value retains its outer spaces.
    auto text = [](const std::optional<QString>& v) -> Json {
        if (!v || trimText(*v).isEmpty()) return nullptr;
        return v->toStdString();
    };
    auto number = [](const std::optional<qint64>& v) -> Json {
        if (!v || *v < 1) return nullptr;
        return *v;
    };
    Json title = text(info.title);
    // Dropping the title on a rescan keeps a name derived from the file from counting as a real
    // tag. An edit keeps it, since there the same text may have been chosen.
    if (!edited && sync::isStemTitle(title, info.relPath)) title = nullptr;
    out.emplace_back("title", title);
    out.emplace_back("artist", text(info.artist));
    out.emplace_back("album", text(info.album));
    out.emplace_back("albumArtist", text(info.albumArtist));
    out.emplace_back("composer", text(info.composer));
    out.emplace_back("genre", text(info.genre));
    out.emplace_back("year", number(info.year));
    out.emplace_back("trackNumber", number(info.trackNumber));
    out.emplace_back("trackTotal", number(info.trackTotal));
    out.emplace_back("discNumber", number(info.discNumber));
    out.emplace_back("discTotal", number(info.discTotal));
    out.emplace_back("durationMs", number(info.durationMs));
    return out;
}

bool contains(const std::set<QString>& s, const std::string& name) {
    return s.count(QString::fromStdString(name)) > 0;
}

// decodeValue of a stored field value, without the parser for the common shapes the store
// writes: true, false, null, a plain ASCII string and a decimal integer (same value and
// type: a number without a sign is unsigned, as the parser makes it). Anything else goes
// to the parser.
Json decodeStored(const std::string& text) {
    const size_t n = text.size();
    // The length test matters: a lone quote is both front and back of its text, and without the
    // test it would pass for a complete string.
    if (n >= 2 && text.front() == '"' && text.back() == '"') {
        for (size_t i = 1; i + 1 < n; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            // An escape such as \n inside the quotes has to be decoded, so a backslash hands the
            // whole text to the parser instead of being copied as it stands.
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return decodeValue(text);
        }
        return Json(text.substr(1, n - 2));
    }
    if (text == "true") return Json(true);
    if (text == "false") return Json(false);
    if (text == "null") return Json(nullptr);
    const bool negative = n > 0 && text.front() == '-';
    // For "-5" this gives 1 digit starting at index 1; for "-" alone it gives 0, which fails the
    // range test below and leaves the text to the parser.
    const size_t digits = n - (negative ? 1 : 0);
    // At most 18 digits always fit; no leading zero (the parser refuses one).
    if (digits >= 1 && digits <= 18 && (digits == 1 || text[n - digits] != '0')) {
        std::uint64_t value = 0;
        for (size_t i = n - digits; i < n; ++i) {
            const char c = text[i];
            // Fractions and exponents end up here: "1.5" stops at the dot and is parsed in full.
            if (c < '0' || c > '9') return decodeValue(text);
            value = value * 10 + std::uint64_t(c - '0');
        }
        // The cast comes before the minus sign so that the negation is signed. Eighteen digits
        // stay below 10^18, well inside the signed 64-bit range.
        if (negative) return Json(-std::int64_t(value));
        return Json(value);
    }
    return decodeValue(text);
}

// Adds a field to a record object read from rows that name each field once.
void appendField(Json& fields, std::string_view name, Json value) {
    Json::object_t& object = fields.get_ref<Json::object_t&>();
    using Entries = std::vector<Json::object_t::value_type, Json::object_t::allocator_type>;
    // Appending through the vector base skips the ordered object's search for an existing key,
    // which would make building a record quadratic. The caller must guarantee unique names, as a
    // repeated one would be stored twice.
    static_cast<Entries&>(object).emplace_back(std::string(name), std::move(value));
}

}  // namespace

// Looks up the exact id, without mapping it to the canonical one. The shared pointer keeps a
// record usable by its holder after it has been dropped from the list.
std::shared_ptr<const StoreSongs::TrackRecord> StoreSongs::_rememberedTrack(const QString& id) const {
    for (const auto& rec : _trackRecords) {
        if (rec->id == id) return rec;
    }
    return nullptr;
}

// Does not return null: an id without rows gets a record with null fields, and that absence is
// remembered as well, so asking again costs no query.
std::shared_ptr<const StoreSongs::TrackRecord> StoreSongs::_trackRecord(const QString& id) {
    if (auto rec = _rememberedTrack(id)) return rec;
    auto rec = std::make_shared<TrackRecord>();
    rec->id = id;
    Json fields = Json::object();
    bool any = false;
    {
        auto c = _s._stmt("SELECT field, value, hlc FROM fields WHERE kind = 'track' AND id = ?")
                     .open({id});
        while (c.next()) {
            std::string field = c.text(0);
            const std::string value = c.text(1);
            if (field == "deleted" && value == "true") rec->deleted = true;
            // The hlc of this one field is kept because _liveRevision derives from it which device
            // wrote the current file version.
            if (field == "fileHash") rec->fileHashHlc = c.qtext(2);
            appendField(fields, field, decodeStored(value));
            any = true;
        }
    }
    // Null fields mean that no row exists, which track() reports as nullopt.
    rec->fields = any ? std::move(fields) : Json(nullptr);
    // A few records: a recheck reads the canonical record and, rarely, the id's own.
    constexpr size_t kKept = 4;
    // The oldest entry goes first, and a hit does not renew an entry's place: after A, B, C, D,
    // loading E drops A even if A was just used.
    if (_trackRecords.size() >= kKept) _trackRecords.erase(_trackRecords.begin());
    _trackRecords.push_back(rec);
    return rec;
}

// Answers from a remembered record if there is one, otherwise counts rows without loading or
// remembering the record. A track with rows but no true "deleted" value counts as live, so a
// missing "deleted" field does not hide it.
StoreSongs::Presence StoreSongs::_trackPresence(const QString& id) {
    if (const auto rec = _rememberedTrack(id)) return rec->presence();
    auto c = _s._stmt(
                 "SELECT COUNT(*) AS n, MAX(field = 'deleted' AND value = 'true') AS d "
                 "FROM fields WHERE kind = 'track' AND id = ?")
                 .open({id});
    if (!c.next() || c.integer(0) == 0) return Presence::missing;
    return c.integer(1) == 1 ? Presence::deleted : Presence::live;
}

// Takes the id as given and also returns deleted tracks, whose "deleted" field the caller has to
// check.
std::optional<sync::Track> StoreSongs::track(const QString& id) {
    const auto rec = _trackRecord(id);
    if (rec->fields.is_null()) return std::nullopt;
    return sync::Track{id, rec->fields};
}

std::vector<sync::Track> StoreSongs::tracks() {
    std::vector<sync::Track> out;
    for (auto& [id, fields] : _s._entities(kTrack)) {
        if (isTrue(fieldOf(fields, "deleted"))) continue;
        // An id that maps to another one is skipped, so a song known under two ids is not listed
        // twice.
        if (canonicalTrackId(id) != id) continue;
        out.push_back(sync::Track{id, std::move(fields)});
    }
    return out;  // _entities is ordered by id
}

bool StoreSongs::isTrackLive(const QString& id) {
    return _trackPresence(canonicalTrackId(id)) == Presence::live;
}

// Returns the ids as stored, without canonical mapping, so an id that has since been mapped to
// another can be among them.
std::set<QString> StoreSongs::deletedTrackIds() {
    std::set<QString> out;
    auto c = _s._stmt("SELECT id FROM fields WHERE kind = 'track' AND field = 'deleted' AND value = 'true'").open({});
    while (c.next()) out.insert(c.qtext(0));
    return out;
}


std::optional<QString> StoreSongs::_fieldWriter(const QString& id, const QString& field) {
    auto c = _s._stmt("SELECT hlc FROM fields WHERE kind = ? AND id = ? AND field = ?")
                 .open({kTrack, id, field});
    if (!c.next()) return std::nullopt;
    return Hlc::deviceOf(c.qtext(0));
}

// A missing row and a stored null both come back as null, so the caller cannot tell them apart.
Json StoreSongs::_trackField(const QString& id, const QString& field) {
    if (const auto rec = _rememberedTrack(id)) return fieldOf(rec->fields, field.toStdString());
    auto c = _s._stmt("SELECT value FROM fields WHERE kind = ? AND id = ? AND field = ?")
                 .open({kTrack, id, field});
    if (!c.next()) return nullptr;
    return decodeValue(c.text(0));
}

std::optional<QString> StoreSongs::trackVersionWriter(const QString& id) {
    return _fieldWriter(canonicalTrackId(id), QStringLiteral("fileHash"));
}

std::set<QString> StoreSongs::clearedTagsOfFields(const Json& fields) {
    std::set<QString> out;
    // A lifted mark stays behind as a row holding null, so only a true value counts as cleared.
    for (const char* t : sync::kEditableTags) {
        if (isTrue(fieldOf(fields, std::string("cleared.") + t)))
            out.insert(QString::fromLatin1(t));
    }
    return out;
}

std::set<QString> StoreSongs::_clearedTagsOf(const Json& value) {
    std::set<QString> out;
    if (!value.is_string()) return out;
    const QString text = toQ(value.get<std::string>());
    if (text.isEmpty()) return out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        if (sync::isEditableTag(part)) out.insert(part);
    }
    return out;
}

// Finds the song by its audio hash, so a moved or retagged file meets its existing record. The
// first live match is revised and its canonical id returned. If there is none, a deleted match is
// returned untouched unless reviveDeleted is set; otherwise a record with a new id is created.
QString StoreSongs::addTrack(const TrackInfo& info, const std::optional<QString>& previousFileHash,
                            bool reviveDeleted) {
    return _s._tx([&]() -> QString {
        std::vector<QString> matches;
        {
            // Values are stored as JSON text, so the hash is compared in that form. The ids are
            // collected first, so the cursor is closed before anything is edited.
            auto c = _s._stmt(
                         "SELECT id FROM fields WHERE kind = 'track' AND field = 'audioHash' "
                         "AND value = ?")
                         .open({jsonText(info.audioHash)});
            while (c.next()) matches.push_back(c.qtext(0));
        }
        const bool base = _s.devices()._isBase();
        std::set<QString> deletedMatches;
        std::set<QString> cutMatches;
        for (const QString& m : matches) {
            const QString r = canonicalTrackId(m);
            // One read of the record answers whether it is live and serves the revision.
            const auto record = _trackRecord(r);
            if (record->presence() != Presence::live) {
                deletedMatches.insert(r);
                // Both the canonical and the matched id are noted, so that reimportOf can name
                // either; the set merges them when they are equal.
                deletedMatches.insert(m);
                continue;
            }
            if (base) {
                // The index must be ensured before _baseDeletions is dereferenced. On a base, a
                // live match listed there is passed over, and without another match the file gets
                // a new record even if reviveDeleted is false.
                _ensureIndexes();
                if (_baseDeletions->contains(r) || _baseDeletions->contains(m)) {
                    cutMatches.insert(r);
                    cutMatches.insert(m);
                    continue;
                }
            }
            _reviseLive(*record, info, previousFileHash);
            return r;
        }
        // The set is sorted, so this is the smallest id and may be a matched id instead of its
        // canonical one. Nothing is written in this case.
        if (!deletedMatches.empty() && !reviveDeleted) return *deletedMatches.begin();

        const QString id = _s._ids.uuid();
        Json fields = info.toFields();
        // Passing true keeps a title equal to the file name, and a blank title falls back to that
        // name, so a new record gets a title whenever the path yields one. The normalised values
        // replace those from toFields.
        for (auto& [name, value] : tagsOf(info, true)) {
            if (name == "title" && value.is_null()) {
                const auto stem = sync::stemOf(info.relPath);
                value = stem ? Json(stem->toStdString()) : Json(nullptr);
            }
            fields[name] = value;
        }
        fields["deleted"] = false;
        std::set<QString> old = deletedMatches;
        old.insert(cutMatches.begin(), cutMatches.end());
        // The old records stay as they are; the new one only names them, as sorted ids joined by
        // spaces.
        if (!old.empty()) {
            QStringList list(old.begin(), old.end());
            fields["reimportOf"] = list.join(QLatin1Char(' ')).toStdString();
        }
        _s.log()._edit(kTrack, id, fields);
        return id;
    });
}

// An empty change is not passed to the log, so rescanning an unchanged file makes no edit.
void StoreSongs::_reviseLive(const TrackRecord& live, const TrackInfo& info,
                            const std::optional<QString>& previousFileHash) {
    const Json change = _liveRevision(live.fields, live.fileHashHlc, info, previousFileHash);
    if (!change.empty()) _s.log()._edit(kTrack, live.id, change);
}

// Works out the fields to write without writing them, which lets addTrackLeavesAsIs ask the same
// question as addTrack. With previousFileHash the file is taken as edited and its tags may
// overwrite; without it this is a rescan, which only fills gaps.
Json StoreSongs::_liveRevision(const Json& fields, const std::optional<QString>& fileHashHlc,
                              const TrackInfo& info, const std::optional<QString>& previousFileHash) {
    static const Json kEmpty = Json::object();
    const Json& t = fields.is_object() ? fields : kEmpty;
    Json change = Json::object();
    const auto storedFileHash = textOf(fieldOf(t, "fileHash"));

    bool maySetVersion;
    if (previousFileHash) {
        // A rescan may replace the version only if this device wrote it or no writer is known.
        // Otherwise a device still holding h1 would overwrite the h2 that another device had
        // recorded.
        maySetVersion = *previousFileHash != info.fileHash;
    } else {
        const auto writer =
            fileHashHlc ? Hlc::deviceOf(*fileHashHlc) : std::optional<QString>();
        maySetVersion = !writer || *writer == _s._deviceId;
    }
    if (storedFileHash != info.fileHash && maySetVersion) {
        change["fileHash"] = info.fileHash.toStdString();
        change["size"] = info.size;
        change["verEdited"] = previousFileHash.has_value();
    }
    // With previous h1 and new h2, a record at h1 counts as edited. If it already holds h2, the
    // edit is known and the tags only fill gaps, so repeating the call does not overwrite later
    // values.
    const bool edited =
        previousFileHash && *previousFileHash != info.fileHash && storedFileHash != info.fileHash;

    const std::set<QString> clearedBefore = clearedTagsOfFields(t);
    std::set<QString> cleared = clearedBefore;
    if (edited) {
        for (const QString& name : info.clearedTags) {
            if (!sync::isEditableTag(name)) continue;
            // A tag that is already blank needs no null written, but it still receives its cleared
            // mark below.
            if (isPresent(fieldOf(t, name.toStdString()))) change[name.toStdString()] = nullptr;
            cleared.insert(name);
        }
    }
    for (const auto& [name, value] : tagsOf(info, edited)) {
        // A tag absent from the file does not erase the stored one; erasing takes an entry in
        // clearedTags.
        if (value.is_null()) continue;
        // With a list of edited tags, the others are left alone. The duration passes regardless.
        if (edited && info.editedTags && !contains(*info.editedTags, name) &&
            name != "durationMs") {
            continue;
        }
        // Without such a list nothing shows that the tag was set again on purpose, so an earlier
        // clearing outweighs a value found in the file.
        if (edited && !info.editedTags && contains(clearedBefore, name)) continue;
        // The mark is lifted before the values are compared, so it goes even when the stored value
        // already equals the new one.
        if (edited && !contains(info.clearedTags, name))
            cleared.erase(QString::fromStdString(name));
        const Json& current = fieldOf(t, name);
        // JSON numbers compare by value, so a stored unsigned 5 equals the signed 5 from tagsOf
        // and causes no write.
        if (current == value) continue;
        if (edited) {
            // A tag both cleared and given a value stays cleared: the null set above is not
            // overwritten.
            if (!contains(info.clearedTags, name)) change[name] = value;
        } else if (!contains(clearedBefore, name)) {
            // A stored year of 0 is replaced by 1999, while a stored 2001 is kept. A title that
            // merely repeats the file name counts as a gap too.
            const bool gap =
                !isPresent(current) ||
                (name == "title" && sync::isStemTitle(current, textOf(fieldOf(t, "relPath"))));
            if (gap) change[name] = value;
        }
    }
    if (cleared != clearedBefore) {
        for (const char* tag : sync::kEditableTags) {
            const QString name = QString::fromLatin1(tag);
            const bool now = cleared.count(name) > 0;
            // Only marks that changed are written: going from {genre} to {artist} writes null for
            // genre and true for artist.
            if (now != (clearedBefore.count(name) > 0)) {
                change[std::string("cleared.") + tag] = now ? Json(true) : Json(nullptr);
            }
        }
    }
    return change;
}

// Gathers in two queries what addTrackLeavesAsIs needs for many ids. An id without rows gets no
// entry in records.
StoreSongs::TrackFactsBatch StoreSongs::trackFacts(const std::vector<QString>& ids) {
    TrackFactsBatch batch;
    if (ids.empty()) return batch;
    Json list = Json::array();
    std::set<QString> wanted;
    for (const QString& id : ids) {
        wanted.insert(id);
        wanted.insert(canonicalTrackId(id));
    }
    for (const QString& id : wanted) list.push_back(id.toStdString());
    std::set<std::string> audio;
    {
        // The list drives the join, so that each id is one seek of the primary key.
        auto c = _s._stmt(
                     "SELECT f.id, f.field, f.value, f.hlc FROM json_each(?) AS j CROSS JOIN fields AS f "
                     "ON f.kind = 'track' AND f.id = j.value")
                     .open({encodeValue(list)});
        // The rows of one id come together: its record is looked up once. Within it the
        // fields come in key order, each once, so each is appended without a search.
        std::string lastId;
        TrackFacts* last = nullptr;
        while (c.next()) {
            const std::string_view rowId = c.view(0);
            if (!last || rowId != lastId) {
                lastId = std::string(rowId);
                // The pointer is used only until the next id is inserted. The id is copied because
                // the row's text may not survive the next step of the cursor.
                last = &batch.records[QString::fromStdString(lastId)];
            }
            TrackFacts& facts = *last;
            if (facts.fields.is_null()) facts.fields = Json::object();
            const std::string_view field = c.view(1);
            std::string value(c.view(2));
            if (field == "fileHash") facts.fileHashHlc = c.qtext(3);
            // Decoding has to come first, as the text may be moved into the audio set on the next
            // line.
            Json decoded = decodeStored(value);
            if (field == "audioHash") audio.insert(std::move(value));
            appendField(facts.fields, field, std::move(decoded));
        }
    }
    if (audio.empty()) return batch;
    Json texts = Json::array();
    // Each text is already JSON and is encoded once more inside the array. json_each removes that
    // outer layer, leaving the stored form, quotes included, to compare with f.value; idsByAudio
    // is keyed by this form too.
    for (const std::string& text : audio) texts.push_back(text);
    auto c = _s._stmt(
                 "SELECT f.value, f.id FROM json_each(?) AS j CROSS JOIN fields AS f "
                 "ON f.kind = 'track' AND f.field = 'audioHash' AND f.value = j.value")
                 .open({encodeValue(texts)});
    while (c.next()) batch.idsByAudio[c.text(0)].push_back(c.qtext(1));
    return batch;
}

// True means that addTrack without a previous hash would write nothing and return this canonical
// id. False only means that addTrack must decide. The batch is a snapshot, so the answer holds
// only while the rows it was read from are unchanged.
bool StoreSongs::addTrackLeavesAsIs(const TrackFactsBatch& batch, const QString& canonical,
                                   const TrackInfo& info) {
    const auto matches = batch.idsByAudio.find(jsonText(info.audioHash));
    if (matches == batch.idsByAudio.end()) return false;
    for (const QString& m : matches->second) {
        // With a second song under the same audio hash, addTrack might revise that one instead, so
        // the shortcut is refused.
        if (canonicalTrackId(m) != canonical) return false;
    }
    const auto record = batch.records.find(canonical);
    if (record == batch.records.end() || !record->second.fields.is_object() ||
        isTrue(fieldOf(record->second.fields, "deleted"))) {
        return false;
    }
    if (_s.devices()._isBase()) {
        _ensureIndexes();
        if (_baseDeletions->contains(canonical)) return false;
        for (const QString& m : matches->second) {
            if (_baseDeletions->contains(m)) return false;
        }
    }
    return _liveRevision(record->second.fields, record->second.fileHashHlc, info, std::nullopt).empty();
}

// The caller names the record here, so the audio hash is checked to keep the tags of one song from
// landing on another. Both checks throw before anything is written.
void StoreSongs::reviseEditedTrack(const QString& id, const TrackInfo& info,
                                  const std::optional<QString>& previousFileHash) {
    _s._tx([&] {
        const QString c = canonicalTrackId(id);
        const auto record = _trackRecord(c);
        if (record->presence() != Presence::live) {
            throw StateError(QStringLiteral("曲の記録が無い: ") + id);
        }
        if (textOf(fieldOf(record->fields, "audioHash")) != info.audioHash) {
            throw StateError(QStringLiteral("音のハッシュが違う（別の曲）: ") + id);
        }
        _reviseLive(*record, info, previousFileHash);
    });
}

void StoreSongs::updateTrack(const QString& id, const Json& fields) {
    // Bad names are gathered so that the error lists them together, and it is thrown before the
    // edit begins, so no part of the request is applied.
    QStringList bad;
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (!isUpdatableField(it.key())) bad.append(toQ(it.key()));
        }
    }
    if (!bad.isEmpty()) {
        throw ArgumentError(
            QStringLiteral("曲の項目として変えられない: (%1)").arg(bad.join(QStringLiteral(", "))));
    }
    Json copy = fields.is_object() ? fields : Json::object();
    // A version set this way is not marked as edited, unlike one that _liveRevision sets with a
    // previous hash.
    if (copy.contains("fileHash")) copy["verEdited"] = false;
    _s._tx([&] { _s.log()._edit(kTrack, canonicalTrackId(id), copy); });
}

// Deleting only sets fields, so the tags and hashes remain and addTrack can still find the song by
// its audio. The base test comes first; the exclusion test runs inside _tx on the canonical id
// that is then edited.
void StoreSongs::deleteTrack(const QString& id, bool trashFiles) {
    if (!_s.log().isTrustedBase(_s._deviceId)) {
        throw StateError(
            QStringLiteral("曲を消せるのは基地の端末だけ（持ち歩きの端末は excludeTrack を使う）"));
    }
    _s._tx([&] {
        const QString c = canonicalTrackId(id);
        if (_s.selection().isExcludedOn(_s._deviceId, c)) {
            throw StateError(
                QStringLiteral("このパソコンで同期を外した曲は、すべての端末からは消さない"
                               "（このパソコンから外すだけにする）"));
        }
        Json f = Json::object();
        f["deleted"] = true;
        f["trashFiles"] = trashFiles;
        _s.log()._edit(kTrack, c, f);
    });
}

// Reads the id as given, without canonical mapping, and neither uses nor fills the remembered
// records.
std::optional<QString> StoreSongs::_audioHashOf(const QString& id) {
    auto c = _s._stmt(
                 "SELECT value FROM fields WHERE kind = 'track' AND id = ? AND "
                 "field = 'audioHash'")
                 .open({id});
    if (!c.next()) return std::nullopt;
    return textOf(decodeValue(c.text(0)));
}

}  // namespace orlun
