// NoteMerge: two writers' texts of one note joined over the text both started from. A note can be
// edited in several places at once (two layouts' note panes, a save owed from before a copy from
// elsewhere came, words kept from a quit): a writer whose text was made from an older stored text
// does not store it over the newer one, but the newer text with its own changes made in it.
//
// The texts are compared word by word (a blank, "<" or ">" ends a word, and is a word of its own):
// each writer's changes are the runs of words of the common text it replaced, as many as it made;
// changes in different runs are all made; two insertions at the same place are both kept, the stored
// one first; changes to the same run keep both writers' versions of it, the stored one first, so that
// no word either of them typed is lost, and none is doubled. Texts whose differing middles are very
// long are joined as one run each (the same rules over whole-word runs), to bound the work.
//
// Pure functions; any thread.
#pragma once

#include <string>

namespace NoteMerge {

// The text to store for a writer whose text `mine` was made from `base` when the note holds
// `theirs` now. `mine` when the note still holds `base`; `theirs` when the writer changed nothing.
std::u16string merge(const std::u16string& base, const std::u16string& mine, const std::u16string& theirs);

}  // namespace NoteMerge
