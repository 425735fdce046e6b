// NoteMerge: two writers' texts of one note joined over the text both started from. A note can be
// edited in several places at once (two layouts' note panes, a save owed from before a copy from
// elsewhere came, words kept from a quit): a writer whose text was made from an older stored text
// does not store it over the newer one, but the newer text with its own changes made in it.
//
// Each writer's change is the one run of the common text it replaced, widened to whole words (a
// blank, "<" or ">" ends a word): changes in different runs are both made; two insertions at the
// same place are both kept, the stored one first; changes to the same run keep both writers'
// versions of it, the stored one first, so that no word either of them typed is lost.
//
// Pure functions; any thread.
#pragma once

#include <QString>

namespace NoteMerge {

// The text to store for a writer whose text `mine` was made from `base` when the note holds
// `theirs` now. `mine` when the note still holds `base`; `theirs` when the writer changed nothing.
QString merge(const QString& base, const QString& mine, const QString& theirs);

}  // namespace NoteMerge
