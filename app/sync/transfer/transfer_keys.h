#pragma once
// Device-local store keys of the file library (never replicated). A key is one of these
// prefixes followed by an id, or one fixed key. Values are text.

namespace orlun::transfer_keys {

// "file." + track id: the LocalFileRecord JSON of the file that holds the song here.
inline constexpr char kFile[] = "file.";
// "seen." + path key: "1" for every path the library ever recorded.
inline constexpr char kSeen[] = "seen.";
// "1" once the "seen." index was seeded from all records.
inline constexpr char kSeenReady[] = "seen-ready";
// "ownedskip." + track id: the owned file of this song is never replaced by a received one.
inline constexpr char kOwnedSkip[] = "ownedskip.";
// "withheld." + device id: sorted JSON array of canonical ids that peer withholds.
inline constexpr char kWithheld[] = "withheld.";
// "give.mode." + device id: "selected"; absent means all.
inline constexpr char kGiveMode[] = "give.mode.";
// "give.t." + device id + "/" + track id, "give.p." + device id + "/" + playlist id: "1"/"0".
inline constexpr char kGiveTrack[] = "give.t.";
inline constexpr char kGivePlaylist[] = "give.p.";
// "reclaim." + canonical id: "{}" while a reclaim is pending.
inline constexpr char kReclaim[] = "reclaim.";
// "replaced." + old canonical id: {"new": new track id}.
inline constexpr char kReplaced[] = "replaced.";
// "trashed." + track id: the trash mark already handled.
inline constexpr char kTrashed[] = "trashed.";
// "editing." + canonical id: the edit mark of a received copy.
inline constexpr char kEditing[] = "editing.";
// Lyrics records, their source paths and the user's answers.
inline constexpr char kLyrics[] = "lrc.";
inline constexpr char kLyricsSource[] = "lrcsrc.";
inline constexpr char kLyricsAsk[] = "lrcask.";

}  // namespace orlun::transfer_keys
