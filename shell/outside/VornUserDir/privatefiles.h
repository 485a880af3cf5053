#pragma once

#include "vornuserdir_global.h"

#include <QString>

// Owner-only folders and files for what one person keeps on a shared
// machine: an account's settings and chat history, logs, crash logs and
// dumps. Folders get rwx------ and files rw-------, set explicitly after
// creation, whatever the process's umask: every creator of such a folder or
// file calls these as it makes it. Symbolic links are left alone (a change
// of mode would reach their target), also when the path ends in a
// separator. GUI thread only, but makeFile from any thread.
namespace PrivateFiles {

// Creates the folder (and missing parents) when needed, each owner-only
// from its start, then makes the folder itself owner-only; false when it
// does not exist afterwards.
VORNUSERDIR_EXPORT bool makeFolder(const QString &path);

// The folder and everything below it owner-only: tightens what an earlier
// version or another program left wider.
VORNUSERDIR_EXPORT void tightenTree(const QString &path);

// An existing file owner-only; false when it cannot be changed.
VORNUSERDIR_EXPORT bool makeFile(const QString &path);

// The path with every link on the way resolved, when that lies below the
// folder (its own links resolved as well); else, and when either does not
// exist, empty. A name from outside, or a link planted in the folder, then
// cannot reach anything else of the machine. The folder itself is not below
// itself.
VORNUSERDIR_EXPORT QString resolvedInside(const QString &folder, const QString &path);

} // namespace PrivateFiles
