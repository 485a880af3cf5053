#pragma once

// The program's own store of new rows (HistorySearchIndex::OwnRows): it
// notes the ids of its texts as pending, in its own transaction, for the
// background work to add to the index after the commit.
//
// Everything here, and OwnRows, runs on the thread of the history's
// connection (the GUI thread), inside that connection's write transaction.
namespace HistoryIndexOwnRows {

// The file holds this version's objects (set by the open, or by the
// background work once it made them; cleared by the close): without them a
// store notes nothing, its rows left to the triggers or, made later, to the
// to-do range. The one call from another thread.
void setObjectsMade(bool made);
// Before the history's connection closes: it cannot close with statements
// open.
void release();

} // namespace HistoryIndexOwnRows
