#pragma once

#include "vornfiles_global.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSaveFile;

// Owner-only folders and files for what one person keeps on a shared
// machine: an account's settings and chat history, logs, crash logs and
// dumps. One rule makes them so: the program's file-creation mask, set once
// at its start, under which every folder is made rwx------ and every file
// rw-------, whoever makes it (the program, a library, a converter or the
// web program it starts). What an earlier version or another program left
// wider is tightened where the program first uses it. Symbolic links are
// left alone (a change of mode would reach their target), also when the
// path ends in a separator. GUI thread only, but makeFile from any thread.
namespace PrivateFiles {

// The program's file-creation mask: nothing for the group or others. Set
// first thing in the program's main; a test of a library that makes the
// user's files sets it as the program does.
VORNFILES_EXPORT void applyProgramMask();

// Creates the folder and missing parents when needed (by the program's
// mask); false when it is not a folder afterwards.
VORNFILES_EXPORT bool makeFolder(const QString &path);

// The folder and everything below it owner-only: tightens what an earlier
// version or another program left wider.
VORNFILES_EXPORT void tightenTree(const QString &path);

// An existing file owner-only; false when it cannot be changed.
VORNFILES_EXPORT bool makeFile(const QString &path);

// The path with every link on the way resolved, when that lies below the
// folder (its own links resolved as well); else, and when either does not
// exist, empty. A name from outside, or a link planted in the folder, then
// cannot reach anything else of the machine. The folder itself is not below
// itself.
VORNFILES_EXPORT QString resolvedInside(const QString &folder, const QString &path);

// Every file the program rewrites whole goes through here: the bytes go to
// a temporary file beside path (by the program's mask, or with the old
// file's mode when it replaces one), every
// write and the flush to the disk are checked, and only then does the
// temporary replace path. On any failure (a full or read-only disk, a
// missing folder) the temporary is removed, the old file stays byte for
// byte, false is returned and *reason, when given, says why. Any thread.
// *opened, when given, says whether the temporary could be opened at all.
VORNFILES_EXPORT bool saveWhole(const QString &path, const QByteArray &bytes, QString *reason = nullptr,
                                bool *opened = nullptr);

// The same check for a file written in parts through a QSaveFile opened by
// the caller (a download): flushes, then commits only when every write
// and the flush went through; otherwise cancels, so the temporary goes.
VORNFILES_EXPORT bool commitWhole(QSaveFile &file, QString *reason = nullptr);

// Whether files can be kept in the folder now: makes the folder when
// missing, then creates, writes, flushes and removes a small file there. A
// full or read-only disk fails here even where the folder exists; *reason
// then says why.
VORNFILES_EXPORT bool canWriteIn(const QString &folder, QString *reason = nullptr);

// A file of the program's own that it cannot use (damaged, a folder where
// the file belongs, unreadable) is kept, never deleted or written over:
// renamed beside itself to "<path>.damaged-<UTC yyyyMMdd-HHmmss>" ("-1",
// "-2", ... appended when that is taken), its bytes and mode unchanged,
// along with the companions named path + suffix that exist (a database's
// journals, which would otherwise be replayed into a fresh file). Returns
// the new name; empty when it could not be moved, and then nothing was.
VORNFILES_EXPORT QString keepAside(const QString &path, const QStringList &companionSuffixes = {});

} // namespace PrivateFiles
