#pragma once
// Path arithmetic of the file library: normalised absolute paths, containment by
// components, file-name-safe ids and names of partial files. Pure functions.
//
// Thread: any. Nothing here touches the file system except absolutePath (the working
// folder) and resolvedPath (links), and nothing throws.

#include <QString>
#include <QStringList>

namespace orlun {

// The path made absolute against the working folder with ".", ".." and repeated
// separators resolved. Case is kept.
QString normalisedAbsolute(const QString& path);

// The path with every link among its existing components resolved: the real path of its
// deepest existing ancestor joined with the components that do not exist yet. Empty when
// that cannot be told (a dangling link, an unreadable folder).
QString resolvedPath(const QString& path);

// Whether `path` lies strictly below `folder` (both normalised and absolute; compared
// component by component, case-sensitively).
bool isStrictlyInside(const QString& path, const QString& folder);

// Whether the two paths name the same place after normalisation (case-sensitive).
bool isSamePath(const QString& a, const QString& b);

// The id itself when it matches ^[A-Za-z0-9_-]{1,80}$; otherwise "h" followed by the first
// 40 lower-case hexadecimal digits of SHA-256 of its UTF-8 bytes.
QString safeFileName(const QString& id);

// The 20-character fingerprint part of a partial file's name: every character outside
// A-Z, a-z, 0-9, "_" and "-" becomes "_", padded with "_" and cut to 20 characters.
QString fingerprintPart(const QString& fileHash);

// The track id of a partial file's name (".part" names): the part before the last
// "-f<digits>_" that does not start the name; empty when there is none.
QString partialTrackId(const QString& fileName);

// One component of a received song's relative path made safe: NFC, reserved and control
// characters to "_", trimmed, trailing dots and spaces removed, at most 120 UTF-16 units.
// Empty when nothing is left ("." and ".." included).
QString safeComponent(const QString& component);

// The extension (with its dot) of a path's file name, "" for none or only a dot.
QString extensionOf(const QString& path);

// The path without the extension of its file name.
QString withoutExtension(const QString& path);

}  // namespace orlun
